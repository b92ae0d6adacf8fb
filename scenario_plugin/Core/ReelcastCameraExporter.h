#pragma once
// Camera sequences of the camera library as Reelcast records: a shot's thumbnail drawn by the
// view's display renderer, and a shot's camera sampled frame by frame while it plays on the
// view's playback renderer. Points are taken from geocentric coordinates into the scenario's
// system and made relative to its origin. GUI thread only (it plays shots on the view).

#include "YMR_Core/BBox.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_ViewerCore/Reelcast.h"

#include <string>

namespace Vireo {
class Sequence;
struct Vector3;
} // namespace Vireo

namespace kvo {

class KvoVireoManager;

class ReelcastCameraExporter
{
public:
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
    // its camera motion is missing. Plays the shot on the playback renderer and stops it again.
    bool convertShot(const Vireo::Sequence& sequence, float frameRate, uint64_t shotIndex,
                     ymrv::ReelcastShot& shot) const;
    // Thumbnail path and name, and every shot that converts, in order.
    void convertSequence(const Vireo::Sequence& sequence, const std::wstring& thumbnailPath,
                         const std::wstring& name, float frameRate, ymrv::ReelcastSequence& record) const;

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
