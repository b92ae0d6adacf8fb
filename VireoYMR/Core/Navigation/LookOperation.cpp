/*
 * Rotates the view and up vectors about a fixed eye, one input step per update. Begin seeds the
 * running pose from the host's camera, levelled if the settings ask for it; Update turns that
 * pose, or the caller's camera when continuous, and stores the result for the next step. Pitch is
 * applied before yaw.
 */
#include "VireoYMR/Core/Navigation/LookOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

#include <cmath>

namespace Vireo {

void LookOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    if (host) {
        m_startPose = *host->GetCamera();
    }
    if (IsLevelling()) {
        LevelPose(m_startPose);
    }
    m_pose = m_startPose;
}

bool LookOperation::IsLevelling() const
{
    const ApplicationParameters& p = Settings();
    return p.keepUpright && p.levelCamera;
}

void LookOperation::LevelPose(CameraPose& pose) const
{
    const Vector3 w = WorldUp().Normalize();
    const Vector3 u = pose.up.Normalized();
    const Vector3 d = pose.View().Normalize();
    const double a = u.Dot(w);
    const double b = d.Dot(w);
    // View and up both lie in the horizontal plane, as after a quarter roll. The old up then gives
    // no side to choose, and the world up is already perpendicular to the view.
    if (std::fabs(a) < kEpsilon && std::fabs(b) < kEpsilon) {
        pose.up = w;
    } else if (1.0 - std::fabs(a) > kEpsilon && 1.0 - std::fabs(b) > kEpsilon) {
        // This equals w - d * b, so it is shorter than unit length unless the view is horizontal;
        // Update normalises it after the pitch.
        Vector3 up = d.Cross(w).Cross(d);
        pose.up = a < 0.0 ? -up : up;
    } else {
        pose.up = u;
    }
}

void LookOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    const ApplicationParameters& p = Settings();
    double yaw = 0.0;
    double pitch = 0.0;
    if (m_deviceMode) {
        pitch = m_deviceRotation.x - m_prevDeviceRotation.x;
        yaw = m_deviceRotation.y - m_prevDeviceRotation.y;
    } else {
        StepDelta(yaw, pitch);
    }
    const double s = p.lookSpeed;
    if (p.invertLook) {
        pitch = -pitch;
    }
    const CameraPose& source = m_continuous ? camera : m_pose;
    Vector3 v = source.View();
    Vector3 u = source.up;
    const Vector3 r = v.Cross(u).Normalize();
    v = Turn(v, r, s * pitch);
    u = Turn(u, r, s * pitch).Normalize();

    // Repeats the test in IsLevelling; the two must agree, or a pose levelled at Begin would yaw
    // about its own up.
    const bool levelling = p.keepUpright && p.levelCamera;
    const Vector3 worldUp = WorldUp().Normalize();
    double t = s * yaw;
    // Upside down past the tilt limit: reversing the yaw keeps it in the pointer's direction.
    if (levelling && u.Dot(worldUp) < std::cos((p.lookTiltLimit + 90.0) * kDegToRad)) {
        t = -t;
    }
    // Yawing about the world up adds no roll; yawing about the camera's own up leaves u unchanged
    // by the second turn.
    const Vector3 axis = levelling ? worldUp : u;
    v = Turn(v, axis, t);
    u = Turn(u, axis, t);
    camera.target = camera.eye + v;
    camera.up = u;
    m_pose = camera;
}

} // namespace Vireo
