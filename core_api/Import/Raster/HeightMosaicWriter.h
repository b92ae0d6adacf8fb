#pragma once
// The height mosaic "_terrain_surface_.vrt" of a height import of several tiles: a virtual
// raster of one band of 32-bit floats assembled from the tiles' grids (through the ".vrt"
// companion beside each grid), so that GDAL reads the tiles back as one raster.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Raster/RasterTileRecord.h"

#include "YMR_Core/BBox.h"
#include "YMR_Core/Mat.h"
#include "YMR_Core/Units.h"

#include <string>
#include <vector>

namespace kvo {
class SRSCoordSys;
}

namespace kvo::api {

// Writes the mosaic at path: size cells wide and high, placed by cellToWorld (the matrix of
// the mosaic's first cell), in coordSys (null: none), with one source per record that has a
// uri, at the record's offsets. heightUnit names the unit of the heights; Unknown takes
// coordSys's (metres without one). False when the file could not be written completely.
YMR_COREAPI_EXPORT bool writeHeightMosaic(const std::wstring& path, const ymr::Vec<2, int64_t>& size,
                                          const ymr::Mat3d& cellToWorld, const kvo::SRSCoordSys* coordSys,
                                          const std::vector<RasterTileRecord>& tiles,
                                          kvo::Unit heightUnit = kvo::Unit::Unknown);

} // namespace kvo::api
