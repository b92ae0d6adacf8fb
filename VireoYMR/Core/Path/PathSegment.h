#pragma once
// One cubic Bézier section of a camera path between two keys, with its cumulative arc lengths at
// evenly spaced parameters.

#include "VireoYMR/Core/Math/CubicBezier.h"
#include "VireoYMR/VireoYMRExport.h"

#include <vector>

namespace Vireo {

struct VIREO_YMR_EXPORT PathSegment
{
    CubicBezier curve;
    double step = -1.0;          // 1 / (samples - 1); -1 before the segment is built
    std::vector<double> lengths; // arc length at each sample; lengths[0] = 0
    Vector3 startTangent;        // P1 - P0
    Vector3 endTangent;          // P3 - P2

    // Stores the control points and samples the curve at samples evenly spaced parameters
    // (at least two), summing chord lengths.
    void Build(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, int samples);
    // The point and the first derivative of the curve at arc length s from its start, found by
    // linear interpolation in the sampled lengths. Lengths outside the segment give its ends; a
    // segment not built yet gives its first control point and a zero tangent.
    void EvaluateAtLength(double s, Vector3& point, Vector3& tangent) const;
    // The last cumulative length; 0 before the segment is built.
    double GetLength() const { return lengths.empty() ? 0.0 : lengths.back(); }
};

} // namespace Vireo
