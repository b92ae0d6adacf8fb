#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Timeliner/TimelineModel.h"

#include <gtest/gtest.h>

namespace {

Vireo::CameraPose poseAt(double x)
{
    Vireo::CameraPose pose;
    pose.eye = Vireo::Vector3(x, 0, 100);
    pose.target = Vireo::Vector3(x, 50, 0);
    pose.up = Vireo::Vector3(0, 0, 1);
    return pose;
}

TEST(StoryboardTest, OneShotShowsItsPoseAtTimeZeroOnly)
{
    kvo::Storyboard storyboard(L"Still");
    EXPECT_TRUE(storyboard.isEmpty());
    storyboard.sequence().AppendShot(new Vireo::Shot(poseAt(7)));
    EXPECT_FALSE(storyboard.isEmpty());
    EXPECT_EQ(storyboard.getDuration(), 0.0);

    kvo::TimelineRenderer renderer;
    storyboard.render(renderer, 0.0);
    ASSERT_TRUE(renderer.isViewAvailable());
    EXPECT_EQ(renderer.getView().eye[0], 7.0);
    EXPECT_EQ(renderer.getView().lookAt[1], 50.0);
    renderer.reset();
    storyboard.render(renderer, 0.5);
    EXPECT_FALSE(renderer.isViewAvailable());
}

// Two shots of 2 s, fading over 1 s (0.5 s each side): the first from black, the second from
// white. Playback fades into a shot from its own level and out of it to the next shot's level.
TEST(StoryboardTest, FadesFollowTheShotsTransitions)
{
    kvo::Storyboard storyboard(L"Tour");
    storyboard.sequence().SetPathMode(0);
    auto* first = new Vireo::Shot(poseAt(0));
    auto* second = new Vireo::Shot(poseAt(10));
    for (Vireo::Shot* shot : {first, second}) {
        shot->duration = 2.0;
        shot->pauseTime = 0.0;
        shot->transitionTime = 1.0;
    }
    first->transitionKind = 0;
    second->transitionKind = 1;
    storyboard.sequence().AppendShot(first);
    storyboard.sequence().AppendShot(second);
    ASSERT_DOUBLE_EQ(storyboard.getDuration(), 4.0);

    struct Case
    {
        double t;
        double eyeX;
        bool fade;
        float opacity;
        uint8_t level;
    } cases[] = {
        {0.0, 0, true, 1.0f, 0},    {0.25, 0, true, 0.5f, 0},    {1.0, 0, false},
        {1.75, 0, true, 0.5f, 255}, {2.25, 10, true, 0.5f, 255}, {3.9, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        kvo::TimelineRenderer renderer;
        storyboard.render(renderer, c.t);
        ASSERT_TRUE(renderer.isViewAvailable());
        EXPECT_EQ(renderer.getView().eye[0], c.eyeX);
        ASSERT_EQ(renderer.isFadeAvailable(), c.fade);
        if (c.fade) {
            EXPECT_NEAR(renderer.getFadeOpacity(), c.opacity, 1e-6);
            EXPECT_EQ(renderer.getFadeColor()[0], c.level);
        }
    }
}

TEST(TimelineModelTest, StoryboardsByIndex)
{
    kvo::TimelineModel timeline;
    EXPECT_EQ(timeline.addStoryboard(std::make_unique<kvo::Storyboard>(L"A")), 0u);
    EXPECT_EQ(timeline.addStoryboard(std::make_unique<kvo::Storyboard>(L"B")), 1u);
    EXPECT_EQ(timeline.addStoryboard(nullptr), UINT64_MAX);
    EXPECT_EQ(timeline.getStoryboard(1)->getName(), L"B");
    EXPECT_EQ(timeline.getStoryboard(2), nullptr);
    EXPECT_TRUE(timeline.removeStoryboard(0));
    EXPECT_EQ(timeline.getStoryboard(0)->getName(), L"B");
    EXPECT_FALSE(timeline.removeStoryboard(5));
}

TEST(TextSettingsTest, CaptionTextBecomesHtmlEscapedOnce)
{
    kvo::TextSettings plain;
    kvo::TextSettings hostile;
    hostile.fontFamily = QStringLiteral("x'><script>");
    hostile.color = QStringLiteral("red;background:url(x)");
    hostile.bold = true;
    struct Case
    {
        const wchar_t* text;
        const kvo::TextSettings* settings;
        const wchar_t* html;
    } cases[] = {
        {L"Harbour & <b>Quay</b>", &plain,
         L"<span style=\"font-family:'Arial';font-size:14pt;color:#ffffff\">Harbour &amp; "
         L"&lt;b&gt;Quay&lt;/b&gt;</span>"},
        {L"Zürich\n\"Ost\"", &hostile,
         L"<span style=\"font-size:14pt;font-weight:bold\">Zürich<br/>&quot;Ost&quot;</span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(kvo::TextSettings::ConvertTextToHtml(c.text, *c.settings), c.html);
    }
}

} // namespace
