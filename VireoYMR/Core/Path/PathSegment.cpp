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

} // namespace Vireo
