// The storyboard step of the generation run: the view's camera sequences and the document
// timeline's storyboards chosen by the scenario become Reelcast sequences of the package, each
// with a thumbnail and shots of camera positions sampled at a fixed frame rate; a storyboard also
// brings its captions.

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/ReelcastCameraExporter.h"
#include "scenario_plugin/Core/ReelcastStoryboard.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioHostAccess.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"

#include "YMR_Core/File.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Timeliner/TimelineModel.h"
#include "YMR_ViewerCore/Reelcast.h"
#include "YMR_ViewerCore/ScenarioInfo.h"

#include <QImage>
#include <QPainter>

#include <cstdio>

namespace kvo {

namespace {

constexpr float kFrameDuration = 0.1f; // 10 frames per second
constexpr float kFramesPerSecond = 1.0f / kFrameDuration;
constexpr int kThumbnailWidth = 192;
constexpr int kThumbnailHeight = 144;

struct Frame
{
    TimelineRenderer::ViewPoint view;
    uint32_t fade = 0;
};

// What the worker needs of one storyboard, read on the GUI thread.
struct StoryboardCopy
{
    uint64_t index = 0;
    std::wstring name;
    QImage thumbnail;
    std::vector<Frame> frames;
    std::vector<ymrv::Caption> captions;
};

// Why a chosen storyboard or camera sequence cannot go into the package; empty when it can.
std::wstring durationRefusal(const std::wstring& what, double duration)
{
    uint64_t frames = 0;
    if (ReelcastCameraExporter::frameCount(kFramesPerSecond, duration, frames)) {
        return std::wstring();
    }
    return what + L" cannot be exported: " +
           ReelcastCameraExporter::durationProblem(kFramesPerSecond, duration) + L".";
}

// Stands in for a storyboard without a thumbnail: a grey card with a cross.
QImage noPreviewImage()
{
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor(96, 96, 96));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(160, 160, 160), 4));
    painter.drawRect(8, 8, 111, 111);
    painter.drawLine(8, 8, 119, 119);
    painter.drawLine(119, 8, 8, 119);
    return image;
}

// The camera from the start of the storyboard to its end, one position per frame; the running
// time adds up in single precision, as the viewers' clocks do. The duration has passed
// ReelcastCameraExporter::frameCount, so that the running time grows past it: far enough, adding
// a frame time to the float would leave it unchanged.
std::vector<Frame> sampleCamera(const Storyboard& storyboard, const TimelineModel& timeline)
{
    std::vector<Frame> frames;
    TimelineRenderer renderer;
    const Storyboard::Clock clock(storyboard);
    const float duration = static_cast<float>(storyboard.getDuration());
    for (float t = 0.0f; t <= duration && frames.size() <= ReelcastCameraExporter::MaxFrames;
         t += kFrameDuration) {
        renderer.reset();
        clock.render(renderer, t);
        if (!renderer.isViewAvailable() && !frames.empty()) {
            frames.push_back(frames.back());
        } else {
            Frame frame;
            if (renderer.isViewAvailable()) {
                frame.view = renderer.getView();
            } else if (!timeline.viewAdapter() || !timeline.viewAdapter()(frame.view)) {
                continue; // no camera anywhere yet
            }
            frames.push_back(frame);
        }
        if (renderer.isFadeAvailable()) {
            const auto& c = renderer.getFadeColor();
            frames.back().fade = ymrv::CameraPosition::fadeWord(renderer.getFadeOpacity(), c[0], c[1], c[2]);
        }
    }
    return frames;
}

std::vector<ymrv::Caption> captionsOf(const Storyboard& storyboard)
{
    std::vector<ymrv::Caption> captions;
    for (const auto& item : storyboard.getItems()) {
        const auto* caption = dynamic_cast<const CaptionModelItem*>(item.get());
        if (!caption) {
            continue;
        }
        ymrv::Caption c;
        c.anchor = caption->anchor;
        c.opacity = caption->opacity;
        c.size = ymrv::vec2f(caption->size[0], caption->size[1]);
        c.offset = ymrv::vec2f(caption->offset[0], caption->offset[1]);
        c.startTime = caption->startTime;
        c.duration = caption->duration;
        c.inTransition = caption->inTransition;
        c.inTransitionDuration = caption->inTransitionDuration;
        c.outTransition = caption->outTransition;
        c.outTransitionDuration = caption->outTransitionDuration;
        // Escaped for HTML here; the JSON writer escapes it for JSON, once.
        c.text = W2U(TextSettings::ConvertTextToHtml(caption->text, caption->textSettings));
        captions.push_back(c);
    }
    return captions;
}

ymrv::CameraPosition toPackage(const Frame& frame, const ITransform* transform,
                               const ymr::Vec<3, double>& origin)
{
    const double eye[3] = {frame.view.eye[0], frame.view.eye[1], frame.view.eye[2]};
    const double lookAt[3] = {frame.view.lookAt[0], frame.view.lookAt[1], frame.view.lookAt[2]};
    const double up[3] = {frame.view.up[0], frame.view.up[1], frame.view.up[2]};
    ymrv::CameraPosition p = ReelcastCameraExporter::toPosition(eye, lookAt, up, transform, origin);
    p.fade = frame.fade;
    return p;
}

// The view's camera sequences chosen by index, each with the thumbnail of its first shot under
// dataFolder/Reelcast/<index>/; read on the GUI thread, where the view plays the shots.
// refused gets why shots of a chosen sequence cannot be exported; that sequence writes nothing.
std::vector<ymrv::ReelcastSequence> vireoSequences(const StaticSet<uint64_t>& indexes, int autoplay,
                                                   const SRSCoordSysPtr& coordSys,
                                                   const ymr::Vec<3, double>& origin,
                                                   const std::wstring& dataFolder,
                                                   std::vector<std::wstring>& refused)
{
    std::vector<ymrv::ReelcastSequence> out;
    const KvoApplication* app = KvoApplication::Instance();
    const KvoDocument* doc = app ? app->GetActiveDocument() : nullptr;
    const RGXView* view = doc ? doc->GetView() : nullptr;
    const ReelcastStoryboard storyboard(view);
    const ReelcastCameraExporter exporter(storyboard.vireoManager(), coordSys, origin);
    for (uint64_t index : indexes) {
        if (storyboard.isSequenceEmpty(index)) {
            continue;
        }
        const Vireo::Sequence& sequence = *storyboard.sequence(index);
        const std::wstring relFolder = File::ConcatPaths(L"Reelcast", std::to_wstring(index));
        ymrv::ReelcastSequence record;
        const std::vector<std::wstring> problems =
            exporter.convertSequence(sequence, File::ConcatPaths(relFolder, L"thumbnail.png"),
                                     storyboard.sequenceName(index).toStdWString(), kFramesPerSecond, record);
        if (!problems.empty()) {
            refused.insert(refused.end(), problems.begin(), problems.end());
            continue;
        }
        const std::wstring folder = File::ConcatPaths(dataFolder, relFolder);
        File::CheckCreateDirectory(folder);
        const std::wstring thumbnail = File::ConcatPaths(folder, L"thumbnail.png");
        if (!exporter.exportShotThumbnail(sequence, thumbnail, 0, kThumbnailWidth, kThumbnailHeight)) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create thumbnail: " + thumbnail);
        }
        record.autoplay = static_cast<int32_t>(index) == autoplay;
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace

bool Scenario::exportReelcastSequences(ymrv::ScenarioInfo& info, const SRSCoordSysPtr& coordSys,
                                       const ymr::Vec<3, double>& origin,
                                       const std::wstring& dataFolder) const
{
    std::vector<ymrv::ReelcastSequence> sequences;
    std::vector<StoryboardCopy> copies;
    std::vector<std::wstring> refused;
    runOnGuiThread([&] {
        sequences = vireoSequences(m_reelcastSequences, m_reelcastAutoPlaySequence, coordSys, origin,
                                   dataFolder, refused);
        const KvoApplication* app = KvoApplication::Instance();
        KvoDocument* doc = app ? app->GetActiveDocument() : nullptr;
        const TimelineModel* timeline = doc ? doc->GetTimeline() : nullptr;
        for (uint64_t index : m_timelineStoryboards) {
            const Storyboard* storyboard = timeline ? timeline->getStoryboard(index) : nullptr;
            // The model keeps no timeline: a scenario stored with its storyboards finds them gone
            // once its document has been closed.
            if (!storyboard) {
                refused.push_back(L"The scenario's storyboard " + std::to_wstring(index) +
                                  L" is not in the document's timeline: add it again, or take it "
                                  L"out of the scenario's storyboards.");
                continue;
            }
            if (storyboard->isEmpty()) {
                continue;
            }
            const std::wstring problem = durationRefusal(L"The storyboard '" + storyboard->getName() + L"'",
                                                         storyboard->getDuration());
            if (!problem.empty()) {
                refused.push_back(problem);
                continue;
            }
            StoryboardCopy copy;
            copy.index = index;
            copy.name = storyboard->getName();
            copy.thumbnail = storyboard->getThumbnail();
            copy.frames = sampleCamera(*storyboard, *timeline);
            copy.captions = captionsOf(*storyboard);
            copies.push_back(std::move(copy));
        }
    });

    // The positions of every storyboard first: one that the package cannot hold fails the step
    // before any thumbnail is written.
    const ITransformPtr transform = GlobeTransforms::CreateTransformFromGeocentric(coordSys);
    std::vector<ymrv::ReelcastShot> shots;
    for (const StoryboardCopy& copy : copies) {
        ymrv::ReelcastShot shot;
        shot.frameDuration = kFrameDuration;
        shot.name = W2U(copy.name);
        shot.cameraPositions.reserve(copy.frames.size());
        for (const Frame& frame : copy.frames) {
            shot.cameraPositions.push_back(toPackage(frame, transform.get(), origin));
            if (!ReelcastCameraExporter::isFinite(shot.cameraPositions.back())) {
                refused.push_back(
                    L"The storyboard '" + copy.name + L"' cannot be exported: its camera at " +
                    QString::number(double(kFrameDuration) * double(shot.cameraPositions.size() - 1))
                        .toStdWString() +
                    L" s is no finite position in the package's frame.");
                break;
            }
        }
        shots.push_back(std::move(shot));
    }
    // A package without a chosen tour is not the one asked for: the step fails.
    if (!refused.empty()) {
        for (const std::wstring& problem : refused) {
            KVO_LOG_ERROR(scenariolog::Scenario, problem);
        }
        return false;
    }

    ymrv::ReelcastManager manager;
    for (const ymrv::ReelcastSequence& sequence : sequences) {
        manager.addSequence(sequence);
    }
    int number = 0;
    bool written = true;
    for (size_t i = 0; i < copies.size(); ++i) {
        const StoryboardCopy& copy = copies[i];
        char folderName[32];
        std::snprintf(folderName, sizeof folderName, "Storyboard_%03d", ++number);
        const std::wstring relFolder = File::ConcatPaths(L"Reelcast", U2W(folderName));
        const std::wstring folder = File::ConcatPaths(dataFolder, relFolder);
        File::CheckCreateDirectory(folder);
        const std::wstring thumbnailFile = File::ConcatPaths(folder, L"thumbnail.png");
        const QImage source = copy.thumbnail.isNull() ? noPreviewImage() : copy.thumbnail;
        const QImage scaled =
            source.scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // The sequence names its thumbnail: a package without the file would be broken.
        if (!scaled.save(QString::fromStdWString(thumbnailFile), "PNG")) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create thumbnail: " + thumbnailFile);
            written = false;
        }

        ymrv::ReelcastSequence sequence;
        sequence.thumbnailPath = W2U(File::ConcatPaths(relFolder, L"thumbnail.png"));
        sequence.name = W2U(copy.name);
        sequence.autoplay = static_cast<int64_t>(copy.index) == m_timelineAutoPlayStoryboard;
        sequence.captions = copy.captions;
        sequence.shots.push_back(std::move(shots[i]));
        manager.addSequence(sequence);
    }
    if (!manager.sequences().empty()) {
        manager.writeToNode(info.getReelcastInfo());
    }
    return written;
}

} // namespace kvo
