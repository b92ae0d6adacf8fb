/*
 * Flies the camera for as long as the pointer is held away from the press point: horizontal offset
 * turns, vertical offset moves, and two keys lift or lower. Update first settles the wrap offsets,
 * then converts the pointer offset into turn and speed, and finally moves the pose. The pointer
 * may run past the viewport by whole viewport sizes; the wrap offsets take these out, and the
 * direction tests and Update share them.
 */
#include "VireoYMR/Core/Navigation/FlyOperation.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"

#include <cmath>
#include <cstdlib>

namespace Vireo {

bool FlyOperation::s_alternateCursors = false;

namespace {

// Sinusoidal ease from 0 to 1; above 1 the speed keeps growing linearly.
double ease(double a)
{
    if (a >= 1.0) {
        return a;
    }
    if (a > 0.0) {
        // Meets the linear part at a = 1: a = 0.25 gives about 0.15, 0.5 gives 0.5 and 1 gives 1.
        return (std::sin((a - 0.5) * kPi) + 1.0) * 0.5;
    }
    return 0.0;
}

// Position modulo the viewport size, in (0, size]; unchanged for an empty viewport.
int wrapped(int v, int size)
{
    if (size <= 0) {
        return v;
    }
    // The remainder keeps the sign of v, hence the correction: for size 100, -5 becomes 95, and
    // both 0 and 100 become 100.
    int m = v % size;
    if (m < 1) {
        m += size;
    }
    return m;
}

} // namespace

void FlyOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    if (host) {
        // A host that is given must have a camera, as the pointer is dereferenced unchecked.
        m_startPose = *host->GetCamera();
    }
    m_wrapOffsetX = m_wrapOffsetY = 0;
    m_wrapping = true;
}

bool FlyOperation::IsAbove() const
{
    return m_current.y - m_wrapOffsetY < m_press.y - Settings().flyDeadZone;
}

bool FlyOperation::IsBelow() const
{
    return m_current.y - m_wrapOffsetY > m_press.y + Settings().flyDeadZone;
}

bool FlyOperation::IsRight() const
{
    return m_current.x - m_wrapOffsetX > m_press.x + Settings().flyDeadZone;
}

bool FlyOperation::IsLeft() const
{
    return m_current.x - m_wrapOffsetX < m_press.x - Settings().flyDeadZone;
}

bool FlyOperation::AlternateCursors() const
{
    return s_alternateCursors;
}

void FlyOperation::SetAlternateCursors(bool on)
{
    s_alternateCursors = on;
}

bool FlyOperation::InDeadZone() const
{
    const ApplicationParameters& p = Settings();
    // Tests the wrapped position, so the dead zone also repeats one or more viewport sizes away
    // from the press point.
    const int mx = wrapped(m_current.x, p.viewportWidth);
    const int my = wrapped(m_current.y, p.viewportHeight);
    return std::abs(mx - m_press.x) < p.flyDeadZone && std::abs(my - m_press.y) < p.flyDeadZone;
}

void FlyOperation::SetWrapping(bool on)
{
    const ApplicationParameters& p = Settings();
    const int w = p.viewportWidth;
    const int h = p.viewportHeight;
    if (!m_wrapping && on && w > 0 && h > 0) {
        const int dz = p.flyDeadZone;
        // Division truncates towards zero, so twice the dead zone is added outwards to carry a
        // pointer just short of a full turn over it. Width 1000, press 500, pointer 1490 and dead
        // zone 30 give ex = 1550 and an offset of 1000, which leaves the pointer 10 pixels left of
        // the press point.
        const int ex = (m_current.x - m_press.x) % w >= 0 ? m_current.x + 2 * dz : m_current.x - 2 * dz;
        const int ey = (m_current.y - m_press.y) % h >= 0 ? m_current.y + 2 * dz : m_current.y - 2 * dz;
        m_wrapOffsetX = w * ((ex - m_press.x) / w);
        m_wrapOffsetY = h * ((ey - m_press.y) / h);
    }
    m_wrapping = on;
}

void FlyOperation::WrapPointer(int& x, int& y, int& turnsX, int& turnsY) const
{
    const ApplicationParameters& p = Settings();
    const int w = p.viewportWidth;
    const int h = p.viewportHeight;
    turnsX = turnsY = 0;
    if (w > 0) {
        // The turns must be counted before x is overwritten. With press 500 and width 1000, x =
        // 1700 gives one turn and x = 700.
        turnsX = (x - m_press.x) / w;
        x = (x - m_press.x) % w + m_press.x;
    }
    if (h > 0) {
        turnsY = (y - m_press.y) / h;
        y = (y - m_press.y) % h + m_press.y;
    }
}

int FlyOperation::CursorShape() const
{
    if (InDeadZone()) {
        return Still;
    }
    // Stays Still at exactly flyDeadZone pixels: that is outside the dead zone, yet the direction
    // tests need more.
    int shape = Still;
    if (IsAbove()) {
        shape = IsRight() ? AboveRight : IsLeft() ? AboveLeft : Above;
    } else if (IsBelow()) {
        shape = IsRight() ? BelowRight : IsLeft() ? BelowLeft : Below;
    } else if (IsRight()) {
        shape = Right;
    } else if (IsLeft()) {
        shape = Left;
    }
    if (shape != Still && AlternateCursors()) {
        shape += 8;
    }
    return shape;
}

void FlyOperation::Update(double dt, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    ApplicationParameters& p = Settings();
    if (InDeadZone()) {
        SetWrapping(true);
    } else {
        // Clears the flag but keeps the offsets, so steering goes on relative to the same repeat
        // of the press point; the next entry into the dead zone computes them anew.
        m_wrapping = false;
    }
    double ox = 0.0;
    double oy = 0.0;
    NormalizedDelta(m_current.x - m_wrapOffsetX - m_press.x, m_current.y - m_wrapOffsetY - m_press.y, ox, oy);
    const double signX = -ox >= 0.0 ? 1.0 : -1.0;
    const double signY = -oy >= 0.0 ? 1.0 : -1.0;
    double zx = 0.0;
    double zy = 0.0;
    // The dead zone takes the same conversion as the pointer offset, so the two can be subtracted.
    NormalizedDelta(p.flyDeadZone, p.flyDeadZone, zx, zy);
    const double excessX = Max(std::fabs(ox) - zx, 0.0);
    const double excessY = Max(std::fabs(oy) - zy, 0.0);
    // Without a positive full-speed offset any motion beyond the dead zone is full speed.
    const double full = p.flyFullSpeedOffset;
    // With a full-speed offset of 0.25, an excess of 0.125 gives 0.5, and 0.5 gives 2, twice the
    // full rate.
    const double ax = full > 0.0 ? excessX / full : (excessX > 0.0 ? 1.0 : 0.0);
    const double ay = full > 0.0 ? excessY / full : (excessY > 0.0 ? 1.0 : 0.0);
    double turn = ease(ax) * dt;
    double speed = ease(ay) * dt;
    turn = turn > 0.0 ? turn * signX : 0.0;
    speed = speed > 0.0 ? speed * signY : 0.0;

    const Vector3 v = camera.View();
    const double d = v.Length();
    Vector3 n = v.Normalized();
    const Vector3 front = WorldFront().Normalize();
    const Vector3 worldUp = WorldUp().Normalize();
    const Vector3 side = front.Cross(worldUp);
    // The view direction without its part along the world up; it vanishes when looking straight up
    // or down, and camera.up then serves as heading.
    Vector3 heading = side * side.Dot(n) + front * front.Dot(n);
    if (heading.Length() > kEpsilon) {
        heading.Normalize();
    } else {
        heading = camera.up;
    }
    const double moveSpeed = p.navigationSpeed * p.SpeedFactor() * speed;

    Vector3 motion = p.useWorldUp ? heading : n;
    const double upDot = camera.up.Dot(worldUp);
    const double viewDot = n.Dot(worldUp);
    if (p.useWorldUp) {
        // Looking steeply down while upside down, or steeply up while upright: forward flips.
        const double c = std::cos(0.65);
        if ((upDot < -kEpsilon && viewDot < -c) || (upDot > kEpsilon && viewDot > c)) {
            motion = -motion;
        }
    }
    double angle = -(turn * p.flyTurnSpeed);
    // Upside down, or looking straight up, a turn about the world up would appear reversed on
    // screen, so its sign changes.
    if (p.useWorldUp && (upDot < -kEpsilon || (std::fabs(upDot) < kEpsilon && viewDot > kEpsilon))) {
        angle = -angle;
    }
    const Vector3 axis = p.useWorldUp ? worldUp : camera.up;
    Quaternion q = Quaternion::FromAxisAngle(axis, angle);
    q.Normalize();
    n = q.Rotate(n).Normalize();
    camera.up = q.Rotate(camera.up).Normalize();
    // The eye moves along the direction from before this step's turn, while the target takes the
    // turned one at the old distance.
    camera.eye += motion * moveSpeed;
    camera.target = camera.eye + n * d;

    const double k = (m_keyUp ? 1.0 : 0.0) - (m_keyDown ? 1.0 : 0.0);
    // The absolute speed keeps the up key lifting while flying backwards. At a standstill the step
    // is a fixed amount per call, not scaled by dt; both keys together cancel out.
    const double step = moveSpeed == 0.0 ? p.flyVerticalStep : std::fabs(moveSpeed);
    const Vector3 lift = (p.useWorldUp ? worldUp : camera.up).Normalized() * (step * k);
    camera.eye += lift;
    camera.target += lift;
}

} // namespace Vireo
