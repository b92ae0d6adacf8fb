#pragma once
// Between plan boxes and cell regions of a raster.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Mat.h"
#include "YMR_Raster/IRasterData.h"

namespace kvo {

class SRSTransform;

class RasterUtils
{
public:
    // The cells of the raster that cover a plan box (given in the raster's coordinates, or in
    // coordinates that transform carries into them): the first cell is moved back to a multiple
    // of originMultiple, the size grown to a multiple of sizeMultiple, and, unless allowOutside,
    // the region is then cut to the raster. Empty for an empty box, a box that does not
    // transform, a raster whose matrix cannot be inverted, or a box beside the raster.
    static CellBox CalculateCellRegion(const ymr::BBox2d& box, const IRasterData& raster,
                                       int64_t originMultiple, int64_t sizeMultiple, bool allowOutside,
                                       const SRSTransform* transform);

    // The plan box that the cell-to-world matrix maps the cells to (their outer corners).
    static ymr::BBox2d BBox(const ymr::Mat3d& cellToWorld, const CellBox& cells);
};

} // namespace kvo
