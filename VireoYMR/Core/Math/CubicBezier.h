#pragma once
// A cubic Bézier curve of four control points, evaluated for t in [0, 1].

#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT CubicBezier
{
    Vector3 p0, p1, p2, p3;

    CubicBezier() = default;
    CubicBezier(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
        : p0(a), p1(b), p2(c), p3(d)
    {
    }

    // (1-t)³ P0 + 3t(1-t)² P1 + 3t²(1-t) P2 + t³ P3.
    Vector3 Point(double t) const;
    // The derivative of order 0 to 3 at t; the zero vector for any other order.
    Vector3 Derivative(int order, double t) const;
};

} // namespace Vireo
