#pragma once
// One camera motion of the offscreen view: the camera as a function of the motion's fraction
// (0 at the start, 1 at the end), timed on the camera library's clock.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Playback/CameraAnimation.h"

#include <functional>

namespace ymr::host {

class CameraMotion : public Vireo::CameraAnimation
{
public:
    // Writes the camera at fraction u (0 to 1) into the pose, which starts as the camera the
    // motion began from.
    using Path = std::function<void(double u, Vireo::CameraPose& pose)>;

    CameraMotion(const Vireo::CameraPose& start, double duration, Path path);

    void PoseAt(double t, Vireo::CameraPose& pose) const override;

private:
    Vireo::CameraPose m_start;
    Path m_path;
};

} // namespace ymr::host
