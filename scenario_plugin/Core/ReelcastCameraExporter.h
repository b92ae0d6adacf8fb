#pragma once
// Camera sequences of the camera library as Reelcast records: a shot's thumbnail drawn by the
// view's display renderer, and a shot's camera sampled frame by frame while it plays on the
// view's playback renderer. Points are taken from geocentric coordinates into the scenario's
// system and made relative to its origin. GUI thread only (it plays shots on the view).

#include "YMR_Core/BBox.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_ViewerCore/Reelcast.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vireo {
class Sequence;
struct Vector3;
} // namespace Vireo

namespace kvo {

class KvoVireoManager;

class ReelcastCameraExporter
{
public:
    // The most positions one shot or storyboard gives: an hour at ten frames a second. A duration
    // that members of a group share can be any number; beyond this the positions and the package
    // text would fill the memory, and the viewers play no tour of that length.
    static constexpr uint64_t MaxFrames = 36000;

    // The frames of duration seconds at frameRate frames per second, truncated (none for a
    // negative duration); false (frames 0) when the duration or the rate is not a finite number or
    // the count is above MaxFrames.
    static bool frameCount(double frameRate, double duration, uint64_t& frames);
    // Why frameCount refuses the duration, for messages ("its duration of 1e+300 s is longer than
    // 3600 s"); frameRate above 0.
    static std::wstring durationProblem(double frameRate, double duration);

    // manager may be null (every export then fails); coordSys may be null (points stay as they
    // are, less the origin).
    ReelcastCameraExporter(KvoVireoManager* manager, const SRSCoordSysPtr& coordSys,
                           const ymr::Vec<3, double>& origin);

    // The thumbnail of the sequence's shot, width by height, written as a PNG file. False when
    // there is no such shot, no display renderer that gives its textures, or no image or file.
    bool exportShotThumbnail(const Vireo::Sequence& sequence, const std::wstring& file, uint64_t shotIndex,
                             int width, int height) const;
    // The shot's camera at frameRate frames per second for the shot's duration: named by its
    // index, " - " and its name. False, shot unchanged, when the shot, the playback renderer or
    // its camera motion is missing; or when the package cannot hold the shot: frameCount refuses
    // its duration, or a camera is no finite position in the package's frame. Then refusal, when
    // given, gets why. Plays the shot on the playback renderer and stops it again.
    bool convertShot(const Vireo::Sequence& sequence, float frameRate, uint64_t shotIndex,
                     ymrv::ReelcastShot& shot, std::wstring* refusal = nullptr) const;
    // Thumbnail path and name, and every shot that converts, in order. Returns why shots that the
    // package cannot hold were refused (each naming the shot and the sequence).
    std::vector<std::wstring> convertSequence(const Vireo::Sequence& sequence,
                                              const std::wstring& thumbnailPath, const std::wstring& name,
                                              float frameRate, ymrv::ReelcastSequence& record) const;

    // Whether every coordinate of the position is a finite number: a camera far outside the
    // package's frame overflows its single precision, and the package would carry null.
    static bool isFinite(const ymrv::CameraPosition& position);

    // A camera (geocentric eye, look-at point and up direction) as a package position: eye and
    // look-at transformed as points, up as the difference of the transformed eye + up and eye.
    static ymrv::CameraPosition toPosition(const double eye[3], const double lookAt[3], const double up[3],
                                           const ITransform* transform, const ymr::Vec<3, double>& origin);

private:
    KvoVireoManager* m_manager;
    ITransformPtr m_transform;
    ymr::Vec<3, double> m_origin;
};

} // namespace kvo
