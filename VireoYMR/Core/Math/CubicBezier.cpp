/*
 * Evaluates the curve and its derivatives from polynomial weights written out per order. Point
 * gives p0 at t = 0 and p3 at t = 1; t is not clamped.
 */
#include "VireoYMR/Core/Math/CubicBezier.h"

namespace Vireo {

Vector3 CubicBezier::Point(double t) const
{
    const double s = 1.0 - t;
    return p0 * (s * s * s) + p1 * (3.0 * t * s * s) + p2 * (3.0 * t * t * s) + p3 * (t * t * t);
}

Vector3 CubicBezier::Derivative(int order, double t) const
{
    switch (order) {
    case 0:
        return Point(t);
    case 1:
        // These weights sum to zero, so shifting all four points together changes nothing; at t =
        // 0 the result is 3(p1 - p0).
        return p0 * (-3.0 + 6.0 * t - 3.0 * t * t) + p1 * (3.0 - 12.0 * t + 9.0 * t * t) +
               p2 * (6.0 * t - 9.0 * t * t) + p3 * (3.0 * t * t);
    case 2:
        return p0 * (6.0 - 6.0 * t) + p1 * (18.0 * t - 12.0) + p2 * (6.0 - 18.0 * t) + p3 * (6.0 * t);
    case 3:
        return p0 * -6.0 + p1 * 18.0 - p2 * 18.0 + p3 * 6.0;
    default:
        return {};
    }
}

} // namespace Vireo
