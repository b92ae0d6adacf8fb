#pragma once
// A raster of the host: a grid of cells with one or more bands, placed in the plane by a
// cell-to-world matrix (x, y, 1) = M * (column, row, 1), read a region at a time into images.
//
// Rasters are immutable and held in shared pointers; readImage may be called from several
// threads at once. Reading never allocates more than the requested region.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Color.h"
#include "YMR_Core/Image.h"
#include "YMR_Core/Mat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

class SRSCoordSys;

// A region of cells: columns min[0] to max[0] - 1, rows min[1] to max[1] - 1. Empty when a
// maximum is not above its minimum.
using CellBox = ymr::BBox<2, int64_t>;

inline CellBox makeCellBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    CellBox box;
    box.min = ymr::Vec<2, int64_t>{{x0, y0}};
    box.max = ymr::Vec<2, int64_t>{{x1, y1}};
    return box;
}

inline bool isEmptyCellBox(const CellBox& box)
{
    return box.max[0] <= box.min[0] || box.max[1] <= box.min[1];
}

class IRasterData
{
public:
    enum SampleFormat
    {
        UnsignedInteger = 0,
        SignedInteger = 1,
        FloatingPoint = 2,
    };

    virtual ~IRasterData() = default;
    // Width and height in cells.
    virtual ymr::Vec<2, int64_t> getSize() const = 0;
    virtual unsigned getBandCount() const = 0;
    // The band's description, or the name of its colour interpretation when it has none.
    virtual std::wstring getBandDescription(unsigned band) const = 0;
    // True when the band holds opacity (GDAL's colour interpretation says alpha); a fourth band
    // of another kind (near infrared, say) is no alpha.
    virtual bool isAlphaBand(unsigned /*band*/) const { return false; }
    // Bits per sample of the band (0 for a band that does not exist).
    virtual unsigned getBandBitDepth(unsigned band) const = 0;
    // True when the raster is placed in the plane by a cell-to-world matrix of its own.
    virtual bool isGeoReferenced() const = 0;
    virtual ymr::Mat3d getCellToWorld() const = 0;
    // The files the raster is read from.
    virtual std::vector<std::wstring> getSourceFiles() const = 0;
    // Reads a region of cells (it may reach past the raster) into a new image of its size.
    //  - IImage::RGBA8: bands names three bands (red, green, blue; a gray band three times) or
    //    four (the fourth is alpha). Without an alpha band a cell is opaque unless the raster
    //    masks it (no-data values, a mask). A gray band with a colour table is expanded through
    //    the table. Samples are converted to bytes, values outside 0..255 clamped.
    //  - IImage::Float32: bands names one band; the band's scale and offset are applied. Cells
    //    equal to the band's no-data value or to one of noDataValues, and NaN cells, become
    //    IImage::NoDataValue.
    // Cells past the raster are transparent, or IImage::NoDataValue. mask, when given with an
    // alpha that is not 0, is a colour key: colour pixels of its red, green and blue become
    // transparent. Null (with an ERROR line that says why) for another format, a band that
    // does not exist, a region too large for one image, or a failed read.
    virtual IImagePtr readImage(const CellBox& cells, int pixelFormat, const std::vector<uint64_t>& bands,
                                const std::vector<float>& noDataValues, const ymr::Color* mask) const = 0;
    virtual SampleFormat getBandSampleFormat(unsigned band) const = 0;
    // False when the band has no no-data value.
    virtual bool getNoDataValue(unsigned band, double& value) const = 0;
    // The unit of the band's values as the file names it ("m", "ft", "US survey foot"); empty
    // when it names none.
    virtual std::wstring getBandUnit(unsigned /*band*/) const { return {}; }
    // Null when the raster names none (or one that is not recognised).
    virtual std::shared_ptr<SRSCoordSys> getCoordSys() const = 0;

    // Opens a raster file of any format GDAL reads, without touching the network; null when it
    // cannot be read, with the reason in reason (when given).
    static std::shared_ptr<IRasterData> Open(const std::wstring& path, std::wstring* reason = nullptr);
};

using IRasterDataPtr = std::shared_ptr<IRasterData>;

} // namespace kvo
