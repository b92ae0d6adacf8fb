#pragma once
// Volumes between two triangulated surfaces given as plain triangle lists (three corners each,
// x, y in plan, z up). Each triangle of one surface is clipped against the triangles of the
// other that its plan box meets (found through a uniform grid), and the height difference,
// linear over each clipped piece, is integrated exactly. Time is linear in the triangle count
// for surfaces whose triangles are of comparable size; the surfaces need not share vertices.
//
// Triangles with no plan area take no part. Within one surface triangles must not overlap in
// plan (as in a triangulation); overlaps would be counted twice.

#include <array>
#include <vector>

namespace kvo {

class TinVolume
{
public:
    using Triangle = std::array<std::array<double, 3>, 3>;

    struct Result
    {
        double cut = 0;    // where top lies below base
        double fill = 0;   // where top lies above base
        double common = 0; // plan area where both surfaces are present
    };

    // The volumes of top against base.
    static Result Compute(const std::vector<Triangle>& top, const std::vector<Triangle>& base);
};

} // namespace kvo
