#pragma once
// The height grid of a terrain tile (".ymrgrd"): a 32-byte header, then the cells as
// little-endian 32-bit floats, row by row from the top. Header: "YMRGRID1", then six
// little-endian 32-bit words: width, height, sample format (5: 32-bit float), header size
// (32), 0 and 0. Cells without a height hold the lowest float.
//
// Beside each grid goes its description for GDAL, a virtual raster of the same name with the
// extension ".vrt" (the cells of the grid file, the placement and the coordinate system), so that
// GDAL and every tool on it read the grid.

#include "YMR_Core/Image.h"
#include "YMR_Core/Mat.h"

#include <string>

namespace kvo {

class SRSCoordSys;

class YmrGridRasterData
{
public:
    static constexpr uint32_t HeaderSize = 32;

    // Writes the grid file and its ".vrt" companion: image is a Float32 image, cellToWorld its
    // cell-to-world matrix, coordSys its coordinate system (null: none). False (with an ERROR
    // line) when the image is not a non-empty float image or a file cannot be written.
    static bool Save(const std::wstring& path, const IImage& image, const ymr::Mat3d& cellToWorld,
                     const SRSCoordSys* coordSys);
};

} // namespace kvo
