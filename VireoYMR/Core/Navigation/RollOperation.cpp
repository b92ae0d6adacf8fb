/*
 * Rotates up, target and eye by one angle about the view axis, normally starting from the pose
 * that Begin saved. In continuous mode the angle is applied to the current pose on each update
 * instead, so an offset that is held keeps turning the camera.
 */
#include "VireoYMR/Core/Navigation/RollOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

namespace Vireo {

void RollOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    if (host) {
        m_startPose = *host->GetCamera();
    }
}

void RollOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    const ApplicationParameters& p = Settings();
    if (m_deviceMode) {
        m_angle = p.rollSpeed * m_deviceRotation.z;
    } else {
        // A drag of 250 pixels in a viewport 1000 wide gives a quarter of rollSpeed; a zero width
        // gives no roll.
        m_angle = p.viewportWidth != 0
                      ? p.rollSpeed * double(m_current.x - m_press.x) / double(p.viewportWidth)
                      : 0.0;
    }
    const CameraPose source = m_continuous ? camera : m_startPose;
    const Vector3 axis = source.View().Normalize();
    camera.up = Turn(source.up, axis, m_angle);
    // In these device modes only the up vector turns; eye and target keep the values they came
    // with.
    if (m_deviceMode && p.deviceNavigationMode != 0) {
        return;
    }
    const Vector3 c = source.pivot;
    camera.target = c + Turn(source.target - c, axis, m_angle);
    camera.eye = c + Turn(source.eye - c, axis, m_angle);
}

double RollOperation::RollFraction() const
{
    if (m_angle <= -2.0 * kPi) {
        return 0.0;
    }
    if (m_angle >= 2.0 * kPi) {
        return 1.0;
    }
    // A roll of -π gives (-π + 2π) / 4π = 0.25.
    return (m_angle + 2.0 * kPi) / (4.0 * kPi);
}

} // namespace Vireo
