#pragma once
// Free geometry of the camera library: pose comparison, the ray through a pixel, up-vector
// alignment and the ray–triangle and ray–quad picking tests.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Math/Ray.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cmath>

namespace Vireo {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxDouble = 1.7976931348623157e308;

// a when a > b, else b (so b for equal values or when either is NaN).
inline double Max(double a, double b)
{
    return a > b ? a : b;
}
// b when a >= b, else a.
inline double Min(double a, double b)
{
    return a >= b ? b : a;
}
// (1 - t)·a + t·b.
inline double Lerp(double t, double a, double b)
{
    return (1.0 - t) * a + t * b;
}
// v limited to [lo, hi]; lo wins when the bounds cross, and a NaN v gives lo.
inline double Clamp(double v, double lo, double hi)
{
    if (!(v > lo)) {
        return lo;
    }
    return v >= hi ? hi : v;
}
// The other clamp, Min(Max(v, lo), hi): hi wins when the bounds cross; a NaN v gives lo.
inline double ClampMinMax(double v, double lo, double hi)
{
    return Min(Max(v, lo), hi);
}
inline double Square(double x)
{
    return x * x;
}
// 1/x; infinite for 0, as IEEE division gives.
inline double Reciprocal(double x)
{
    return 1.0 / x;
}
// 1/sqrt(x); infinite for 0 and NaN for negative x.
inline double ReciprocalSqrt(double x)
{
    return 1.0 / std::sqrt(x);
}
inline double Abs(double x)
{
    return std::fabs(x);
}
// Where t lies between a and b, limited to [0, 1]; a reversed interval (b < a) counts from a
// down to b. Only an empty interval needs a guard: a step at b, 0 before it, 1 from it on.
inline double NormalizedParameter(double a, double b, double t)
{
    if (b == a) {
        return t >= b ? 1.0 : 0.0;
    }
    return Clamp((t - a) / (b - a), 0.0, 1.0);
}
// The cubic ease u²(3 - 2u) of NormalizedParameter(a, b, t): starts and ends at rest.
inline double Smoothstep(double a, double b, double t)
{
    const double u = NormalizedParameter(a, b, t);
    return u * u * (3.0 - 2.0 * u);
}

// Same camera within kEpsilon: eye, target, up and pivot by squared distance (against kEpsilon
// itself), the four angles and two extents by absolute difference, projection and the first
// params value exactly, the other params within kEpsilon. poseFlag takes no part. False when
// either pointer is null.
VIREO_YMR_EXPORT bool PosesEqual(const CameraPose* a, const CameraPose* b);

// The ray through pixel (x, y) of a width × height viewport (y up from the bottom edge). A
// perspective camera starts at the eye; a parallel one on the view plane through the eye, both
// sized by the pose's four angles at the view distance. The direction is not normalised. A
// viewport without pixels gives the ray through its centre.
VIREO_YMR_EXPORT void RayThroughPixel(int x, int y, int width, int height, const CameraPose& pose,
                                      Vector3& origin, Vector3& direction);

// Makes pose.up the part of reference perpendicular to the view, on the side the old up lay.
// False (pose unchanged) when the old up or the view is within kEpsilon perpendicular or
// parallel to the reference.
VIREO_YMR_EXPORT bool AlignUpVector(CameraPose& pose, const Vector3& reference);

// One-sided Möller–Trumbore: true for a hit in front of the origin. t receives the plane distance
// once the ray is known not to be parallel to the triangle, even when the hit then fails.
VIREO_YMR_EXPORT bool IntersectTriangle(const Ray& ray, const Vector3& v0, const Vector3& v1,
                                        const Vector3& v2, double& t);
// The quad as triangles (v0, v1, v2) and (v2, v3, v0), the second tested only when the first
// misses; t receives the smaller of the two written distances (kMaxDouble for an untested one).
VIREO_YMR_EXPORT bool IntersectQuad(const Ray& ray, const Vector3& v0, const Vector3& v1, const Vector3& v2,
                                    const Vector3& v3, double& t);

} // namespace Vireo
