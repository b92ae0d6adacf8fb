/*
 * Shifts eye and target by one vector in the view plane, built from a step given as a fraction of
 * the visible extent. Because the vector is perpendicular to the view direction, the pivot's depth
 * stays the same while the pivot itself is left in place.
 */
#include "VireoYMR/Core/Navigation/PanOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Math/PanHook.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

#include <cmath>

namespace Vireo {

void PanOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    const ApplicationParameters& p = Settings();
    double panX = 0.0;
    double panY = 0.0;
    if (m_deviceMode) {
        panX = 0.5 * (m_deviceTranslation.x - m_prevDeviceTranslation.x);
        panY = -0.5 * (m_deviceTranslation.y - m_prevDeviceTranslation.y);
    } else {
        StepDelta(panX, panY);
    }
    // The hook receives the addresses of both steps, so it can change them before they are scaled
    // to world units.
    CallPanHook(m_host->GetCamera(), p.viewportWidth, p.viewportHeight, &panX, &panY);

    const Vector3 f = camera.View();
    const Vector3 right = camera.up.Cross(f).Normalize();
    const Vector3 screenUp = f.Cross(camera.up.Cross(f)).Normalize();
    const Vector3 n = f.Normalized();
    const double depth = (camera.pivot - camera.eye).Dot(n);
    double w = camera.viewWidth;
    double h = camera.viewHeight;
    // Perspective extents grow with depth: 45 degrees to the left and right at depth 10 show a
    // width of 20, so panX 0.1 moves 2 units at panSpeed 1.
    if (!camera.IsParallel()) {
        w = (std::tan(camera.fovRight * kDegToRad) + std::tan(camera.fovLeft * kDegToRad)) * depth;
        h = (std::tan(camera.fovBottom * kDegToRad) + std::tan(camera.fovTop * kDegToRad)) * depth;
    }
    const Vector3 move = (right * (std::fabs(w) * panX) + screenUp * (std::fabs(h) * panY)) * p.panSpeed;
    camera.target += move;
    camera.eye += move;
}

} // namespace Vireo
