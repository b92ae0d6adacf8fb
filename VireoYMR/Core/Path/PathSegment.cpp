#include "VireoYMR/Core/Path/PathSegment.h"

#include <cstddef>

namespace Vireo {

void PathSegment::Build(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                        int samples)
{
    // One sample would make the step 1/0; two are the least that measure anything.
    const int n = samples < 2 ? 2 : samples;
    curve = CubicBezier(p0, p1, p2, p3);
    lengths.assign(std::size_t(n), 0.0);
    step = 1.0 / double(n - 1);
    startTangent = p1 - p0;
    endTangent = p3 - p2;
    Vector3 previous = curve.Point(0.0);
    for (int i = 1; i < n; ++i) {
        const Vector3 point = curve.Point(double(i) * step);
        lengths[std::size_t(i)] = lengths[std::size_t(i - 1)] + (point - previous).Length();
        previous = point;
    }
}

void PathSegment::EvaluateAtLength(double s, Vector3& point, Vector3& tangent) const
{
    const std::size_t n = lengths.size();
    if (n < 2) {
        point = curve.p0;
        tangent = Vector3();
        return;
    }
    std::size_t i = 1;
    while (i < n - 1 && s >= lengths[i]) {
        ++i;
    }
    const double span = lengths[i] - lengths[i - 1];
    // Samples in one place (a curve that stands still there) carry no length to divide by.
    const double fraction = span > 0.0 ? (s - lengths[i - 1]) / span : (s >= lengths[i] ? 1.0 : 0.0);
    double t = (fraction + double(i - 1)) * step;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    point = curve.Point(t);
    tangent = curve.Derivative(1, t);
}

} // namespace Vireo
