#pragma once
// Rasters written by the tests with GDAL itself: GeoTIFFs of any size, band count and sample
// type, their cells computed by a function of column, row and band.

#include <gdal.h>
#include <ogr_srs_api.h>

#include <functional>
#include <string>
#include <vector>

namespace rastertest {

struct Raster
{
    int width = 0;
    int height = 0;
    int bands = 1;
    GDALDataType type = GDT_Byte;
    // Upper-left corner and cell size of a north-up grid.
    double originX = 0, originY = 0, cellSize = 1;
    bool georeferenced = true;
    int epsg = 0; // 0: no coordinate system
    // Value of a cell (column, row, band from 0).
    std::function<double(int, int, int)> value = [](int, int, int) { return 0.0; };
    bool hasNoData = false;
    double noData = 0;
    // Creation options such as "TILED=YES".
    std::vector<std::string> options;
};

// Writes the raster as a GeoTIFF at path; false on any failure.
inline bool writeGeoTiff(const std::string& path, const Raster& r)
{
    GDALAllRegister();
    std::vector<const char*> options;
    for (const auto& o : r.options) {
        options.push_back(o.c_str());
    }
    options.push_back(nullptr);
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), r.width, r.height, r.bands,
                                 r.type, const_cast<char**>(options.data()));
    if (!ds) {
        return false;
    }
    if (r.georeferenced) {
        double gt[6] = {r.originX, r.cellSize, 0, r.originY, 0, -r.cellSize};
        GDALSetGeoTransform(ds, gt);
    }
    if (r.epsg) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, r.epsg);
        GDALSetSpatialRef(ds, srs);
        OSRRelease(srs);
    }
    bool ok = true;
    std::vector<double> row(static_cast<size_t>(r.width));
    for (int b = 0; b < r.bands && ok; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
        if (r.hasNoData) {
            GDALSetRasterNoDataValue(band, r.noData);
        }
        for (int y = 0; y < r.height && ok; ++y) {
            for (int x = 0; x < r.width; ++x) {
                row[x] = r.value(x, y, b);
            }
            ok = GDALRasterIO(band, GF_Write, 0, y, r.width, 1, row.data(), r.width, 1, GDT_Float64, 0, 0) ==
                 CE_None;
        }
    }
    GDALClose(ds);
    return ok;
}

// The cells of one band of a raster file (read as doubles), row by row; empty when it cannot
// be read.
inline std::vector<double> readBand(const std::string& path, int band = 1, int* width = nullptr,
                                    int* height = nullptr)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds) {
        return {};
    }
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    std::vector<double> cells(size_t(w) * h);
    if (GDALRasterIO(GDALGetRasterBand(ds, band), GF_Read, 0, 0, w, h, cells.data(), w, h, GDT_Float64, 0,
                     0) != CE_None) {
        cells.clear();
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    GDALClose(ds);
    return cells;
}

// A small RGB orthophoto tile near Salzburg in MGI / Austria GK Central (EPSG 31255), 16 cells of
// 4 m a side, its upper left corner at (easting, 296000): what the service suite's raster fixtures
// import.
inline bool writeOrthophotoTile(const std::string& path, double easting)
{
    Raster r;
    r.width = 16;
    r.height = 16;
    r.bands = 3;
    r.originX = easting;
    r.originY = 296000;
    r.cellSize = 4;
    r.epsg = 31255;
    r.value = [](int x, int y, int band) { return (x * 16 + y * 4 + band * 60) % 256; };
    return writeGeoTiff(path, r);
}

} // namespace rastertest
