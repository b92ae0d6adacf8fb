// The storyboard step of the generation run: the chosen timeline storyboards become Reelcast
// sequences with thumbnails, sampled camera positions and captions. The step runs on a worker
// while the GUI thread waits in the host's modal wait, as in a publishing run.

#include "ScenarioViewFixture.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Framework/Async.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using kvo::ScenarioTestAccess;

Vireo::Shot* shotAt(double x, double duration)
{
    Vireo::CameraPose pose;
    pose.eye = Vireo::Vector3(x, 0, 100);
    pose.target = Vireo::Vector3(x, 50, 0);
    pose.up = Vireo::Vector3(0, 0, 1);
    auto* shot = new Vireo::Shot(pose);
    shot->duration = duration;
    shot->pauseTime = 0.0;
    shot->transitionKind = 2; // no fade
    return shot;
}

class ScenarioReelcastExport : public ymrtest::ScenarioViewFixture
{
protected:
    QJsonObject run(const ymr::Vec<3, double>& origin)
    {
        ymrv::ScenarioInfo info;
        kvo::Async::Watch(
            [&] {
                ScenarioTestAccess::exportReelcastSequences(scenario, info, kvo::SRSCoordSys::Create(L"XY-M"),
                                                            origin, data);
            },
            "Export");
        if (info.getReelcastInfo().isNull()) {
            return {};
        }
        return QJsonDocument::fromJson(QByteArray::fromStdString(info.getReelcastInfo().toString())).object();
    }

    std::wstring data;
};

TEST_F(ScenarioReelcastExport, ChosenStoryboardsBecomeNumberedSequences)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    kvo::TimelineModel* timeline = document->GetTimeline();
    for (int i = 0; i < 10; ++i) {
        timeline->addStoryboard(std::make_unique<kvo::Storyboard>(L"Board " + std::to_wstring(i)));
    }
    // Index 4: a 3 s tour of two shots, a caption and no thumbnail.
    kvo::Storyboard* tour = timeline->getStoryboard(4);
    tour->setName(L"Hafen Zürich");
    tour->sequence().SetPathMode(0);
    tour->sequence().AppendShot(shotAt(1000, 1.5));
    tour->sequence().AppendShot(shotAt(2000, 1.5));
    auto caption = std::make_shared<kvo::CaptionModelItem>();
    caption->text = L"Quay & <Pier>";
    caption->startTime = 0.5;
    caption->duration = 2.0;
    caption->anchor = kvo::WatermarkInfoEnums::Bottom;
    caption->inTransition = kvo::OverlayItem::Fade;
    tour->addItem(caption);
    tour->addItem(std::make_shared<kvo::StoryboardItem>());
    // Index 9: one still shot with a small red thumbnail; index 7 stays empty.
    kvo::Storyboard* still = timeline->getStoryboard(9);
    still->sequence().AppendShot(shotAt(500, 3.0));
    QImage red(50, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    still->setThumbnail(red);

    scenario.setTimelineStoryboards({4, 7, 9, 12});
    scenario.setTimelineAutoPlayStoryboard(9);
    const QJsonObject node = run({{{100.0, 0.0, 40.0}}});

    const QJsonArray sequences = node.value("Sequences").toArray();
    ASSERT_EQ(sequences.size(), 2);
    const QJsonObject first = sequences[0].toObject(), second = sequences[1].toObject();
    EXPECT_EQ(first.value("Name").toString(), QStringLiteral("Hafen Zürich"));
    EXPECT_EQ(first.value("Thumbnail").toString(), "Reelcast/Storyboard_001/thumbnail.png");
    EXPECT_FALSE(first.value("Autoplay").toBool());
    EXPECT_EQ(second.value("Thumbnail").toString(), "Reelcast/Storyboard_002/thumbnail.png");
    EXPECT_TRUE(second.value("Autoplay").toBool());
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast/Storyboard_003")));

    // 0.1 summed in single precision reaches 2.9999993 after 30 steps, then 3.0999992: 31
    // positions for t <= 3.
    const QJsonArray tourShots = first.value("Shots").toArray();
    ASSERT_EQ(tourShots.size(), 1);
    const QJsonArray cameras = tourShots[0].toObject().value("Cameras").toArray();
    ASSERT_EQ(cameras.size(), 31);
    const QJsonArray start = cameras[0].toArray(), end = cameras[30].toArray();
    EXPECT_DOUBLE_EQ(start[0].toDouble(), 900.0) << "eye x less the origin";
    EXPECT_DOUBLE_EQ(start[2].toDouble(), 60.0);
    EXPECT_DOUBLE_EQ(start[5].toDouble(), 1.0) << "up stays a direction";
    EXPECT_DOUBLE_EQ(start[7].toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(end[0].toDouble(), 1900.0);
    const QJsonArray stillCameras = second.value("Shots").toArray()[0].toObject().value("Cameras").toArray();
    EXPECT_EQ(stillCameras.size(), 1) << "one shot is no path yet: a storyboard without duration";

    const QJsonArray captions = first.value("Captions").toArray();
    ASSERT_EQ(captions.size(), 1);
    const QString text = captions[0].toObject().value("Text").toString();
    EXPECT_TRUE(text.contains("Quay &amp; &lt;Pier&gt;")) << text.toStdString();
    EXPECT_EQ(captions[0].toObject().value("Anchor").toInt(), int(kvo::WatermarkInfoEnums::Bottom));
    EXPECT_EQ(captions[0].toObject().value("InTransition").toInt(), int(kvo::OverlayItem::Fade));

    for (const wchar_t* folder : {L"Storyboard_001", L"Storyboard_002"}) {
        const QImage thumbnail(kvo::toQ(data + L"Reelcast/" + folder + L"/thumbnail.png"));
        EXPECT_EQ(thumbnail.size(), QSize(192, 144)) << folder;
    }
    EXPECT_EQ(QImage(kvo::toQ(data + L"Reelcast/Storyboard_002/thumbnail.png")).pixel(100, 70),
              qRgb(255, 0, 0));
}

TEST_F(ScenarioReelcastExport, WithoutStoryboardsThereIsNoReelcastNode)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    document->GetTimeline()->addStoryboard(std::make_unique<kvo::Storyboard>(L"Empty"));
    scenario.setTimelineStoryboards({0, 3});
    EXPECT_TRUE(run({{{0.0, 0.0, 0.0}}}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast/Storyboard_001")));
}

} // namespace
