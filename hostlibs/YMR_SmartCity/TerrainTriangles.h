#pragma once
// The ground triangles of one terrain surface row, in the generator's target system: the visible
// triangles of a TIN file (".qcvl"), or a height grid (".ymrgrd") cut into two triangles per
// sampled cell. Points are read in the row's own coordinate system (its CSCode; the model's
// when empty), so a surface imported in another system than the model's lands where it lies.

#include "YMR_Core/BBox.h"
#include "YMR_Tin/TinSurface.h"

#include <vector>

namespace kvo {

class TerrainSurface;
struct TransformSettings;

class TerrainTriangles
{
public:
    // Grids are sampled every n-th cell so that a grid file gives at most this many samples
    // along its longer side: the generator's ground is an overview, not the full grid.
    static constexpr int64_t MaxGridSamples = 256;

    // Appends the corners (three per triangle) of the row's triangles that meet box (target
    // coordinates) to out. False, with an ERROR line, when the row's file cannot be read or its
    // coordinate system is unknown; a row of another file kind adds nothing and gives true.
    static bool Collect(const TerrainSurface& row, const TransformSettings& transform, const ymr::BBox2d& box,
                        std::vector<TinSurface::Point3>& out);
};

} // namespace kvo
