#include "YMR_Visualization/LocalFrame.h"

#include "YMR_Core/GlobeTransforms.h"

#include <cmath>

namespace kvo {

namespace {

using Vec3 = LocalFrame::Vec3;

Vec3 offsetOf(const Vec3& a, const Vec3& b)
{
    return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
}

double axisDot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool normaliseAxis(Vec3& v)
{
    const double length = std::sqrt(axisDot(v, v));
    if (!(length > 0.0) || !std::isfinite(length)) {
        return false;
    }
    for (double& c : v) {
        c /= length;
    }
    return true;
}

} // namespace

std::optional<LocalFrame> LocalFrame::Around(const SRSCoordSysPtr& system, const Vec3& origin)
{
    LocalFrame frame;
    frame.m_toGlobe = GlobeTransforms::CreateTransformToGeocentric(system);
    if (!frame.m_toGlobe) {
        return std::nullopt;
    }
    // Up and east from small steps along the system's own axes, so that any datum and unit work.
    // A step of a thousandth of a unit is about 100 m in degrees and 1 mm in metres: both far
    // above rounding and small enough for the curvature not to matter.
    const double step = 1e-3;
    Vec3 o = origin, east{{origin[0] + step, origin[1], origin[2]}};
    Vec3 up{{origin[0], origin[1], origin[2] + 1.0}};
    for (Vec3* p : {&o, &east, &up}) {
        if (!frame.m_toGlobe->Transform(p->data())) {
            return std::nullopt;
        }
    }
    Vec3 u = offsetOf(up, o), e = offsetOf(east, o);
    if (!normaliseAxis(u)) {
        return std::nullopt;
    }
    const double along = axisDot(e, u);
    for (int i = 0; i < 3; ++i) {
        e[i] -= along * u[i];
    }
    if (!normaliseAxis(e)) {
        return std::nullopt;
    }
    // Right-handed, so that the frame is a rigid motion of the globe's: north = up x east.
    const Vec3 n{{u[1] * e[2] - u[2] * e[1], u[2] * e[0] - u[0] * e[2], u[0] * e[1] - u[1] * e[0]}};
    frame.m_origin = o;
    frame.m_axes = {{e, n, u}};
    return frame;
}

bool LocalFrame::FromModel(Vec3& p) const
{
    Vec3 globe = p;
    if (!m_toGlobe->Transform(globe.data())) {
        return false;
    }
    p = FromGeocentric(globe);
    return true;
}

Vec3 LocalFrame::FromGeocentric(const Vec3& p) const
{
    return DirectionFromGeocentric(offsetOf(p, m_origin));
}

Vec3 LocalFrame::ToGeocentric(const Vec3& p) const
{
    Vec3 out = m_origin;
    for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < 3; ++i) {
            out[i] += p[axis] * m_axes[axis][i];
        }
    }
    return out;
}

Vec3 LocalFrame::DirectionFromGeocentric(const Vec3& v) const
{
    return {{axisDot(v, m_axes[0]), axisDot(v, m_axes[1]), axisDot(v, m_axes[2])}};
}

} // namespace kvo
