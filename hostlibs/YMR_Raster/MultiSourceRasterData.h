#pragma once
// Rasters of several files that form one mosaic: tiles of one grid (same bands, same cell size,
// same coordinate system, cells aligned, no rotation) read as one raster through a virtual
// raster over their files.

#include "YMR_Raster/IRasterData.h"

#include <string>
#include <vector>

namespace kvo {

class MultiSourceRasterData
{
public:
    // Groups of indices into rasters, each group the rasters of one mosaic: indices ascending
    // within a group, groups in the order of their first raster. Empty entries and rasters
    // that are not georeferenced belong to no group.
    static std::vector<std::vector<size_t>>
    CreateGroupsFromRasters(const std::vector<IRasterDataPtr>& rasters);

    // One raster over the rasters: a single raster itself, several that form one mosaic as a
    // virtual raster over their files. Null for none, an empty entry, or rasters that are not
    // one mosaic.
    static IRasterDataPtr OpenFromRasters(const std::vector<IRasterDataPtr>& rasters);

    // Opens the files as one raster (as OpenFromRasters). Null, with an ERROR line that says
    // which file and why, when a file cannot be read or the files are not one mosaic.
    static IRasterDataPtr OpenFromFiles(const std::vector<std::wstring>& files);
};

} // namespace kvo
