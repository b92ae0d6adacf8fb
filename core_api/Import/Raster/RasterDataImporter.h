#pragma once
// The importer of a raster import configuration. It opens the configured files as one
// raster, narrows it to the model's boundary when asked, applies the configured offset (and,
// for heights, the height scaling and offset), cuts it into tiles of 2048 x 2048 cells with
// the image pyramid, writes each full-resolution tile into the data source's resource folder
// (a DDS texture with MIP maps, or a height grid readable by GDAL) and records one terrain row
// per tile. A height import of several tiles also writes the mosaic "_terrain_surface_.vrt".
//
// A source that cannot be read, a tile that cannot be written or a cancel fails the run, which
// then leaves the data source's rows and files as they were.
//
// Lifetime and threading as DataImporter; the tiles are read and written on a pool of threads
// inside impl, the rows are written on the calling thread.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImporter.h"

#include <string>
#include <vector>

namespace kvo::api {

struct RasterDataImportConfig;

class YMR_COREAPI_EXPORT RasterDataImporter : public DataImporter
{
public:
    static const wchar_t* const MosaicName; // "_terrain_surface_.vrt"

    explicit RasterDataImporter(const RasterDataImportConfig* config);
    RasterDataImporter(const RasterDataImporter&) = default;
    RasterDataImporter& operator=(const RasterDataImporter&) = default;

    // The empty box: the source is not opened to tell its extent.
    ymr::BBox3d srcExtent() const override { return ymr::BBox3d(); }

protected:
    bool impl() override;

private:
    bool CreateRasterTiles(const std::vector<std::wstring>& files, const ymr::BBox2d& clip);
    // The model's boundary in source coordinates; empty (no clipping) when the model has none or
    // it does not fall inside the source coordinate system's valid area.
    ymr::BBox2d clipBox() const;

    const RasterDataImportConfig* rasterConfig;
};

} // namespace kvo::api
