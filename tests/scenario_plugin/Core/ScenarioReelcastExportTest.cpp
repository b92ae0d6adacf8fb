// The storyboard step of the generation run: the chosen timeline storyboards become Reelcast
// sequences with thumbnails, sampled camera positions and captions. The step runs on a worker
// while the GUI thread waits in the host's modal wait, as in a publishing run.

#include "ScenarioViewFixture.h"
#include "support/RecordingRenderer.h"

#include "VireoYMR/Core/Playback/CameraAnimation.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "YMR_Visualization/KvoRGXRenderer.h"
#include "YMR_Visualization/KvoVireoManager.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Framework/Async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iterator>
#include <limits>
#include <vector>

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
                exported = ScenarioTestAccess::exportReelcastSequences(
                    scenario, info, kvo::SRSCoordSys::Create(L"XY-M"), origin, data);
            },
            "Export");
        if (info.getReelcastInfo().isNull()) {
            return {};
        }
        return QJsonDocument::fromJson(QByteArray::fromStdString(info.getReelcastInfo().toString())).object();
    }

    std::wstring data;
    bool exported = false;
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

    scenario.setTimelineStoryboards({4, 7, 9});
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

// A sequence names its thumbnail: when the file cannot be written the step fails, as the
// package would name a file it does not hold.
TEST_F(ScenarioReelcastExport, AThumbnailThatCannotBeWrittenFailsTheStep)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    ASSERT_TRUE(QDir().mkpath(kvo::toQ(data)));
    {
        // Where the thumbnails' folder would go.
        QFile blocker(kvo::toQ(data + L"Reelcast"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    kvo::TimelineModel* timeline = document->GetTimeline();
    const uint64_t index = timeline->addStoryboard(std::make_unique<kvo::Storyboard>(std::wstring(L"Tour")));
    timeline->getStoryboard(index)->sequence().AppendShot(shotAt(500, 1.0));
    scenario.setTimelineStoryboards({index});
    run({{{0.0, 0.0, 0.0}}});
    EXPECT_FALSE(exported);
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Failed to create thumbnail: "));
}

// A member's storyboard may carry any duration: one that is not a finite number or lasts
// longer than an hour would be sampled without end (adding a frame time to a large float leaves
// it unchanged) or fill the memory. The step fails saying which and why, and writes nothing.
TEST_F(ScenarioReelcastExport, AStoryboardOfAnEndlessDurationFailsTheStep)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    struct Case
    {
        double duration;
        const char* why;
    } cases[] = {
        {1e300, "its duration of 1e+300 s is longer than 3600 s"},
        {3600.5 + 1.0, "its duration of 3601.5 s is longer than 3600 s"},
        {std::numeric_limits<double>::infinity(), "its duration is infinite"},
        {std::numeric_limits<double>::quiet_NaN(), "its duration is not a number"},
    };
    kvo::TimelineModel* timeline = document->GetTimeline();
    const uint64_t fine = timeline->addStoryboard(std::make_unique<kvo::Storyboard>(std::wstring(L"Fine")));
    timeline->getStoryboard(fine)->sequence().AppendShot(shotAt(500, 1.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint64_t index =
            timeline->addStoryboard(std::make_unique<kvo::Storyboard>(std::wstring(L"Endless <tour>")));
        timeline->getStoryboard(index)->sequence().SetPathMode(0);
        timeline->getStoryboard(index)->sequence().AppendShot(shotAt(500, c.duration));
        scenario.setTimelineStoryboards({fine, index});
        log.clear();
        run({{{0.0, 0.0, 0.0}}});
        EXPECT_FALSE(exported);
        EXPECT_TRUE(
            log.contains(log4cplus::ERROR_LOG_LEVEL,
                         std::string("The storyboard 'Endless <tour>' cannot be exported: ") + c.why));
        EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast"))) << "nothing is written";
    }
}

// The camera of a recorded walk, worked out here from its keys: the first key's camera up to its
// time, the last key's after its time, and otherwise the straight line from the last key before
// t to the key after that one.
Vireo::CameraPose walkPoseAt(const std::vector<Vireo::RecordedCameraKey>& keys, double t)
{
    if (t <= keys.front().time) {
        return keys.front().pose;
    }
    if (t > keys.back().time) {
        return keys.back().pose;
    }
    size_t before = keys.size() - 1;
    while (!(keys[before].time < t)) {
        --before;
    }
    const Vireo::RecordedCameraKey& a = keys[before];
    const Vireo::RecordedCameraKey& b = keys[before + 1];
    const double f = (t - a.time) / (b.time - a.time);
    Vireo::CameraPose pose;
    pose.eye = a.pose.eye + (b.pose.eye - a.pose.eye) * f;
    pose.target = a.pose.target + (b.pose.target - a.pose.target) * f;
    pose.up = a.pose.up + (b.pose.up - a.pose.up) * f;
    return pose;
}

// A storyboard of a recorded walk: every frame's camera lies between the keys around the frame's
// time. The keys come at irregular times, one of them exactly on a frame, two at one time (a
// cut: the frame at that time still ends the stretch before it), the first after a few frames
// and the last before the end.
TEST_F(ScenarioReelcastExport, ARecordedWalkIsSampledBetweenTheKeysAroundEachFrame)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    const double duration = 2.45;
    // The frames' times, summed in single precision as the export's clock sums them.
    std::vector<double> frameTimes;
    for (float t = 0.0f; t <= float(duration); t += 0.1f) {
        frameTimes.push_back(double(t));
    }
    ASSERT_EQ(frameTimes.size(), 25u);
    const double keyTimes[] = {0.25, 0.4, frameTimes[7], frameTimes[7], 0.93, 1.0, frameTimes[13], 1.37, 1.9};
    std::vector<Vireo::RecordedCameraKey> keys;
    for (size_t i = 0; i < std::size(keyTimes); ++i) {
        const double k = double(i);
        Vireo::RecordedCameraKey key;
        key.time = keyTimes[i];
        key.pose.eye = Vireo::Vector3(10 * k + (i % 2 ? 35 : 0), 3 * k * k, 100 - 7 * k);
        key.pose.target = key.pose.eye + Vireo::Vector3(5 - k, 50, -100);
        key.pose.up = Vireo::Vector3(0.1 * k, 0, 1);
        keys.push_back(key);
    }
    Vireo::Shot* shot = shotAt(0, duration);
    shot->type = Vireo::Shot::kTypeRecordedPath;
    shot->recordedKeys = keys;
    kvo::TimelineModel* timeline = document->GetTimeline();
    const uint64_t index = timeline->addStoryboard(std::make_unique<kvo::Storyboard>(std::wstring(L"Walk")));
    timeline->getStoryboard(index)->sequence().SetPathMode(0);
    timeline->getStoryboard(index)->sequence().AppendShot(shot);
    scenario.setTimelineStoryboards({index});

    const QJsonArray sequences = run({{{0.0, 0.0, 0.0}}}).value("Sequences").toArray();
    ASSERT_TRUE(exported);
    ASSERT_EQ(sequences.size(), 1);
    const QJsonArray cameras =
        sequences[0].toObject().value("Shots").toArray()[0].toObject().value("Cameras").toArray();
    ASSERT_EQ(size_t(cameras.size()), frameTimes.size());
    for (size_t i = 0; i < frameTimes.size(); ++i) {
        const Vireo::CameraPose want = walkPoseAt(keys, frameTimes[i]);
        const Vireo::Vector3* parts[] = {&want.eye, &want.up, &want.target};
        const QJsonArray got = cameras[int(i)].toArray();
        for (int p = 0; p < 3; ++p) {
            EXPECT_NEAR(got[3 * p].toDouble(), parts[p]->x, 1e-4) << "frame " << i << ", part " << p;
            EXPECT_NEAR(got[3 * p + 1].toDouble(), parts[p]->y, 1e-4) << "frame " << i << ", part " << p;
            EXPECT_NEAR(got[3 * p + 2].toDouble(), parts[p]->z, 1e-4) << "frame " << i << ", part " << p;
        }
    }
    // The frame at the cut ends at the first of the two keys; the next starts from the second.
    EXPECT_NEAR(cameras[7].toArray()[0].toDouble(), keys[2].pose.eye.x, 1e-4);
    EXPECT_NEAR(cameras[13].toArray()[0].toDouble(), keys[6].pose.eye.x, 1e-4);
    EXPECT_NEAR(cameras[0].toArray()[0].toDouble(), keys[0].pose.eye.x, 1e-4);
    EXPECT_NEAR(cameras[24].toArray()[0].toDouble(), keys.back().pose.eye.x, 1e-4);
}

TEST_F(ScenarioReelcastExport, WithoutStoryboardsThereIsNoReelcastNode)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    document->GetTimeline()->addStoryboard(std::make_unique<kvo::Storyboard>(L"Empty"));
    scenario.setTimelineStoryboards({0});
    EXPECT_TRUE(run({{{0.0, 0.0, 0.0}}}).isEmpty());
    EXPECT_TRUE(exported);
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast/Storyboard_001")));
}

// The model keeps no timeline: a scenario stored with its storyboards meets a document whose
// timeline lacks them (or has none). The package would miss a tour it asks for: the step fails,
// naming each storyboard, and writes nothing.
TEST_F(ScenarioReelcastExport, AChosenStoryboardThatIsGoneFailsTheStepNamingIt)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    kvo::TimelineModel* timeline = document->GetTimeline();
    const uint64_t tour = timeline->addStoryboard(std::make_unique<kvo::Storyboard>(std::wstring(L"Tour")));
    timeline->getStoryboard(tour)->sequence().AppendShot(shotAt(500, 1.0));
    scenario.setTimelineStoryboards({tour, 3, 5});
    scenario.setTimelineAutoPlayStoryboard(3);
    EXPECT_TRUE(run({{{0.0, 0.0, 0.0}}}).isEmpty());
    EXPECT_FALSE(exported);
    for (const char* index : {"3", "5"}) {
        EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, std::string("The scenario's storyboard ") +
                                                                 index +
                                                                 " is not in the document's timeline"))
            << index;
    }
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast"))) << "nothing is written";

    // A document without a timeline (none is active) holds none of them.
    app.SetActiveDocument(nullptr);
    log.clear();
    scenario.setTimelineStoryboards({tour});
    run({{{0.0, 0.0, 0.0}}});
    EXPECT_FALSE(exported);
    EXPECT_TRUE(
        log.contains(log4cplus::ERROR_LOG_LEVEL, "The scenario's storyboard 0 is not in the document's"));
}

} // namespace

namespace {

// The view's playback: a shot moves the camera in a straight line from where it is to the
// shot's pose over the shot's duration.
class LinearMove : public Vireo::CameraAnimation
{
public:
    LinearMove(const Vireo::CameraPose& from, const Vireo::CameraPose& to, double duration)
        : CameraAnimation(duration), m_from(from), m_to(to)
    {
    }
    void PoseAt(double t, Vireo::CameraPose& pose) const override
    {
        const double f = GetDuration() > 0 ? std::min(std::max(t / GetDuration(), 0.0), 1.0) : 1.0;
        pose.eye = m_from.eye + (m_to.eye - m_from.eye) * f;
        pose.target = m_from.target + (m_to.target - m_from.target) * f;
        pose.up = m_to.up;
    }

private:
    Vireo::CameraPose m_from, m_to;
};

class Playback : public Vireo::CameraController
{
public:
    void CopyCamera(Vireo::CameraPose& out) override { out = camera; }
    Vireo::Vector3& GetWorldUp(Vireo::Vector3& out) override { return out = Vireo::Vector3(0, 0, 1); }
    Vireo::Vector3& GetWorldFront(Vireo::Vector3& out) override { return out = Vireo::Vector3(1, 0, 0); }
    void BeginNavigation(int, int, int) override {}
    void EndNavigation(int) override {}
    Vireo::Operation* FindNavigation(int) override { return nullptr; }
    Vireo::ApplicationParameters* GetApplicationParameters() override { return nullptr; }
    Vireo::CameraPose* GetCamera() override { return &camera; }
    bool ArePosesSame(const Vireo::CameraPose&, const Vireo::CameraPose&) override { return false; }
    bool IsPoseExcluded(const Vireo::CameraPose&) override { return false; }
    void BeginHeightChange(Vireo::CameraPose*) override {}
    void SetCameraPose(const Vireo::CameraPose& pose) override { camera = pose; }
    void Redraw() override {}
    bool StartPathSection(const Vireo::PathSectionParams*) override { return false; }
    bool StartAdvance(const Vireo::AdvanceParams*) override { return false; }
    bool StartKeyframes(const Vireo::KeyframeParams*) override { return false; }
    bool StartMoveToPose(const Vireo::MoveToPoseParams* p) override
    {
        motion = std::make_unique<LinearMove>(camera, p->pose, p->duration);
        return true;
    }
    bool StartTurn6(const Vireo::TurnParams*) override { return false; }
    bool StartMotion45(const Vireo::Motion45Params*) override { return false; }
    bool StartTurn7(const Vireo::TurnParams*) override { return false; }
    bool StartMotion23(const Vireo::Motion23Params*) override { return false; }
    bool StartMotion01(const Vireo::Motion01Params*) override { return false; }
    void StopAnimation() override { motion.reset(); }
    void SeekAnimation(double) override {}
    bool IsAnimating() override { return motion != nullptr; }
    Vireo::CameraAnimation* GetCurrentAnimation() override { return motion.get(); }

    Vireo::CameraPose camera;
    std::unique_ptr<Vireo::CameraAnimation> motion;
};

// The view's display renderer: each thumbnail texture is a green picture of the asked size.
class ThumbnailRenderer : public ymrtest::RecordingRenderer, public kvo::KvoRGXRenderer
{
public:
    Vireo::Icon2D* CreateThumbnail(int width, int height, const Vireo::CameraPose* pose) override
    {
        size = QSize(width, height);
        Vireo::Icon2D* icon = RecordingRenderer::CreateThumbnail(width, height, pose);
        texture = static_cast<Vireo::DynamicIcon2D*>(icon)->GetTextureId();
        return icon;
    }
    QImage LookupDynamicTexture(int textureId) const override
    {
        if (textureId != texture) {
            return QImage();
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }
    QSize size;
    int texture = -1;
};

Vireo::Sequence* sequenceOf(const std::wstring& name,
                            std::initializer_list<std::pair<const wchar_t*, double>> shots)
{
    auto* sequence = new Vireo::Sequence();
    sequence->name = name;
    sequence->SetPathMode(0); // each shot a move to its own pose
    double x = 0;
    for (const auto& [shotName, duration] : shots) {
        Vireo::Shot* shot = shotAt(x += 100, duration);
        shot->name = shotName;
        sequence->AppendShot(shot);
    }
    return sequence;
}

TEST_F(ScenarioReelcastExport, TheViewsCameraSequencesComeFirstShotByShot)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    Vireo::Storyboard panel;
    panel.AddModel(new Vireo::StoryboardModel());
    panel.AppendSequence(sequenceOf(L"Harbour walk", {{L"Shot 1", 2.5}, {L"Quay", 1.0}}));
    panel.AppendSequence(sequenceOf(L"Nothing yet", {}));
    panel.AppendSequence(sequenceOf(L"Hill", {{L"Up", 0.5}}));
    Playback playback;
    playback.camera.eye = Vireo::Vector3(0, 0, 100);
    playback.camera.target = Vireo::Vector3(0, 50, 0);
    playback.camera.up = Vireo::Vector3(0, 0, 1);
    ThumbnailRenderer display;
    kvo::KvoVireoManager* manager = document->GetView()->vireoManager();
    manager->setStoryboard(&panel);
    manager->setPlaybackRenderer(&playback);
    manager->setDisplayRenderer(&display);
    // Sequence 1 is empty and 7 does not exist; a timeline storyboard follows the sequences.
    auto* board = new kvo::Storyboard(L"Board");
    board->sequence().AppendShot(shotAt(500, 1.0));
    scenario.setTimelineStoryboards(
        {document->GetTimeline()->addStoryboard(std::unique_ptr<kvo::Storyboard>(board))});
    ScenarioTestAccess::chooseReelcastSequences(scenario, {2, 1, 0, 7}, 0);

    const QJsonArray sequences = run({{{100.0, 0.0, 40.0}}}).value("Sequences").toArray();
    ASSERT_EQ(sequences.size(), 3);
    const QJsonObject hill = sequences[0].toObject(), walk = sequences[1].toObject();
    EXPECT_EQ(hill.value("Name").toString(), "Hill");
    EXPECT_EQ(hill.value("Thumbnail").toString(), "Reelcast/2/thumbnail.png");
    EXPECT_FALSE(hill.value("Autoplay").toBool());
    EXPECT_EQ(walk.value("Thumbnail").toString(), "Reelcast/0/thumbnail.png");
    EXPECT_TRUE(walk.value("Autoplay").toBool());
    EXPECT_EQ(sequences[2].toObject().value("Name").toString(), "Board");
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast/1"))) << "an empty sequence is skipped";

    // 2.5 s at 10 frames per second: 25 positions, the first one frame into the move from the
    // camera (eye x 0) to the first shot's pose (eye x 100), the last at the pose.
    const QJsonArray shots = walk.value("Shots").toArray();
    ASSERT_EQ(shots.size(), 2);
    const QJsonObject first = shots[0].toObject();
    EXPECT_EQ(first.value("Name").toString(), "0 - Shot 1");
    EXPECT_EQ(shots[1].toObject().value("Name").toString(), "1 - Quay");
    const QJsonArray cameras = first.value("Cameras").toArray();
    ASSERT_EQ(cameras.size(), 25);
    EXPECT_NEAR(cameras[0].toArray()[0].toDouble(), 0.1 / 2.5 * 100 - 100, 1e-4) << "eye x less the origin";
    EXPECT_NEAR(cameras[24].toArray()[0].toDouble(), 0.0, 1e-4);
    EXPECT_NEAR(cameras[24].toArray()[2].toDouble(), 60.0, 1e-4);
    EXPECT_EQ(shots[1].toObject().value("Cameras").toArray().size(), 10);
    EXPECT_EQ(playback.motion, nullptr) << "the view is left without a running motion";

    for (const wchar_t* folder : {L"0", L"2"}) {
        const QImage thumbnail(kvo::toQ(data + L"Reelcast/" + folder + L"/thumbnail.png"));
        EXPECT_EQ(thumbnail.size(), QSize(192, 144)) << folder;
        EXPECT_EQ(thumbnail.pixel(10, 10), qRgb(0, 255, 0));
    }
    EXPECT_EQ(display.live.size(), 0u) << "every thumbnail icon was released";
    manager->setStoryboard(nullptr);
}

// A camera sequence's shot of that kind: the frame count truncated to 32 bits was undefined, and
// in practice billions of positions.
TEST_F(ScenarioReelcastExport, ACameraShotOfAnEndlessDurationFailsTheStep)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    Vireo::Storyboard panel;
    panel.AddModel(new Vireo::StoryboardModel());
    panel.AppendSequence(sequenceOf(L"Walk", {{L"Start", 1.0}, {L"Forever", 1e9}}));
    Playback playback;
    ThumbnailRenderer display;
    kvo::KvoVireoManager* manager = document->GetView()->vireoManager();
    manager->setStoryboard(&panel);
    manager->setPlaybackRenderer(&playback);
    manager->setDisplayRenderer(&display);
    ScenarioTestAccess::chooseReelcastSequences(scenario, {0}, 0);

    EXPECT_TRUE(run({{{0.0, 0.0, 0.0}}}).isEmpty());
    EXPECT_FALSE(exported);
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL,
                             "The shot 1 'Forever' of the camera sequence 'Walk' cannot be exported: its "
                             "duration of 1e+09 s is longer than 3600 s"));
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast/0"))) << "nothing is written";
    EXPECT_EQ(playback.motion, nullptr);
    manager->setStoryboard(nullptr);
}

// A camera far out (a member's storyboard may hold any finite number) overflows the package's
// single precision: the package carried null positions and counted as made.
TEST_F(ScenarioReelcastExport, ACameraOutsideThePackageFrameFailsTheStep)
{
    openDocument(L"XY-M");
    data = root + L"package/data/rev/";
    Vireo::Storyboard panel;
    panel.AddModel(new Vireo::StoryboardModel());
    Vireo::Sequence* far = sequenceOf(L"Far", {{L"Out", 0.5}});
    far->GetShot(0)->pose.eye.x = 1e300;
    panel.AppendSequence(far);
    Playback playback;
    ThumbnailRenderer display;
    kvo::KvoVireoManager* manager = document->GetView()->vireoManager();
    manager->setStoryboard(&panel);
    manager->setPlaybackRenderer(&playback);
    manager->setDisplayRenderer(&display);
    ScenarioTestAccess::chooseReelcastSequences(scenario, {0}, 0);
    EXPECT_TRUE(run({{{0.0, 0.0, 0.0}}}).isEmpty());
    EXPECT_FALSE(exported);
    EXPECT_TRUE(
        log.contains(log4cplus::ERROR_LOG_LEVEL,
                     "The shot 0 'Out' of the camera sequence 'Far' cannot be exported: its camera at 0.1 s "
                     "is no finite position in the package's frame"));
    EXPECT_EQ(playback.motion, nullptr);
    manager->setStoryboard(nullptr);

    ScenarioTestAccess::chooseReelcastSequences(scenario, {}, -1);
    auto* board = new kvo::Storyboard(L"Far board");
    board->sequence().SetPathMode(0);
    board->sequence().AppendShot(shotAt(500, 1.0));
    board->sequence().AppendShot(shotAt(-1e300, 1.0));
    scenario.setTimelineStoryboards(
        {document->GetTimeline()->addStoryboard(std::unique_ptr<kvo::Storyboard>(board))});
    log.clear();
    EXPECT_TRUE(run({{{0.0, 0.0, 0.0}}}).isEmpty());
    EXPECT_FALSE(exported);
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL,
                             "The storyboard 'Far board' cannot be exported: its camera at 1 s is no finite "
                             "position in the package's frame"));
    EXPECT_FALSE(QFileInfo::exists(kvo::toQ(data + L"Reelcast"))) << "nothing is written";
}

} // namespace
