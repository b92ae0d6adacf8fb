/*
 * Turns vertical pointer motion into a descent from the start eye and holds the shown eye inside a
 * height band. Begin saves the start pose and fixes the band, so it must run first; Update then
 * adds one HeightStep to the descent, and ApplyHeight rebuilds the camera from the start pose. The
 * two edge flags carry over between updates and decide when a step is let through again.
 */
#include "VireoYMR/Core/Navigation/HeightOperation.h"

#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

namespace Vireo {

void HeightOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    m_offset = 0.0;
    if (!host) {
        return;
    }
    m_startPose = *host->GetCamera();
    // The start pose is already copied, so a change the host makes to its camera here does not
    // reach it.
    host->BeginHeightChange(host->GetCamera());
    const ApplicationParameters& p = Settings();
    const Vector3 u = GetUpVector();
    const double h0 = u.Dot(p.heightReference);
    m_maxHeight = h0 + p.heightRange;
    m_minHeight = h0 - p.heightRange;
    const double he = u.Dot(m_startPose.eye);
    if (he < m_minHeight) {
        m_minHeight = he;
    }
    if (he > m_maxHeight) {
        m_maxHeight = he;
    }
    m_atTop = m_atBottom = false;
}

void HeightOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    m_offset += HeightStep(m_current.y - m_last.y);
    ApplyHeight(camera);
}

double HeightOperation::HeightFraction()
{
    if (!m_host) {
        return 0.0;
    }
    const double h = GetUpVector().Dot(m_host->GetCamera()->eye);
    // The negated test also sends a NaN height to 0. Past both tests the band is wider than 0, so
    // the division is defined.
    if (!(h > m_minHeight)) {
        return 0.0;
    }
    if (h >= m_maxHeight) {
        return 1.0;
    }
    return (h - m_minHeight) / (m_maxHeight - m_minHeight);
}

double HeightOperation::HeightStep(int dy)
{
    // Squared pixels keep small motions fine and let large ones travel far.
    const long long squared = (long long)dy * dy;
    const int q = int(dy < 0 ? -squared : squared);
    double unused = 0.0;
    double s = 0.0;
    NormalizedDelta(0, q, unused, s);
    const double range = m_maxHeight - m_minHeight;
    // 20 pixels down in a viewport 800 high give 400 / 800 = 0.5; with a range of 100 and a speed
    // of 1 the step is 0.5.
    const double step = s * range * 0.01 * Settings().heightSpeed;

    const Vector3 u = GetUpVector();
    const Vector3 p1 = m_startPose.eye - u * (m_offset + step);
    const Vector3 p0 = m_startPose.eye - u * m_offset;
    double h = 0.0;
    // Motion back from an edge is tested with a height just inside the band, because the descent
    // may have overshot the edge and the real height would be refused.
    if (m_atTop && dy >= 1) {
        m_atTop = false;
        h = m_maxHeight - range * 0.001;
    } else if (m_atBottom && dy < 0) {
        m_atBottom = false;
        h = m_minHeight + range * 0.001;
    } else {
        h = u.Dot(p1);
    }
    const double h0 = u.Dot(p0);
    if (h >= m_minHeight) {
        // The step that first crosses an edge passes; one that both starts and ends beyond it is
        // refused.
        if (h > m_maxHeight && h0 > m_maxHeight) {
            m_atTop = true;
            return 0.0;
        }
    } else if (h0 < m_minHeight) {
        m_atBottom = true;
        return 0.0;
    }
    return step;
}

void HeightOperation::ApplyHeight(CameraPose& camera)
{
    const Vector3 u = GetUpVector();
    const Vector3 p = m_startPose.eye - u * m_offset;
    const double h = u.Dot(p);
    camera.eye = p;
    if (h < m_minHeight) {
        camera.eye = p + u * (m_minHeight - h);
    } else if (h > m_maxHeight) {
        camera.eye = p + u * (m_maxHeight - h);
    }
    camera.target = camera.eye + (m_startPose.target - m_startPose.eye);
}

} // namespace Vireo
