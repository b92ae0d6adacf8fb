/*
 * Compares poses, builds picking rays, levels cameras and intersects rays with triangles and
 * quads, keeping no state between calls. RayThroughPixel leaves its direction unnormalised, and
 * the intersection tests return t in multiples of the direction they are given, so t is a world
 * distance only for a unit direction. kEpsilon bounds squared lengths, plain differences, cosines
 * and a determinant alike, so changing it shifts each of these tests differently.
 */
#include "VireoYMR/Core/Math/CameraMath.h"

#include <cmath>

namespace Vireo {

namespace {
// The bound applies to the square: an epsilon of 1e-6 would accept points up to 1e-3 apart.
bool near(const Vector3& a, const Vector3& b)
{
    return (a - b).LengthSquared() <= kEpsilon;
}
bool near(double a, double b)
{
    return std::fabs(a - b) <= kEpsilon;
}
} // namespace

bool PosesEqual(const CameraPose* a, const CameraPose* b)
{
    if (!a || !b) {
        return false;
    }
    if (!near(a->eye, b->eye) || !near(a->target, b->target) || !near(a->up, b->up) ||
        !near(a->pivot, b->pivot)) {
        return false;
    }
    if (!near(a->fovLeft, b->fovLeft) || !near(a->fovRight, b->fovRight) || !near(a->fovTop, b->fovTop) ||
        !near(a->fovBottom, b->fovBottom) || !near(a->viewWidth, b->viewWidth) ||
        !near(a->viewHeight, b->viewHeight)) {
        return false;
    }
    if (a->projection != b->projection) {
        return false;
    }
    if (a->params[0] < b->params[0] || a->params[0] > b->params[0]) {
        return false;
    }
    return near(a->params[1], b->params[1]) && near(a->params[2], b->params[2]) &&
           near(a->params[3], b->params[3]);
}

void RayThroughPixel(int x, int y, int width, int height, const CameraPose& pose, Vector3& origin,
                     Vector3& direction)
{
    const Vector3 view = pose.View();
    const Vector3 right = view.Cross(pose.up);
    const double d = view.Length();
    // Tangent times view distance gives the extent at the target's depth. With 45 degrees on both
    // sides and d = 10, left and right are 10, and x = 75 of 100 gives h = 20 * 0.75 - 10 = 5.
    const double left = std::tan(pose.fovLeft * kDegToRad) * d;
    const double rightExtent = std::tan(pose.fovRight * kDegToRad) * d;
    const double top = std::tan(pose.fovTop * kDegToRad) * d;
    const double bottom = std::tan(pose.fovBottom * kDegToRad) * d;
    // An empty viewport has no pixel to aim at: its centre stands for every one.
    const double h =
        (width != 0 ? (rightExtent + left) * double(x) / double(width) : (rightExtent + left) * 0.5) - left;
    const double v =
        (height != 0 ? (top + bottom) * double(y) / double(height) : (top + bottom) * 0.5) - bottom;
    const Vector3 u = pose.up.Normalized();
    const Vector3 r = right.Normalized();
    if (pose.IsParallel()) {
        origin = (pose.eye + r * h) + u * v;
        direction = view;
    } else {
        origin = pose.eye;
        direction = (view + u * v) + r * h;
    }
}

bool AlignUpVector(CameraPose& pose, const Vector3& reference)
{
    const Vector3 n = reference.Normalized();
    const Vector3 f = pose.View().Normalized();
    const Vector3 u = pose.up.Normalized();
    const double a = u.Dot(n);
    const double b = f.Dot(n);
    // An up nearly perpendicular to the reference has no reliable sign for choosing a side, and a
    // view nearly parallel to it would make the cross product below vanish.
    const bool aOblique = kEpsilon < std::fabs(a) && 1.0 - std::fabs(a) > kEpsilon;
    const bool bOblique = kEpsilon < std::fabs(b) && 1.0 - std::fabs(b) > kEpsilon;
    if (!aOblique || !bOblique) {
        return false;
    }
    const Vector3 s = f.Cross(n);
    // This equals n - f * b, so its length is the sine of the angle between view and reference,
    // not 1. For f = (0.6, 0, 0.8) and n = (0, 0, 1) it is (-0.48, 0, 0.36), of length 0.6.
    pose.up = s.Cross(f);
    if (a < 0.0) {
        pose.up = -pose.up;
    }
    return true;
}

bool IntersectTriangle(const Ray& ray, const Vector3& v0, const Vector3& v1, const Vector3& v2, double& t)
{
    const Vector3 e1 = v1 - v0;
    const Vector3 e2 = v2 - v0;
    const Vector3 s = ray.origin - v0;
    const Vector3 p = ray.direction.Cross(e2);
    const Vector3 q = s.Cross(e1);
    const double det = p.Dot(e1);
    // Only the size of det is tested, and dividing by its sign later lets triangles of either
    // winding be hit.
    if (std::fabs(det) < kEpsilon) {
        return false;
    }
    t = q.Dot(e2) / det;
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(t > 0.0)) {
        return false;
    }
    const double v = q.Dot(ray.direction) / det;
    const double u = s.Dot(p) / det;
    if (!(u >= 0.0) || !(v >= 0.0)) {
        return false;
    }
    // u runs along e1 and v along e2; points on the edges, such as u + v = 1, count as hits.
    return !(u + v > 1.0);
}

bool IntersectQuad(const Ray& ray, const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& v3,
                   double& t)
{
    // The largest double keeps an unwritten distance from winning the minimum. In a flat quad both
    // triangles share a plane, so a distance left by a missed first triangle agrees with the
    // second's.
    double t1 = kMaxDouble;
    double t2 = kMaxDouble;
    bool hit = IntersectTriangle(ray, v0, v1, v2, t1);
    if (!hit) {
        hit = IntersectTriangle(ray, v2, v3, v0, t2);
    }
    t = Min(t1, t2);
    return hit;
}

} // namespace Vireo
