/*
 * Recomputes the eye from the pose saved at Begin on each update that moves the camera, so steps
 * do not accumulate. The pointer's travel becomes a signed step count and then a power of
 * zoomBase, which selects one of four paths: zooming out, zooming in with a parallel camera,
 * zooming in with a perspective one, or pushing on past the nearest limit. The paths that move the
 * eye meet again at the end, where the result is checked and the extents are scaled; the early
 * returns leave the camera as it was passed in.
 */
#include "VireoYMR/Core/Navigation/ZoomOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

#include <cmath>

namespace Vireo {

void ZoomOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    m_zoomProgress = 0.0;
    if (!host) {
        return;
    }
    m_startPose = *host->GetCamera();
    const Vector3 f = m_startPose.View();
    const Vector3 n = f.Normalized();
    m_targetOffset = f.Length() - n.Dot(m_startPose.pivot - m_startPose.eye);
    // Flushes rounding noise to zero, so a target that is level with the pivot counts as having no
    // offset.
    if (std::fabs(m_targetOffset) < 1e-5) {
        m_targetOffset = 0.0;
    }
}

// The eye at factor times its start distance from the pivot; the target on the view line at the
// pivot's depth (plus the scaled target offset for a parallel camera).
void ZoomOperation::MoveEye(CameraPose& camera, double factor, bool withTargetOffset) const
{
    const Vector3& e = m_startPose.eye;
    const Vector3& d = m_startPose.pivot;
    const Vector3 n = m_startPose.View().Normalize();
    // Factor 1 gives the start eye, and 0.5 halves its distance to the pivot.
    const Vector3 p = d - (d - e) * factor;
    camera.eye = p;
    camera.target = p + n * (d - p).Dot(n);
    if (withTargetOffset) {
        camera.target += n * (factor * m_targetOffset);
    }
}

void ZoomOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    const ApplicationParameters& p = Settings();
    const Vector3& e = m_startPose.eye;
    const Vector3& d = m_startPose.pivot;
    const Vector3 n = m_startPose.View().Normalize();
    int steps = (m_press.x - m_current.x) + (m_current.y - m_press.y);
    if (p.invertZoom) {
        steps = -steps;
    }
    const Vector3 entryEye = camera.eye;
    const Vector3 entryTarget = camera.target;
    const double factor = std::pow(p.zoomBase, double(steps));
    // Written as a negation so that NaN is rejected along with overflow.
    if (!(factor < kMaxDouble)) {
        return;
    }
    // Maps the factor linearly to progress: with zoomMinFactor 0.2, a factor of 0.6 gives k = 0.5
    // and progress 0.5.
    const auto progressIn = [&p](double f) {
        double k = 0.0;
        if (f >= 1.0) {
            k = 1.0;
        } else if (f > p.zoomMinFactor) {
            k = (f - p.zoomMinFactor) / (1.0 - p.zoomMinFactor);
        }
        return 1.0 - k;
    };

    if (steps > 0) {
        if (steps < p.zoomOutDeadZone) {
            m_zoomProgress = 0.0;
            return;
        }
        // Taking the dead zone off the exponent makes the motion begin at the start eye when the
        // zone is left, instead of jumping.
        const double g = std::pow(p.zoomBase, double(steps - p.zoomOutDeadZone));
        Vector3 eye = d - (d - e) * g;
        const Vector3 m = (d - eye).Normalize();
        // This is the travel away from the start eye, so zoomMaxDistance limits that travel and
        // not the distance to the pivot. A travel of 25 with a limit of 100 reports -0.25.
        const double moved = (eye - e).Dot(-m);
        if (moved > p.zoomMaxDistance) {
            eye = e - m * p.zoomMaxDistance;
            m_zoomProgress = p.zoomMaxDistance > 0.0 ? -1.0 : 0.0;
        } else {
            m_zoomProgress = p.zoomMaxDistance > 0.0 ? -(moved / p.zoomMaxDistance) : 0.0;
        }
        camera.eye = eye;
        camera.target = eye + n * (d - eye).Dot(n);
        if (camera.IsParallel()) {
            camera.target += n * (g * m_targetOffset);
        }
    } else if (camera.IsParallel()) {
        if ((camera.target - camera.eye).Length() < p.zoomMinFactor || factor < p.zoomMinFactor) {
            m_zoomProgress = 1.0;
            return;
        }
        MoveEye(camera, factor, true);
        m_zoomProgress = progressIn(factor);
    } else if (factor >= p.zoomMinFactor) {
        MoveEye(camera, factor, false);
        m_zoomProgress = progressIn(factor);
    } else {
        // The travel at which the factor reaches zoomMinFactor: base 1.01 and minimum 0.1 give
        // about 231.4 pixels. At 300 pixels the excess is 68.6, and with zoomPushPixels 50 the
        // push counts 18 whole pixels.
        const double limitPixels = std::fabs(std::log(p.zoomMinFactor) / std::log(p.zoomBase));
        const double excess = std::fabs(double(steps)) - limitPixels;
        if (!(p.zoomPushThrough && excess > p.zoomPushPixels)) {
            m_zoomProgress = 1.0;
            return;
        }
        const double pushPixels = std::trunc(excess - p.zoomPushPixels);
        const double push = p.viewportHeight != 0 ? pushPixels / double(p.viewportHeight) : 0.0;
        const Vector3 limit = d - (d - e) * p.zoomMinFactor;
        camera.eye = limit + (d - e) * (push * p.zoomPushFactor);
        // The target is set ahead along the start view direction and not at the pivot, so the view
        // does not flip once the eye has passed the pivot.
        camera.target = camera.eye + n * p.zoomMinFactor;
        m_zoomProgress = 1.0 + push;
    }

    const double distance = (camera.target - camera.eye).Length();
    // A collapsed, infinite or NaN view distance puts back the eye and target from entry, before
    // the ratio below uses them.
    if (!(distance > kEpsilon) || !(distance < kMaxDouble)) {
        camera.eye = entryEye;
        camera.target = entryTarget;
    }
    // A start pose without view distance has no ratio to follow: its extents stay.
    const double startDistance = m_startPose.View().Length();
    const double r = startDistance > 0.0 ? (camera.target - camera.eye).Length() / startDistance : 1.0;
    camera.viewWidth = r * m_startPose.viewWidth;
    camera.viewHeight = r * m_startPose.viewHeight;
}

} // namespace Vireo
