/*
 * Turns the reports of a 3D input device into camera motion on a running pose. Begin takes that
 * pose from the look child; each Update copies it to the output camera, lets the children and the
 * two step methods change it there, and stores the result for the next report. Both step methods
 * work on the difference between the current and the previous device values, and derive their axes
 * afresh from the camera they are given.
 */
#include "VireoYMR/Core/Navigation/Cam3DControllerOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/LookOperation.h"

#include <cmath>

namespace Vireo {

Cam3DControllerOperation::Cam3DControllerOperation()
{
    Operation* look = Operation::Create(Look);
    look->SetContinuous(true);
    // The order of adding must match the Child enum, since Update fetches the children by index.
    // Device mode is set last because it reaches just the children already present.
    AddOperation(look);
    AddOperation(Operation::Create(Pan));
    AddOperation(Operation::Create(Dolly));
    SetDeviceMode(true);
}

void Cam3DControllerOperation::Begin(int x, int y, NavigationHost* host)
{
    // The children must begin first: the running pose is read from the look child's start pose.
    CombinedOperation::Begin(x, y, host);
    ResetDeviceMotion();
    if (auto* look = dynamic_cast<LookOperation*>(GetOperation(LookChild))) {
        m_pose = look->StartPose();
    }
    m_startPose = m_pose;
}

void Cam3DControllerOperation::Update(double, CameraPose& camera)
{
    Operation* look = GetOperation(LookChild);
    Operation* pan = GetOperation(PanChild);
    Operation* dolly = GetOperation(DollyChild);
    if (!m_host || !look || !pan || !dolly) {
        return;
    }
    const ApplicationParameters& p = Settings();
    camera = m_pose;
    const Vector3 v = camera.View();
    // Keeps the part of up at right angles to the view, scaled by the squared view length; the
    // step methods normalise their own axes.
    camera.up = v.Cross(camera.up).Cross(v);
    switch (p.deviceNavigationMode) {
    case 1:
    case 2:
        // Look comes first, so the move step follows the direction already turned by this report.
        look->Update(0.0, camera);
        DeviceMoveStep(camera, p.deviceNavigationMode == 1);
        break;
    case 0:
    case 3:
        DeviceOrbitStep(0, camera);
        pan->Update(0.0, camera);
        if (!camera.IsParallel()) {
            dolly->Update(0.0, camera);
        } else {
            // Moving the eye does not change the image size of a parallel camera, so the view size
            // is scaled instead: distance 10 and change 1 give a factor of 1.1.
            const double d = camera.View().Length();
            const double change =
                (m_deviceTranslation.z - m_prevDeviceTranslation.z) * p.navigationSpeed * p.dollySpeed;
            const double s = d > 0.0 ? (d + change) / d : 1.0;
            camera.viewWidth *= s;
            camera.viewHeight *= s;
        }
        break;
    default:
        break;
    }
    m_pose = camera;
}

void Cam3DControllerOperation::DeviceMoveStep(CameraPose& camera, bool horizontal)
{
    const ApplicationParameters& p = Settings();
    const Vector3 v = camera.View();
    const double d = v.Length();
    const Vector3 n = v.Normalized();
    const Vector3 right = v.Cross(camera.up).Normalize();
    Vector3 up = v.Cross(camera.up).Cross(v).Normalize();
    Vector3 t = (m_deviceTranslation - m_prevDeviceTranslation) * (p.navigationSpeed * 1.25);

    double dist = 0.0;
    double reach = 0.0;
    if (p.deviceScaleMode == 1) {
        Vector3 o = camera.eye - p.deviceBox.center;
        dist = o.Length();
        if (dist > kEpsilon) {
            // Distance from the box centre to its surface towards the eye.
            const double h[3] = {p.deviceBox.halfExtents.x, p.deviceBox.halfExtents.y,
                                 p.deviceBox.halfExtents.z};
            const double c[3] = {o.x != 0.0 ? o.x : kEpsilon, o.y != 0.0 ? o.y : kEpsilon,
                                 o.z != 0.0 ? o.z : kEpsilon};
            // The smallest ratio belongs to the face that the line to the eye crosses first. Half
            // extents of 1 and an eye offset of (4, 0, 0) give m = 0.25 and reach = 1, so the
            // motion below is multiplied by 4.
            double m = std::fabs(h[0] / c[0]);
            for (int i = 1; i < 3; ++i) {
                m = Min(m, std::fabs(h[i] / c[i]));
            }
            reach = m * dist;
        }
    } else {
        dist = (camera.eye - p.devicePivot).Length();
        reach = p.deviceScaleDistance;
    }
    // Within reach the motion stays unscaled, so closeness does not slow it; a reach near zero
    // also skips the division.
    if (dist > kEpsilon && reach > kEpsilon && dist > reach) {
        t *= dist / reach;
    }

    Vector3 forward = n;
    if (horizontal) {
        const Vector3 w = WorldUp().Normalize();
        const Vector3 f = WorldFront().Normalize();
        const Vector3 s = f.Cross(w).Normalize();
        // Rebuilds the view direction from the two level axes, which drops its part along the
        // world up.
        const Vector3 h = s * s.Dot(n) + f * f.Dot(n);
        if (h.Length() < kEpsilon) {
            // Looking straight up or down: forward is where the top of the screen points.
            forward = w.Dot(n) >= 0.0 ? -up : up;
        } else if (w.Dot(up) >= 0.0) {
            forward = h;
        } else if (w.Dot(up) > std::cos((p.lookTiltLimit + 90.0) * kDegToRad)) {
            // Tipped past the vertical, but within lookTiltLimit: the level heading has swung
            // round, so negating it keeps the course. A limit of 10 degrees puts the bound at
            // cos(100 degrees), about -0.17.
            forward = -h;
        } else {
            forward = h;
            // Flips the local up alone, so that vertical motion points to the world's upper side;
            // camera.up stays as it is.
            up = -up;
        }
        forward.Normalize();
    }
    camera.eye += right * t.x + up * t.y + forward * t.z;
    camera.target = camera.eye + n * d;
}

void Cam3DControllerOperation::DeviceOrbitStep(int, CameraPose& camera)
{
    const ApplicationParameters& p = Settings();
    const Vector3 v = camera.View();
    const double d = v.Length();
    Vector3 n = v.Normalized();
    Vector3 right = v.Cross(camera.up).Normalize();
    Vector3 up = v.Cross(camera.up).Cross(v).Normalize();
    const Vector3 pivot = camera.pivot;
    Vector3 e = camera.eye - pivot;
    const Vector3 r = m_deviceRotation - m_prevDeviceRotation;
    const Vector3 w = right * r.x + up * r.y + n * r.z;
    if (p.keepUpright) {
        const Vector3 worldUp = WorldUp().Normalize();
        // Upright mode reduces the rotation to a yaw, its share about the world up, and a pitch.
        // The yaw must come first, because the pitch turns about the right axis that the yaw has
        // moved.
        const double turn = worldUp.Dot(w);
        n = Turn(n, worldUp, turn);
        right = Turn(right, worldUp, turn).Normalize();
        up = Turn(up, worldUp, turn);
        e = Turn(e, worldUp, turn);
        n = Turn(n, right, r.x);
        up = Turn(up, right, r.x);
        e = Turn(e, right, r.x);
    } else {
        // The rotation vector holds axis and angle in one: its direction is the axis, its length
        // the angle in radians.
        const Vector3 axis = w.Normalized();
        const double angle = w.Length();
        e = Turn(e, axis, angle);
        n = Turn(n, axis, angle);
        up = Turn(up, axis, angle);
    }
    camera.eye = pivot + e;
    camera.target = camera.eye + n * d;
    camera.up = up;
}

} // namespace Vireo
