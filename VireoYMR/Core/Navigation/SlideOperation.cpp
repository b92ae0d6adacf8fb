/*
 * Turns the pointer's offset from the press into a displacement by multiplying it by dt, so the
 * distance covered depends on elapsed time and not on the number of updates.
 */
#include "VireoYMR/Core/Navigation/SlideOperation.h"

#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

namespace Vireo {

void SlideOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    if (host) {
        m_startPose = *host->GetCamera();
    }
}

void SlideOperation::Update(double dt, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    double ox = 0.0;
    double oy = 0.0;
    PressOffset(ox, oy);
    const double sideways = -(ox * dt);
    const double forward = oy * dt;
    const Vector3 n = camera.View().Normalize();
    const Vector3 side = camera.up.Cross(n).Normalize();
    const Vector3 move = (side * sideways + n * forward) * Settings().slideSpeed;
    camera.eye += move;
    camera.target += move;
    // The pivot travels along with the eye, so its position relative to the camera is unchanged
    // after a slide.
    camera.pivot += move;
}

} // namespace Vireo
