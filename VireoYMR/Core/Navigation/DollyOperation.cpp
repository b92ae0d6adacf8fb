/*
 * Turns pointer or device input into a signed amount and shifts eye and target by it along the
 * view, which keeps their distance.
 */
#include "VireoYMR/Core/Navigation/DollyOperation.h"

#include "VireoYMR/Core/Navigation/ApplicationParameters.h"

#include <cmath>

namespace Vireo {

double DollyOperation::DollyAmount() const
{
    if (m_deviceMode) {
        return -0.5 * (m_deviceTranslation.z - m_prevDeviceTranslation.z);
    }
    double dx = 0.0;
    double dy = 0.0;
    StepDelta(dx, dy);
    return std::fabs(dx) > std::fabs(dy) ? dx : dy;
}

void DollyOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    const ApplicationParameters& p = Settings();
    double a = DollyAmount();
    const Vector3 f = camera.View();
    const Vector3 n = f.Normalized();
    if (m_deviceMode) {
        const double length = f.Length();
        // The pivot's depth as a share of the view length: depth 5 of 10 gives 0.5. There is no
        // upper bound, and the negated test also turns NaN into 0.2.
        double k = length > 0.0 ? std::fabs((camera.pivot - camera.eye).Dot(n)) / length : 0.0;
        if (!(k >= 0.2)) {
            k = 0.2;
        }
        a *= k;
    }
    const Vector3 m = n * (p.navigationSpeed * a * p.dollySpeed);
    camera.eye += m;
    camera.target += m;
}

} // namespace Vireo
