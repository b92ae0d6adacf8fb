/*
 * Checks which camera and which fade a storyboard shows at a given time, first on small cases
 * worked out by hand, then on long irregular sequences. For the long ones a plain walk over all
 * shots gives the expected result, and both a single render and a Clock kept over many times must
 * equal it exactly. Each render fills a TimelineRenderer, which reports separately whether it
 * received a view and a fade. The last tests cover how timeline indexes behave on adding and
 * removing, and how caption text is escaped for HTML.
 */
#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Timeliner/TimelineModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Only x varies, so the eye's x in a rendered view is enough to tell which shot was shown.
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
    // With no duration, 0 is the only time within the storyboard; 0.5 is already past its end and
    // must give no view.
    EXPECT_EQ(storyboard.getDuration(), 0.0);

    kvo::TimelineRenderer renderer;
    storyboard.render(renderer, 0.0);
    ASSERT_TRUE(renderer.isViewAvailable());
    EXPECT_EQ(renderer.getView().eye[0], 7.0);
    EXPECT_EQ(renderer.getView().lookAt[1], 50.0);
    // Clears the view of the first render, which could otherwise pass for a result of the second.
    renderer.reset();
    storyboard.render(renderer, 0.5);
    EXPECT_FALSE(renderer.isViewAvailable());
}

// Two shots of 2 s, fading over 1 s (0.5 s each side): the first from black, the second from
// white. Playback fades into a shot from its own level and out of it to the next shot's level.
TEST(StoryboardTest, FadesFollowTheShotsTransitions)
{
    kvo::Storyboard storyboard(L"Tour");
    // Without a path the camera stands still during a shot and jumps at the cut, so the eye's x is
    // exactly 0 or 10 and never between.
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

    // At 0.25 half of the 0.5 s fade-in is over, so the opacity is 1 - 0.25 / 0.5 = 0.5. At 1.75
    // the first shot has 0.25 s left and fades towards the second shot's white. At 3.9 no shot
    // follows, so the end does not fade. Rows without a fade leave out opacity and level, which
    // are then not compared.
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

// What a storyboard showed at t as it was worked out before the spans were kept: every shot's
// span again, then a walk from the first shot to the one that has not ended at t.
struct Shown
{
    bool view = false;
    std::array<double, 3> eye{};
    bool fade = false;
    float opacity = 0.0f;
    uint8_t level = 0;
};

// Keep this free of calls to Storyboard: it takes everything from the sequence, and would
// otherwise compare the tested code with itself.
Shown walkedSampling(const Vireo::Sequence& seq, double t)
{
    Shown shown;
    // Both ends count as inside, so the last shot still shows at exactly the full duration.
    // Outside, the default Shown means neither view nor fade.
    if (seq.IsEmpty() || t < 0.0 || t > seq.GetDuration()) {
        return shown;
    }
    const bool onPath =
        seq.GetPathMode() == Vireo::Sequence::kPathMode && seq.HasPath() && seq.GetPath()->IsValid();
    std::vector<std::pair<double, double>> spans;
    double start = 0.0;
    for (size_t i = 0; i < seq.GetShotCount(); ++i) {
        double s = start, e = start;
        if (onPath) {
            // On a path the key spans decide the times, not the shots' own durations.
            seq.GetPath()->GetKeySpan(static_cast<int>(i), s, e);
        } else {
            // Duration and pause are clamped one by one, so a duration of -0.5 counts as nothing
            // and cannot pull the next shot's start back.
            e = s + std::max(0.0, seq.GetShot(i)->duration) + std::max(0.0, seq.GetShot(i)->pauseTime);
        }
        spans.emplace_back(s, e);
        start = e;
    }
    size_t current = 0;
    // A time on a cut belongs to the later shot: with spans 0..2 and 2..4, t = 2 gives the second.
    // Shots of no length are stepped over for the same reason, while the last shot is kept however
    // late t is.
    while (current + 1 < spans.size() && t >= spans[current].second) {
        ++current;
    }
    const Vireo::Shot& shot = *seq.GetShot(current);
    Vireo::Vector3 position, view, up;
    shown.view = true;
    // If the path gives no position, the shot's own pose stands in.
    if (onPath && seq.GetPath()->Evaluate(t, position, view, up)) {
        shown.eye = {position.x, position.y, position.z};
    } else {
        shown.eye = {shot.pose.eye.x, shot.pose.eye.y, shot.pose.eye.z};
    }
    float half = 0.0f, level = 0.0f;
    shot.GetTransition(half, level);
    const double elapsed = t - spans[current].first;
    // The fade-in is tried first, so in a shot shorter than its half transition the fade-out to
    // the next shot never shows.
    if (half > 0.0f && elapsed < half) {
        // The time is narrowed to float before the division. Opacities are later compared with ==,
        // so another precision or order of operations here could break the match.
        shown.opacity = 1.0f - float(elapsed) / half;
    } else if (const Vireo::Shot* next = seq.GetShot(current + 1)) {
        float nextHalf = 0.0f;
        // This replaces the level with the next shot's even when no fade-out follows, which is why
        // the level is used below only together with a fade.
        next->GetTransition(nextHalf, level);
        const double remaining = spans[current].second - t;
        if (nextHalf > 0.0f && remaining >= 0.0 && remaining < nextHalf) {
            shown.opacity = 1.0f - float(remaining) / nextHalf;
        }
    }
    shown.fade = shown.opacity > 0.0f;
    shown.level = shown.fade && level >= 1.0f ? 255 : 0;
    return shown;
}

// Many shots of irregular lengths, some of no length at all or a negative one, fading from black
// or white: each an eye of its own, so that the camera names the shot.
void fillIrregularly(kvo::Storyboard& storyboard, int shots)
{
    // The fixed seed and plain remainders, instead of a library distribution, give the same shots
    // on every platform. One more or one fewer draw in the loop changes all shots after it.
    std::mt19937 random(7);
    std::vector<Vireo::Shot*> made;
    for (int i = 0; i < shots; ++i) {
        auto* shot = new Vireo::Shot(poseAt(i));
        const unsigned kind = random() % 10;
        shot->duration = kind == 0 ? 0.0 : kind == 1 ? -0.5 : kind == 2 ? 0.1 : 0.05 * double(random() % 40);
        shot->pauseTime = kind == 3 ? 0.3 : 0.0;
        // Up to 0.5 s, so half a transition can outlast the shortest shots and fades crowd each
        // other.
        shot->transitionTime = 0.1 * double(random() % 6);
        shot->transitionKind = int32_t(random() % 2);
        made.push_back(shot);
    }
    storyboard.sequence().AppendShots(made);
}

// Sampled as an export samples it (a float clock at 10 frames a second), and at each shot's start
// and end exactly and just around them: the same camera and fade as the walk over all shots.
TEST(StoryboardTest, ManyShotsShowWhatTheWalkOverAllShotsShowed)
{
    struct Case
    {
        const char* what;
        int32_t pathMode;
        int shots;
    } cases[] = {{"shots one after another", 0, 800},
                 {"shots along a path", Vireo::Sequence::kPathMode, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvo::Storyboard storyboard(L"Irregular");
        storyboard.sequence().SetPathMode(c.pathMode);
        fillIrregularly(storyboard, c.shots);
        const Vireo::Sequence& seq = storyboard.sequence();
        ASSERT_EQ(seq.HasPath(), c.pathMode != 0);
        std::vector<double> times;
        const float duration = static_cast<float>(storyboard.getDuration());
        // Adding 0.1f again and again gathers rounding error; the sum is kept as it is, since
        // those slightly uneven times are the ones to test.
        for (float t = 0.0f; t <= duration; t += 0.1f) {
            times.push_back(t);
        }
        double start = 0.0;
        for (size_t i = 0; i < seq.GetShotCount(); ++i) {
            double s = start, e = start + std::max(0.0, seq.GetShot(i)->duration) +
                                  std::max(0.0, seq.GetShot(i)->pauseTime);
            if (c.pathMode) {
                seq.GetPath()->GetKeySpan(int(i), s, e);
            }
            for (double b : {s, e}) {
                // The neighbouring doubles on either side of a cut show whether a comparison takes
                // the wrong side. Before the first start and after the last end they fall outside
                // the storyboard, where nothing may show.
                times.insert(times.end(), {b, std::nextafter(b, -1e300), std::nextafter(b, 1e300)});
            }
            start = e;
        }
        times.insert(times.end(), {-0.1, storyboard.getDuration() + 0.1});

        // Made once, after all shots are in, and used for every time. The list runs through the
        // samples and then starts again near 0, so the clock also has to cope with jumps
        // backwards.
        const kvo::Storyboard::Clock clock(storyboard);
        int differing = 0;
        for (double t : times) {
            const Shown expected = walkedSampling(seq, t);
            for (int once = 0; once < 2; ++once) {
                // A new renderer for each render, so that no view or fade is left over from the
                // time before.
                kvo::TimelineRenderer renderer;
                if (once) {
                    storyboard.render(renderer, t);
                } else {
                    clock.render(renderer, t);
                }
                // Eye, opacity and level count only where a view or fade is expected, as they mean
                // nothing otherwise.
                const bool same = renderer.isViewAvailable() == expected.view &&
                                  (!expected.view || renderer.getView().eye == expected.eye) &&
                                  renderer.isFadeAvailable() == expected.fade &&
                                  (!expected.fade || (renderer.getFadeOpacity() == expected.opacity &&
                                                      renderer.getFadeColor()[0] == expected.level));
                // Only the first five differences are printed, but all are counted for the check
                // after the loop.
                if (!same && ++differing <= 5) {
                    ADD_FAILURE() << "at " << t << (once ? " (one render)" : " (the clock)")
                                  << ": expected eye x " << expected.eye[0] << ", fade " << expected.opacity;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "of " << times.size() << " times";
    }
}

TEST(TimelineModelTest, StoryboardsByIndex)
{
    kvo::TimelineModel timeline;
    EXPECT_EQ(timeline.addStoryboard(std::make_unique<kvo::Storyboard>(L"A")), 0u);
    EXPECT_EQ(timeline.addStoryboard(std::make_unique<kvo::Storyboard>(L"B")), 1u);
    // A null storyboard is refused with the largest index and takes no place: index 2 is still
    // free below.
    EXPECT_EQ(timeline.addStoryboard(nullptr), UINT64_MAX);
    EXPECT_EQ(timeline.getStoryboard(1)->getName(), L"B");
    EXPECT_EQ(timeline.getStoryboard(2), nullptr);
    EXPECT_TRUE(timeline.removeStoryboard(0));
    // Removing closes the gap, so B moves from 1 to 0 and an index kept from before no longer
    // fits.
    EXPECT_EQ(timeline.getStoryboard(0)->getName(), L"B");
    EXPECT_FALSE(timeline.removeStoryboard(5));
}

TEST(TextSettingsTest, CaptionTextBecomesHtmlEscapedOnce)
{
    kvo::TextSettings plain;
    kvo::TextSettings hostile;
    // Neither this nor the colour below is a plain name or value, so the expected style leaves
    // both out and keeps only size and weight.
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
        // The order of replacements matters: an ampersand replaced after the angle brackets would
        // escape their entities a second time, and a line break turned into its tag before the
        // escaping would show as text.
        EXPECT_EQ(kvo::TextSettings::ConvertTextToHtml(c.text, *c.settings), c.html);
    }
}

} // namespace
