/*
 * Swings the camera around its pivot, either as a turntable about a fixed axis or freely about the
 * camera's own axes. Begin saves the start pose and builds the table of snap directions; Update
 * picks the mode from keepUpright at each call. Both modes ask SnapOffsets how far the running
 * pose is from the nearest snap direction, and SnapStep turns that and the input into an angle.
 * The result is stored in m_pose, which the next update measures from, so updates depend on their
 * order.
 */
#include "VireoYMR/Core/Navigation/OrbitOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

#include <algorithm>
#include <cmath>

namespace Vireo {

namespace {
// Exact comparison is enough here: the same table entry passes through the same arithmetic and
// gives identical components.
bool differs(const Vector3& a, const Vector3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}
// A factor of 0 or less would divide by zero; it means no speed change.
double usableFactor(double f)
{
    return f > 0.0 ? f : 1.0;
}
} // namespace

void OrbitOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    m_yawAccumulated = m_pitchAccumulated = m_yawAngle = m_pitchAngle = 0.0;
    m_yawSnapped = m_pitchSnapped = false;
    m_lastSnapDirection = Vector3();
    if (!host) {
        return;
    }
    const ApplicationParameters& p = Settings();
    m_startPose = *host->GetCamera();
    m_snapping = p.orbitSnap;
    const Vector3 w = p.orbitUseOwnAxes ? p.orbitUp : WorldUp();
    if (p.keepUpright && p.levelCamera) {
        const Vector3 n = w.Normalized();
        m_startPose.up.Normalize();
        const Vector3 u = m_startPose.up;
        const Vector3 d = m_startPose.View().Normalize();
        const double a = u.Dot(n);
        const double b = d.Dot(n);
        // Levelling is skipped when the up or view vector is along the axis or at right angles to
        // it; the start up is then merely normalised.
        if (kEpsilon < std::fabs(a) && 1.0 - std::fabs(a) > kEpsilon && kEpsilon < std::fabs(b) &&
            1.0 - std::fabs(b) > kEpsilon) {
            const Vector3 up = d.Cross(n).Cross(d);
            m_startPose.up = a < 0.0 ? -up : up;
        }
    }
    m_pose = m_startPose;

    // Frame coordinates of the six faces, twelve edges and eight corners of a cube.
    int c[kSnapDirectionCount][3] = {};
    // The faces must come first, because a faces-only search scans just the start of the table.
    // The loops fill 6 + 12 + 8 = 26 entries.
    int i = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (int s = -1; s <= 1; s += 2) {
            c[i][axis] = s;
            ++i;
        }
    }
    const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& pair : pairs) {
        for (int s = -1; s <= 1; s += 2) {
            for (int t = -1; t <= 1; t += 2) {
                c[i][pair[0]] = s;
                c[i][pair[1]] = t;
                ++i;
            }
        }
    }
    for (int s0 = -1; s0 <= 1; s0 += 2) {
        for (int s1 = -1; s1 <= 1; s1 += 2) {
            for (int s2 = -1; s2 <= 1; s2 += 2) {
                c[i][0] = s0;
                c[i][1] = s1;
                c[i][2] = s2;
                ++i;
            }
        }
    }
    Vector3 front;
    Vector3 up;
    WorldFrame(front, up);
    const Vector3 f = front.Normalized();
    const Vector3 v = up.Normalized();
    const Vector3 s = front.Cross(up).Normalize();
    for (int k = 0; k < kSnapDirectionCount; ++k) {
        // Edge and corner entries are longer than unit: (1, 1, 0) becomes f + v. Users of the
        // table normalise them.
        m_snapDirections[k] = f * c[k][0] + v * c[k][1] + s * c[k][2];
    }
}

// This frame orients the snap directions; the turning axes of the turntable come from the world or
// own axes instead.
void OrbitOperation::WorldFrame(Vector3& front, Vector3& up) const
{
    const ApplicationParameters& p = Settings();
    front = p.useFrameB ? p.frameBFront : p.frameFront;
    up = p.useFrameB ? p.frameBUp : p.frameUp;
}

Vector3 OrbitOperation::NearestSnapDirection(const Vector3& d, bool facesOnly) const
{
    const int count = facesOnly ? kFaceDirectionCount : kSnapDirectionCount;
    double best = -kMaxDouble;
    Vector3 result = m_snapDirections[0];
    for (int i = 0; i < count; ++i) {
        // Table entries point from the object toward the viewer, so they are negated to compare
        // with a view direction. The strict test below keeps the earlier entry on a tie, which
        // favours faces over edges and edges over corners.
        const double dot = (-m_snapDirections[i]).Normalize().Dot(d);
        if (dot > best) {
            best = dot;
            result = m_snapDirections[i];
        }
    }
    return result;
}

// Gives the angle in radians by which Turn about the reference brings a onto b, provided both are
// perpendicular to it. With a right-handed Turn, a = x, b = y and reference = z give pi / 2, and
// reference = -z gives -pi / 2. The reference is normalised in place, so the caller's vector
// changes.
double OrbitOperation::SignedAngle(const Vector3& a_, const Vector3& b_, Vector3& reference) const
{
    const Vector3 a = a_.Normalized();
    const Vector3 b = b_.Normalized();
    const double c = b.Dot(a);
    const Vector3 cross = a.Cross(b);
    // Parallel vectors have no usable cross product: the same direction gives 0, the opposite one
    // a half turn.
    if (cross.Length() < kEpsilon) {
        return c > 0.0 ? 0.0 : kPi;
    }
    const Vector3 k = cross.Normalized();
    reference.Normalize();
    const Vector3 perpendicular = k.Dot(reference) > 0.0 ? k : -k;
    const Vector3 turned = Turn(b, perpendicular, 0.5 * kPi).Normalize();
    const double s = turned.Dot(a);
    // acos of a rounding result just beyond ±1 would be NaN.
    const double theta = std::acos(std::clamp(c, -1.0, 1.0)) * kRadToDeg;
    double result = 0.0;
    if (std::fabs(theta - 90.0) >= kEpsilon) {
        // The sign comes from b turned a quarter further. For b at 60 degrees c = 0.5 and s =
        // -0.87, for 120 degrees c = -0.5 and s = -0.87; both stay positive.
        const bool negative = (theta < 90.0 && s * c > 0.0) || (theta > 90.0 && s * c < 0.0);
        result = negative ? -theta : theta;
    } else {
        result = s > 0.0 ? -90.0 : 90.0;
    }
    return result * kDegToRad;
}

// Returns the angle for this update alone; turntable callers add it to their running angle. offset
// is the signed angle left to the snap direction, and input must have the same sign sense, since
// their product tells approach from retreat.
double OrbitOperation::SnapStep(int axis, double offset, double input)
{
    const ApplicationParameters& p = Settings();
    const bool yaw = axis == 0;
    const double zone = yaw ? p.snapZoneYaw : p.snapZonePitch;
    const double outer = usableFactor(yaw ? p.snapOuterFactorYaw : p.snapOuterFactorPitch);
    const double inner = usableFactor(yaw ? p.snapInnerFactorYaw : p.snapInnerFactorPitch);
    const double innerShare = yaw ? p.snapInnerShareYaw : p.snapInnerSharePitch;
    bool& snapped = yaw ? m_yawSnapped : m_pitchSnapped;
    double& accumulated = yaw ? m_yawAccumulated : m_pitchAccumulated;
    const double release = p.snapRelease;

    // While snapped, input is collected without turning. Once it passes the release threshold,
    // just the excess turns the camera: with a release of 0.05, a sum of 0.07 passes on 0.02, so
    // there is no jump.
    if (snapped) {
        accumulated += input;
        if (accumulated < -release) {
            snapped = false;
            return (accumulated + release) * p.rollSpeed / inner;
        }
        if (accumulated > release) {
            snapped = false;
            return (accumulated - release) * p.rollSpeed / inner;
        }
        return 0.0;
    }
    double r = p.rollSpeed * input;
    if (std::fabs(offset) <= zone) {
        // With a zone of 0.2 and a share of 0.25, offsets above 0.15 use the outer factor and
        // smaller ones the inner. A factor above 1 speeds up the approach and slows the retreat.
        const double factor = std::fabs(offset) > (1.0 - innerShare) * zone ? outer : inner;
        r = offset * input > 0.0 ? r * factor : r / factor;
    }
    // A step that would pass the snap direction is cut to land exactly on it. An offset of 0 gives
    // a product of 0, so a camera already there is not caught.
    if (r * offset > 0.0 && std::fabs(r) > std::fabs(offset)) {
        // Both sums restart, so a snap on one axis also sets back the other axis's progress toward
        // release.
        m_yawAccumulated = m_pitchAccumulated = 0.0;
        snapped = true;
        return offset;
    }
    return r;
}

void OrbitOperation::SnapOffsets(const Vector3& axis, double& yawOffset, double& pitchOffset)
{
    if (!m_snapping) {
        return;
    }
    // A copy is needed because SignedAngle normalises its reference in place.
    Vector3 u = axis;
    const Vector3 t = -NearestSnapDirection(m_pose.View().Normalize(), false).Normalize();
    if (Settings().keepUpright) {
        const Vector3 v = m_pose.View().Normalize();
        if (std::fabs(std::fabs(u.Dot(v)) - 1.0) < kEpsilon) {
            // Looking straight along the axis: turn the up vector onto a face direction instead.
            pitchOffset = 0.0;
            const Vector3 t2 = -NearestSnapDirection(m_pose.up, true).Normalize();
            yawOffset = SignedAngle(m_pose.up, t2, u);
        } else {
            // Yaw compares headings, so the parts along the axis are removed first. Pitch is then
            // measured after applying that yaw, about the yawed right vector, so that both offsets
            // in turn lead to t.
            const Vector3 vh = v - u * u.Dot(v);
            const Vector3 th = t - u * u.Dot(t);
            yawOffset = SignedAngle(vh, th, u);
            const Vector3 turned = Turn(v, u, yawOffset);
            Vector3 right = Turn(v.Cross(m_pose.up), u, yawOffset);
            pitchOffset = SignedAngle(turned, t, right);
        }
        if (differs(t, m_lastSnapDirection)) {
            // Moving between directions of equal height along the axis, such as a side face and
            // the upright edge next to it, keeps the pitch locked while the yaw runs on.
            if (std::fabs(u.Dot(t) - u.Dot(m_lastSnapDirection)) > kEpsilon) {
                m_pitchSnapped = false;
            }
            m_lastSnapDirection = t;
        }
        return;
    }
    const Vector3 v = m_pose.View();
    const Vector3 th = t - u * u.Dot(t);
    // No projection of v is needed here: the axis passed by UpdateFree is already perpendicular to
    // the view.
    yawOffset = SignedAngle(v, th, u);
    const Vector3 turned = Turn(v, u, yawOffset);
    Vector3 right = Turn(v.Cross(m_pose.up), u, yawOffset);
    pitchOffset = SignedAngle(turned, t, right);
    if (differs(t, m_lastSnapDirection)) {
        m_pitchSnapped = m_yawSnapped = false;
        m_lastSnapDirection = t;
    }
}

void OrbitOperation::StepInputs(double& sx, double& sy) const
{
    if (m_deviceMode) {
        sx = m_deviceRotation.y - m_prevDeviceRotation.y;
        sy = m_deviceRotation.x - m_prevDeviceRotation.x;
    } else {
        StepDelta(sx, sy);
    }
}

void OrbitOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    if (Settings().keepUpright) {
        UpdateTurntable(camera);
    } else {
        UpdateFree(camera);
    }
}

// Without snapping, the full press offset is applied to the start pose, so returning the pointer
// undoes the turn. With snapping, steps are summed into the stored angles and applied to the start
// pose; in continuous mode the single step is applied to the last result.
void OrbitOperation::UpdateTurntable(CameraPose& camera)
{
    const ApplicationParameters& p = Settings();
    double ox = 0.0;
    double oy = 0.0;
    PressOffset(ox, oy);
    double sx = 0.0;
    double sy = 0.0;
    StepInputs(sx, sy);

    Vector3 front = WorldFront();
    Vector3 up = WorldUp();
    if (p.orbitUseOwnAxes) {
        up = p.orbitUp;
        front = p.orbitFront;
    }
    const Vector3 side = front.Cross(up);
    const Vector3 axis = side.Cross(front).Normalize(); // the part of up perpendicular to front

    const CameraPose source = m_continuous ? m_pose : m_startPose;
    const Vector3 c = source.pivot;
    Vector3 e = (source.eye - c).Normalize();
    Vector3 g = (source.eye - source.target).Normalize();
    Vector3 right = (source.target - source.eye).Normalize().Cross(source.up);
    Vector3 u = source.up;
    // Distances are kept apart from the unit directions and restored at the end, so the turns
    // change neither the orbit radius nor the view length.
    const double dC = (source.eye - c).Length();
    const double dT = (source.eye - source.target).Length();

    double yawOffset = 0.0;
    double pitchOffset = 0.0;
    SnapOffsets(axis, yawOffset, pitchOffset);

    if (!p.orbitNoYaw) {
        // Upside down, or an up vector along the axis looking up: turn with the pointer anyway.
        const double a = axis.Dot(m_startPose.up);
        // Judged on the start pose, so the yaw sense does not switch when the camera passes over
        // the top mid-gesture. Both inputs are flipped before SnapStep sees them.
        if (a < -kEpsilon || (std::fabs(a) < kEpsilon && axis.Dot(m_startPose.View().Normalize()) > 0.0)) {
            ox = -ox;
            sx = -sx;
        }
        double angle = ox * p.rollSpeed;
        if (m_continuous) {
            angle = sx * p.rollSpeed;
        } else if (m_snapping) {
            angle = SnapStep(0, yawOffset, sx) + m_yawAngle;
        }
        m_yawAngle = angle;
        e = Turn(e, axis, angle);
        g = Turn(g, axis, angle);
        right = Turn(right, axis, angle);
        u = Turn(u, axis, angle);
    }
    if (!p.orbitNoPitch) {
        // The pitch axis is the already yawed right vector without its part along the turntable
        // axis, so even a rolled camera tilts about a line perpendicular to that axis.
        const Vector3 h = (side * side.Dot(right) + front * front.Dot(right)).Normalize();
        double angle = oy * p.rollSpeed;
        if (m_continuous) {
            angle = sy * p.rollSpeed;
        } else if (m_snapping) {
            angle = SnapStep(1, pitchOffset, sy) + m_pitchAngle;
        }
        m_pitchAngle = angle;
        e = Turn(e, h, angle).Normalize();
        g = Turn(g, h, angle).Normalize();
        u = Turn(u, h, angle).Normalize();
    }
    camera.eye = c + e * dC;
    // g points from the target back to the eye, hence the minus.
    camera.target = camera.eye - g * dT;
    camera.up = u;
    m_pose = camera;
}

// Works in steps from the last result, whether or not the operation is continuous.
void OrbitOperation::UpdateFree(CameraPose& camera)
{
    const ApplicationParameters& p = Settings();
    double sx = 0.0;
    double sy = 0.0;
    StepInputs(sx, sy);
    Vector3 c = m_pose.pivot - m_pose.eye;
    Vector3 v = m_pose.View();
    const Vector3 right = v.Cross(m_pose.up);
    // Made perpendicular to the view, since the stored up may lean; the yaw below turns about it
    // and so leaves it as it is.
    Vector3 screenUp = right.Cross(v).Normalize();
    const double dC = c.Length();
    const double dV = v.Length();

    double yawOffset = 0.0;
    double pitchOffset = 0.0;
    SnapOffsets(screenUp, yawOffset, pitchOffset);
    if (!p.orbitNoYaw) {
        const double angle = m_snapping ? SnapStep(0, yawOffset, sx) : sx * p.rollSpeed;
        c = Turn(c, screenUp, angle);
        v = Turn(v, screenUp, angle);
    }
    if (!p.orbitNoPitch) {
        const double angle = m_snapping ? SnapStep(1, pitchOffset, sy) : sy * p.rollSpeed;
        // The right vector from before the yaw serves here. View and up turn by the same rotation,
        // so they stay perpendicular.
        const Vector3 axis = right.Normalized();
        c = Turn(c, axis, angle);
        v = Turn(v, axis, angle);
        screenUp = Turn(screenUp, axis, angle);
    }
    camera.eye = camera.pivot - c.Normalized() * dC;
    camera.target = camera.eye + v.Normalized() * dV;
    camera.up = screenUp.Normalized();
    m_pose = camera;
}

} // namespace Vireo
