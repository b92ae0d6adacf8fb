/*
 * Turns a playback time into a camera pose by giving the path function a fraction held within 0 to
 * 1.
 */
#include "host/Camera/CameraMotion.h"

namespace ymr::host {

CameraMotion::CameraMotion(const Vireo::CameraPose& start, double duration, Path path)
    : CameraAnimation(duration), m_start(start), m_path(std::move(path))
{
}

void CameraMotion::PoseAt(double t, Vireo::CameraPose& pose) const
{
    const double duration = GetDuration();
    // A duration of 0 or less counts as finished, which also avoids dividing by 0.
    double u = duration > 0.0 ? t / duration : 1.0;
    u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    pose = m_start;
    m_path(u, pose);
}

} // namespace ymr::host
