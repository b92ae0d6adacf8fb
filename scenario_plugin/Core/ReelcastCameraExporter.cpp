/*
 * Samples camera shots into Reelcast records and writes shot thumbnails as PNG files.
 * convertSequence runs convertShot on each shot; that bounds the length with frameCount, plays the
 * shot on the playback renderer, reads its pose once per frame and passes each pose through
 * toPosition into the package's frame. A shot that cannot be held is refused with a reason text,
 * which convertSequence gathers into messages. The playback renderer is shared with the view, so a
 * shot's sampling has to end with StopAnimation before the next one plays.
 */
#include "scenario_plugin/Core/ReelcastCameraExporter.h"

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Playback/CameraAnimation.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/DynamicIcon2D.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Visualization/KvoRGXRenderer.h"
#include "YMR_Visualization/KvoVireoManager.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace kvo {

ReelcastCameraExporter::ReelcastCameraExporter(KvoVireoManager* manager, const SRSCoordSysPtr& coordSys,
                                               const ymr::Vec<3, double>& origin)
    : m_manager(manager),
      m_transform(coordSys ? GlobeTransforms::CreateTransformFromGeocentric(coordSys) : nullptr),
      m_origin(origin)
{
}

bool ReelcastCameraExporter::exportShotThumbnail(const Vireo::Sequence& sequence, const std::wstring& file,
                                                 uint64_t shotIndex, int width, int height) const
{
    Vireo::Shot* shot = sequence.GetShot(std::size_t(shotIndex));
    Vireo::Renderer* display = m_manager ? m_manager->displayRenderer() : nullptr;
    const auto* textures = dynamic_cast<const KvoRGXRenderer*>(display);
    // A dynamic_cast of a null pointer gives null, so testing textures also covers a missing
    // manager or display renderer.
    if (!shot || !textures) {
        return false;
    }
    Vireo::Icon2D* icon = display->CreateThumbnail(width, height, &shot->pose);
    if (!icon) {
        return false;
    }
    const auto* dynamic = dynamic_cast<const Vireo::DynamicIcon2D*>(icon);
    const QImage image = dynamic ? textures->LookupDynamicTexture(dynamic->GetTextureId()) : QImage();
    // The icon goes back only after its texture has been looked up by id, and before the save, so
    // it is released whether or not an image was found or written.
    display->ReleaseIcon(&icon);
    return !image.isNull() && image.save(QString::fromStdWString(file), "PNG");
}

bool ReelcastCameraExporter::convertShot(const Vireo::Sequence& sequence, float frameRate, uint64_t shotIndex,
                                         ymrv::ReelcastShot& out, std::wstring* refusal) const
{
    Vireo::Shot* shot = sequence.GetShot(std::size_t(shotIndex));
    Vireo::CameraController* playback = m_manager ? m_manager->playbackRenderer() : nullptr;
    // The negated comparison also turns away a NaN rate. These failures leave refusal empty, which
    // convertSequence takes as a shot to skip without a message.
    if (!shot || !playback || !(frameRate > 0)) {
        return false;
    }
    uint64_t frames = 0;
    // Counted before Play, so a shot of unusable length never starts on the view.
    if (!frameCount(frameRate, shot->duration, frames)) {
        if (refusal) {
            *refusal = durationProblem(frameRate, shot->duration);
        }
        return false;
    }
    shot->Play(playback);
    const Vireo::CameraAnimation* animation = playback->GetCurrentAnimation();
    if (!animation) {
        return false;
    }
    // Filled locally and moved to out only at the end, since a camera may fail midway and out must
    // then stay as it was.
    ymrv::ReelcastShot record;
    record.frameDuration = 1.0f / frameRate;
    record.name = std::to_string(shotIndex) + " - " + W2U(shot->name);
    // Each frame advances the motion by one frame time, summed in single precision as the viewers'
    // clocks do; the motion starts from the shot's pose.
    Vireo::CameraPose pose = shot->pose;
    float t = 0.0f;
    record.cameraPositions.reserve(size_t(frames));
    for (uint64_t i = 0; i < frames; ++i) {
        // The time advances before the pose is read, so the first position lies one frame after
        // the start: 2 s at 10 frames per second give 20 positions, at about 0.1 s to 2.0 s, and
        // none at 0.
        t += record.frameDuration;
        animation->PoseAt(double(t), pose);
        const Vireo::Vector3 up = pose.up;
        const double eye[3] = {pose.eye.x, pose.eye.y, pose.eye.z};
        const double lookAt[3] = {pose.target.x, pose.target.y, pose.target.z};
        const double upDir[3] = {up.x, up.y, up.z};
        record.cameraPositions.push_back(toPosition(eye, lookAt, upDir, m_transform.get(), m_origin));
        // Tested after the narrowing to single precision, where a coordinate such as 1e39 that is
        // finite as a double has become infinite.
        if (!isFinite(record.cameraPositions.back())) {
            playback->StopAnimation();
            if (refusal) {
                *refusal = L"its camera at " + QString::number(double(t)).toStdWString() +
                           L" s is no finite position in the package's frame";
            }
            return false;
        }
    }
    playback->StopAnimation();
    out = std::move(record);
    return true;
}

bool ReelcastCameraExporter::frameCount(double frameRate, double duration, uint64_t& frames)
{
    frames = 0;
    if (!std::isfinite(frameRate) || !(frameRate > 0) || !std::isfinite(duration)) {
        return false;
    }
    // A negative duration counts as 0 frames and succeeds. At 10 frames per second 2.55 s give 25
    // frames, 3600 s give exactly 36000 and pass, and 3601 s give 36010 and fail. The limit is
    // tested before the cast, because converting a double too large for uint64_t is undefined; a
    // product that overflows to infinity fails here too.
    const double count = std::floor(frameRate * std::max(duration, 0.0));
    if (!(count <= double(MaxFrames))) {
        return false;
    }
    frames = uint64_t(count);
    return true;
}

std::wstring ReelcastCameraExporter::durationProblem(double frameRate, double duration)
{
    if (!std::isfinite(duration)) {
        return std::isnan(duration) ? L"its duration is not a number" : L"its duration is infinite";
    }
    return L"its duration of " + QString::number(duration).toStdWString() + L" s is longer than " +
           QString::number(double(MaxFrames) / frameRate).toStdWString() + L" s";
}

std::vector<std::wstring> ReelcastCameraExporter::convertSequence(const Vireo::Sequence& sequence,
                                                                  const std::wstring& thumbnailPath,
                                                                  const std::wstring& name, float frameRate,
                                                                  ymrv::ReelcastSequence& record) const
{
    std::vector<std::wstring> refused;
    record.thumbnailPath = W2U(thumbnailPath);
    record.name = W2U(name);
    for (std::size_t i = 0; i < sequence.GetShotCount(); ++i) {
        ymrv::ReelcastShot shot;
        std::wstring refusal;
        if (convertShot(sequence, frameRate, i, shot, &refusal)) {
            // Shots are appended to whatever the record already holds. When shot 1 of three is
            // refused, the record gets shots 0 and 2, whose names still begin with their index in
            // the sequence.
            record.shots.push_back(std::move(shot));
        } else if (!refusal.empty()) {
            // GetShot(i) can be dereferenced here: a refusal is set only after convertShot has
            // found the shot.
            refused.push_back(L"The shot " + std::to_wstring(i) + L" '" + sequence.GetShot(i)->name +
                              L"' of the camera sequence '" + name + L"' cannot be exported: " + refusal +
                              L".");
        }
    }
    return refused;
}

bool ReelcastCameraExporter::isFinite(const ymrv::CameraPosition& p)
{
    for (const ymrv::Vec3f* v : {&p.eye, &p.up, &p.lookAt}) {
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite((*v)[i])) {
                return false;
            }
        }
    }
    return true;
}

ymrv::CameraPosition ReelcastCameraExporter::toPosition(const double eyeIn[3], const double lookAtIn[3],
                                                        const double upIn[3], const ITransform* transform,
                                                        const ymr::Vec<3, double>& origin)
{
    double eye[3] = {eyeIn[0], eyeIn[1], eyeIn[2]};
    double lookAt[3] = {lookAtIn[0], lookAtIn[1], lookAtIn[2]};
    double up[3] = {upIn[0], upIn[1], upIn[2]};
    if (transform) {
        // Transform works in place, so the tip of the up vector has to be computed before eye is
        // overwritten. A direction put through as a point would pick up the shift between the
        // systems: for a plain shift by (5, 5, 5), eye (10, 0, 0) and up (0, 0, 1) become (15, 5,
        // 5) and tip (15, 5, 6), whose difference is again (0, 0, 1). The result is not
        // normalised.
        double upPoint[3] = {eye[0] + up[0], eye[1] + up[1], eye[2] + up[2]};
        transform->Transform(eye);
        transform->Transform(lookAt);
        transform->Transform(upPoint);
        for (int i = 0; i < 3; ++i) {
            up[i] = upPoint[i] - eye[i];
        }
    }
    ymrv::CameraPosition p;
    // The origin is subtracted in double precision, before the narrowing. Near 5000000 a float
    // moves in steps of 0.5, so 5000000.3 narrowed first would end up 0.5 from an origin of
    // 5000000 instead of 0.3. Up is a direction and takes no origin.
    p.eye = ymrv::vec3f(float(eye[0] - origin[0]), float(eye[1] - origin[1]), float(eye[2] - origin[2]));
    p.up = ymrv::vec3f(float(up[0]), float(up[1]), float(up[2]));
    p.lookAt =
        ymrv::vec3f(float(lookAt[0] - origin[0]), float(lookAt[1] - origin[1]), float(lookAt[2] - origin[2]));
    return p;
}

} // namespace kvo
