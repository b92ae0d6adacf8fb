#pragma once
// What the raster import notes of one tile it wrote, for the tile's row and the height mosaic.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Mat.h"

#include <cstdint>
#include <string>

namespace kvo::api {

struct RasterTileRecord
{
    // The tile file's resource-relative name; empty for a tile not written.
    std::wstring uri;
    // Plan extent in source coordinates, without the configured offset.
    ymr::BBox2d footprint;
    // Smallest and largest height (height tiles only).
    ymr::BBox<1, float> valueRange;
    int64_t cellsX = 0;
    int64_t cellsY = 0;
    // The tile's first cell relative to the first cell of the imported region.
    int64_t offsetX = 0;
    int64_t offsetY = 0;
    // Cell-to-world matrix in the source coordinate system, offset included.
    ymr::Mat3d cellOrientation = ymr::Mat3d::identity();
    int64_t level = 0;
};

} // namespace kvo::api
