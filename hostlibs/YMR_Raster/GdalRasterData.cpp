/*
 * Reads rectangular regions of a raster through GDAL, either as 8-bit colour or as 32-bit floats
 * in which all missing cells carry one no-data value. Open() copies the size, the bands, the
 * georeference and the coordinate system out of the dataset once, and the getters answer from that
 * copy. readImage() checks a request, borrows a dataset handle from a pool and passes it to
 * readColour or readFloat. The pool is the only state that changes after opening; a mutex guards
 * it, so several threads can read at once, each with a handle of its own.
 */
#include "YMR_Raster/GdalRasterData.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/GdalCall.h"
#include "YMR_Raster/LogSources.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace kvo {

namespace {
// The largest region one read gives: 1 GiB of colour pixels.
const uint64_t kMaxReadSide = 1u << 16;
// 2^28 cells of 4 bytes are the 1 GiB. A region of the full 65536 cells in width can thus have
// 4096 rows.
const uint64_t kMaxReadCells = uint64_t(1) << 28;

// What is known of a band, taken at opening, so that neither the getters nor the readers need to
// ask the dataset again.
struct BandInfo
{
    std::wstring description;
    std::wstring unit;
    unsigned bits = 0;
    IRasterData::SampleFormat sampleFormat = IRasterData::UnsignedInteger;
    bool hasNoData = false;
    double noData = 0.0;
    // readFloat gives value * scale + offset; the defaults leave a value as it is. Colour reads do
    // not apply them.
    double scale = 1.0;
    double offset = 0.0;
    // A colour table expands a gray band: entries of red, green, blue, alpha.
    std::vector<uint32_t> palette;
    bool alpha = false; // the band's colour interpretation is alpha
};

// Red goes into the low byte, so that on a little-endian host the word lies in memory as an RGBA8
// pixel. (255, 128, 0, 255) gives 0xFF0080FF. Components outside 0 to 255 are clamped, so they
// cannot spill into their neighbours.
uint32_t packRgba(int r, int g, int b, int a)
{
    auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

BandInfo readBandInfo(GDALRasterBandH band)
{
    BandInfo info;
    const char* description = GDALGetDescription(band);
    // A band without a description is named after its colour interpretation, such as "Red" or
    // "Gray".
    info.description = description && *description
                           ? U2W(description)
                           : U2W(GDALGetColorInterpretationName(GDALGetRasterColorInterpretation(band)));
    const char* unit = GDALGetRasterUnitType(band);
    info.unit = unit ? U2W(unit) : std::wstring();
    const GDALDataType type = GDALGetRasterDataType(band);
    info.bits = static_cast<unsigned>(GDALGetDataTypeSizeBits(type));
    // Floating point is asked first, because GDAL counts floating types as signed too.
    info.sampleFormat = GDALDataTypeIsFloating(type) ? IRasterData::FloatingPoint
                        : GDALDataTypeIsSigned(type) ? IRasterData::SignedInteger
                                                     : IRasterData::UnsignedInteger;
    info.alpha = GDALGetRasterColorInterpretation(band) == GCI_AlphaBand;
    int has = 0;
    info.noData = GDALGetRasterNoDataValue(band, &has);
    info.hasNoData = has != 0;
    // has is written anew by each call. When the band declares no scale or offset, the neutral 1
    // and 0 are used.
    info.scale = GDALGetRasterScale(band, &has);
    info.scale = has ? info.scale : 1.0;
    info.offset = GDALGetRasterOffset(band, &has);
    info.offset = has ? info.offset : 0.0;
    // The table counts only when the band says that its values are palette indexes. 256 entries
    // are enough, since readColour reads the indexes as bytes.
    if (GDALGetRasterColorInterpretation(band) == GCI_PaletteIndex) {
        if (GDALColorTableH table = GDALGetRasterColorTable(band)) {
            for (int i = 0; i < GDALGetColorEntryCount(table) && i < 256; ++i) {
                const GDALColorEntry* e = GDALGetColorEntry(table, i);
                info.palette.push_back(packRgba(e->c1, e->c2, e->c3, e->c4));
            }
        }
    }
    return info;
}

// The part of a region that lies on the raster, as a GDAL window.
struct Window
{
    int x = 0, y = 0, w = 0, h = 0; // on the raster
    unsigned dx = 0, dy = 0;        // where it starts in the image
    bool empty() const { return w <= 0 || h <= 0; }
};

// max is exclusive. Columns -2 to 3 on a raster 100 wide give x = 0, w = 3 and dx = 2: two image
// columns lie left of the raster and three on it.
Window clip(const CellBox& cells, const ymr::Vec<2, int64_t>& size)
{
    Window win;
    const int64_t x0 = std::max<int64_t>(cells.min[0], 0), y0 = std::max<int64_t>(cells.min[1], 0);
    const int64_t x1 = std::min<int64_t>(cells.max[0], size[0]),
                  y1 = std::min<int64_t>(cells.max[1], size[1]);
    // A region wholly off the raster gives the default window, which is empty; the readers then
    // return the image without reading.
    if (x1 <= x0 || y1 <= y0) {
        return win;
    }
    win.x = static_cast<int>(x0);
    win.y = static_cast<int>(y0);
    win.w = static_cast<int>(x1 - x0);
    win.h = static_cast<int>(y1 - y0);
    win.dx = static_cast<unsigned>(x0 - cells.min[0]);
    win.dy = static_cast<unsigned>(y0 - cells.min[1]);
    return win;
}

} // namespace

// Open() fills this before the object is handed out. After that only the pool changes, which is
// why it alone is mutable and needs the lock.
struct GdalRasterData::Impl
{
    std::string datasetName;
    std::vector<std::wstring> files;
    ymr::Vec<2, int64_t> size;
    std::vector<BandInfo> bands;
    bool georeferenced = false;
    ymr::Mat3d cellToWorld = ymr::Mat3d::identity();
    std::shared_ptr<SRSCoordSys> coordSys;

    // Handles not in use; a reader takes one or opens a new one.
    mutable std::mutex poolMutex;
    // Two threads must not use one GDAL dataset handle at the same time. The pool grows to the
    // largest number of readers that were active at once and shrinks only on destruction.
    mutable std::vector<GDALDatasetH> pool;

    // Closes the handles that lie in the pool. A Handle refers to its Impl, so none may outlive
    // it.
    ~Impl()
    {
        for (GDALDatasetH h : pool) {
            GDALClose(h);
        }
    }

    // Called by Open() for the first handle and by Handle when the pool has none left. Null when
    // GDAL cannot open the dataset.
    GDALDatasetH open() const
    {
        return GDALOpenEx(datasetName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                          nullptr, nullptr, nullptr);
    }

    // A handle for one reader, back to the pool when the holder goes.
    class Handle
    {
    public:
        explicit Handle(const Impl& impl) : m_impl(impl)
        {
            {
                // The lock covers only the look into the pool. Opening a dataset can be slow and
                // happens outside it, so that other readers are not held up.
                std::lock_guard<std::mutex> lock(impl.poolMutex);
                if (!impl.pool.empty()) {
                    m_h = impl.pool.back();
                    impl.pool.pop_back();
                }
            }
            if (!m_h) {
                m_h = impl.open();
            }
        }
        ~Handle()
        {
            // A handle goes back after a failed read as well; a null one, from a failed opening,
            // must not get into the pool.
            if (m_h) {
                std::lock_guard<std::mutex> lock(m_impl.poolMutex);
                m_impl.pool.push_back(m_h);
            }
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        GDALDatasetH get() const { return m_h; }

    private:
        const Impl& m_impl;
        GDALDatasetH m_h = nullptr;
    };

    std::wstring sourceText() const { return files.empty() ? U2W(datasetName) : files.front(); }

    // Logs the reason with the name of the source and returns null, so that a reader can fail in
    // one statement.
    IImagePtr fail(const std::wstring& what) const
    {
        KVO_LOG_ERROR(logsrc::GdalRasterData, what + L" (" + sourceText() + L")");
        return nullptr;
    }

    IImagePtr readColour(GDALDatasetH ds, const CellBox& cells, const std::vector<uint64_t>& bandList,
                         const ymr::Color* mask) const;
    IImagePtr readFloat(GDALDatasetH ds, const CellBox& cells, uint64_t band,
                        const std::vector<float>& noDataValues) const;
};

// bandList holds three or four band indexes counted from 0, already checked by readImage(). Cells
// off the raster keep what the new image holds.
IImagePtr GdalRasterData::Impl::readColour(GDALDatasetH ds, const CellBox& cells,
                                           const std::vector<uint64_t>& bandList,
                                           const ymr::Color* mask) const
{
    const unsigned w = static_cast<unsigned>(cells.max[0] - cells.min[0]);
    const unsigned h = static_cast<unsigned>(cells.max[1] - cells.min[1]);
    auto image = std::make_shared<MemoryImage>(w, h, IImage::RGBA8);
    const Window win = clip(cells, size);
    if (win.empty()) {
        return image;
    }
    const size_t pitch = size_t(w) * 4;
    // The first image byte that lies on the raster. Rows are pitch bytes apart, the width of the
    // region and not of the window: for a region 5 wide with dx = 2 the window starts at byte 8
    // and its rows are 20 bytes apart.
    uint8_t* origin = image->data() + win.dy * pitch + size_t(win.dx) * 4;
    const BandInfo& first = bands[bandList[0]];
    // The same band for red, green and blue is a request for gray, and only then is a colour table
    // applied.
    const bool gray = bandList[0] == bandList[1] && bandList[0] == bandList[2];
    if (gray && !first.palette.empty()) {
        // Indexes first, then each one through the table.
        std::vector<uint8_t> indexes(size_t(win.w) * win.h);
        GDALRasterBandH band = GDALGetRasterBand(ds, static_cast<int>(bandList[0] + 1));
        if (GDALRasterIO(band, GF_Read, win.x, win.y, win.w, win.h, indexes.data(), win.w, win.h, GDT_Byte, 0,
                         0) != CE_None) {
            return fail(L"Could not read the raster's cells: " + GdalCall::LastMessage());
        }
        for (int y = 0; y < win.h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(origin + y * pitch);
            for (int x = 0; x < win.w; ++x) {
                const uint8_t i = indexes[size_t(y) * win.w + x];
                // An index beyond the table becomes 0, a fully transparent black.
                row[x] = i < first.palette.size() ? first.palette[i] : 0;
            }
        }
    } else {
        // Four entries are enough because readImage() lets only three or four bands through. GDAL
        // counts bands from 1, the list from 0.
        int bandMap[4];
        const int count = static_cast<int>(bandList.size());
        for (int i = 0; i < count; ++i) {
            bandMap[i] = static_cast<int>(bandList[i] + 1);
        }
        // The steps of 4 bytes per pixel and 1 per band interleave the bands straight into the
        // RGBA8 image. GDAL clamps wider samples to a byte and does not stretch them: 300 becomes
        // 255. With three bands the alpha byte is filled in below.
        if (GDALDatasetRasterIO(ds, GF_Read, win.x, win.y, win.w, win.h, origin, win.w, win.h, GDT_Byte,
                                count, bandMap, 4, static_cast<int>(pitch), 1) != CE_None) {
            return fail(L"Could not read the raster's cells: " + GdalCall::LastMessage());
        }
        if (count == 3) {
            // Opaque, unless the raster masks cells (no-data values, an alpha band, a mask).
            GDALRasterBandH band = GDALGetRasterBand(ds, bandMap[0]);
            // The mask of the first listed band decides for all three.
            const bool masked = (GDALGetMaskFlags(band) & GMF_ALL_VALID) == 0;
            std::vector<uint8_t> alpha;
            if (masked) {
                alpha.resize(size_t(win.w) * win.h);
                if (GDALRasterIO(GDALGetMaskBand(band), GF_Read, win.x, win.y, win.w, win.h, alpha.data(),
                                 win.w, win.h, GDT_Byte, 0, 0) != CE_None) {
                    return fail(L"Could not read the raster's mask: " + GdalCall::LastMessage());
                }
            }
            for (int y = 0; y < win.h; ++y) {
                uint8_t* row = origin + y * pitch;
                for (int x = 0; x < win.w; ++x) {
                    row[x * 4 + 3] = masked ? alpha[size_t(y) * win.w + x] : 255;
                }
            }
        }
    }
    // The given colour is made transparent where red, green and blue match exactly. A mask colour
    // whose own alpha is 0 switches this off.
    if (mask && mask->a != 0) {
        for (int y = 0; y < win.h; ++y) {
            uint8_t* row = origin + y * pitch;
            for (int x = 0; x < win.w; ++x) {
                uint8_t* p = row + x * 4;
                if (p[0] == mask->r && p[1] == mask->g && p[2] == mask->b) {
                    p[3] = 0;
                }
            }
        }
    }
    return image;
}

IImagePtr GdalRasterData::Impl::readFloat(GDALDatasetH ds, const CellBox& cells, uint64_t bandIndex,
                                          const std::vector<float>& noDataValues) const
{
    const unsigned w = static_cast<unsigned>(cells.max[0] - cells.min[0]);
    const unsigned h = static_cast<unsigned>(cells.max[1] - cells.min[1]);
    auto image = std::make_shared<MemoryImage>(w, h, IImage::Float32);
    // Everything starts as no data, so cells off the raster need no further step.
    std::fill_n(image->floatRow(0), size_t(w) * h, IImage::NoDataValue);
    const Window win = clip(cells, size);
    if (win.empty()) {
        return image;
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, static_cast<int>(bandIndex + 1));
    float* origin = image->floatRow(win.dy) + win.dx;
    // The line step is the region's width in bytes, so the window's rows land at their places in
    // the wider image.
    if (GDALRasterIO(band, GF_Read, win.x, win.y, win.w, win.h, origin, win.w, win.h, GDT_Float32, 4,
                     static_cast<int>(w) * 4) != CE_None) {
        return fail(L"Could not read the raster's cells: " + GdalCall::LastMessage());
    }
    const BandInfo& info = bands[bandIndex];
    // The cells arrive as floats, so the no-data value has to be rounded in the same way: 0.1 as a
    // double would not equal a cell of 0.1 as a float.
    const float own = static_cast<float>(info.noData);
    const bool scaled = info.scale != 1.0 || info.offset != 0.0;
    for (int y = 0; y < win.h; ++y) {
        float* row = origin + size_t(y) * w;
        for (int x = 0; x < win.w; ++x) {
            float& v = row[x];
            // Missing cells are recognised by their raw value, before scaling. With scale 0.1 and
            // no-data -9999, a cell of 250 becomes 25 and one of -9999 becomes NoDataValue; scaled
            // first, it would be -999.9 and slip through. NaN needs its own test because it equals
            // nothing, not even itself.
            if (std::isnan(v) || (info.hasNoData && v == own) ||
                std::find(noDataValues.begin(), noDataValues.end(), v) != noDataValues.end()) {
                v = IImage::NoDataValue;
            } else if (scaled) {
                v = static_cast<float>(v * info.scale + info.offset);
            }
        }
    }
    return image;
}

GdalRasterData::GdalRasterData(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

GdalRasterData::~GdalRasterData() = default;

// Asks whether a GDAL raster driver claims the file. The dataset is not opened, so Open() can
// still fail for it.
bool GdalRasterData::Identifies(const std::wstring& file)
{
    GdalCall call;
    return GDALIdentifyDriverEx(W2U(file).c_str(), GDAL_OF_RASTER, nullptr, nullptr) != nullptr;
}

// Null when GDAL cannot open the dataset; reason, which may be null, then gets GDAL's message.
std::shared_ptr<GdalRasterData> GdalRasterData::Open(const std::string& datasetName,
                                                     std::vector<std::wstring> files, std::wstring* reason)
{
    GdalCall call;
    auto impl = std::make_unique<Impl>();
    impl->datasetName = datasetName;
    impl->files = std::move(files);
    GDALDatasetH ds = impl->open();
    if (!ds) {
        if (reason) {
            *reason = GdalCall::LastMessage();
        }
        return nullptr;
    }
    impl->size = ymr::Vec<2, int64_t>{{GDALGetRasterXSize(ds), GDALGetRasterYSize(ds)}};
    // GDAL's band 1 becomes index 0 here; the readers add the 1 again.
    for (int b = 1; b <= GDALGetRasterCount(ds); ++b) {
        impl->bands.push_back(readBandInfo(GDALGetRasterBand(ds, b)));
    }
    double gt[6];
    // GDAL lists x = gt[0] + gt[1] * column + gt[2] * row, then y likewise, so the constant terms
    // go into the last column of the matrix. With gt = {500000, 2, 0, 4100000, 0, -2}, column 10
    // and row 5 give (500020, 4099990). Without a transform the matrix stays the identity.
    if (GDALGetGeoTransform(ds, gt) == CE_None) {
        impl->georeferenced = true;
        ymr::Mat3d& m = impl->cellToWorld;
        m(0, 0) = gt[1], m(0, 1) = gt[2], m(0, 2) = gt[0];
        m(1, 0) = gt[4], m(1, 1) = gt[5], m(1, 2) = gt[3];
    }
    // srs belongs to the dataset and is not released here. The exported text is ours to free,
    // whether or not the export succeeded.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) {
        char* wkt = nullptr;
        if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) {
            impl->coordSys = SRSCoordSys::Create(U2W(wkt));
        }
        CPLFree(wkt);
    }
    // The handle that read the description serves the first reader.
    impl->pool.push_back(ds);
    return std::shared_ptr<GdalRasterData>(new GdalRasterData(std::move(impl)));
}

ymr::Vec<2, int64_t> GdalRasterData::getSize() const
{
    return d->size;
}

// For a band index past the end, this and the other band getters give a neutral answer instead of
// failing: false, an empty text, 0 bits or UnsignedInteger.
bool GdalRasterData::isAlphaBand(unsigned band) const
{
    return band < d->bands.size() && d->bands[band].alpha;
}

unsigned GdalRasterData::getBandCount() const
{
    return static_cast<unsigned>(d->bands.size());
}

std::wstring GdalRasterData::getBandDescription(unsigned band) const
{
    return band < d->bands.size() ? d->bands[band].description : std::wstring();
}

unsigned GdalRasterData::getBandBitDepth(unsigned band) const
{
    return band < d->bands.size() ? d->bands[band].bits : 0;
}

bool GdalRasterData::isGeoReferenced() const
{
    return d->georeferenced;
}

ymr::Mat3d GdalRasterData::getCellToWorld() const
{
    return d->cellToWorld;
}

std::vector<std::wstring> GdalRasterData::getSourceFiles() const
{
    return d->files;
}

// Everything that can be refused without GDAL is refused before a handle is taken. noDataValues
// counts only for Float32 reads, mask only for RGBA8.
IImagePtr GdalRasterData::readImage(const CellBox& cells, int pixelFormat, const std::vector<uint64_t>& bands,
                                    const std::vector<float>& noDataValues, const ymr::Color* mask) const
{
    const bool colour = pixelFormat == IImage::RGBA8;
    const bool bandsFit = colour ? bands.size() == 3 || bands.size() == 4 : bands.size() == 1;
    if ((!colour && pixelFormat != IImage::Float32) || !bandsFit) {
        return d->fail(L"Unsupported pixel format or band list for a raster read");
    }
    // The readers index the band list unchecked and rely on this loop.
    for (uint64_t b : bands) {
        if (b >= d->bands.size()) {
            return d->fail(L"The raster has no band " + std::to_wstring(b));
        }
    }
    // Has to come before the subtractions below, where a negative extent would turn into a huge
    // unsigned number.
    if (isEmptyCellBox(cells)) {
        return d->fail(L"Empty cell region for a raster read");
    }
    const uint64_t w = static_cast<uint64_t>(cells.max[0] - cells.min[0]);
    const uint64_t h = static_cast<uint64_t>(cells.max[1] - cells.min[1]);
    // Each side is tested before the product, which is then at most 2^32 and cannot overflow 64
    // bits.
    if (w > kMaxReadSide || h > kMaxReadSide || w * h > kMaxReadCells) {
        return d->fail(L"Cell region too large for one raster read");
    }
    // Declared before the handle, so that it is already in force when the handle opens a dataset
    // and still there when the handle goes back to the pool.
    GdalCall call;
    Impl::Handle handle(*d);
    if (!handle.get()) {
        return d->fail(L"Could not open the raster again for reading: " + GdalCall::LastMessage());
    }
    // A region within the limits can still be too large for the free memory. That becomes a null
    // image like other failures, and the handle returns to the pool all the same.
    try {
        return colour ? d->readColour(handle.get(), cells, bands, mask)
                      : d->readFloat(handle.get(), cells, bands[0], noDataValues);
    } catch (const std::bad_alloc&) {
        return d->fail(L"Out of memory while reading the raster");
    }
}

IRasterData::SampleFormat GdalRasterData::getBandSampleFormat(unsigned band) const
{
    return band < d->bands.size() ? d->bands[band].sampleFormat : UnsignedInteger;
}

// Gives the raw value the dataset declares, before scale and offset; value is left alone when
// there is none. Images from readImage() carry IImage::NoDataValue in its place.
bool GdalRasterData::getNoDataValue(unsigned band, double& value) const
{
    if (band >= d->bands.size() || !d->bands[band].hasNoData) {
        return false;
    }
    value = d->bands[band].noData;
    return true;
}

std::wstring GdalRasterData::getBandUnit(unsigned band) const
{
    return band < d->bands.size() ? d->bands[band].unit : std::wstring();
}

// Null when the dataset names no coordinate system or its text could not be exported.
std::shared_ptr<SRSCoordSys> GdalRasterData::getCoordSys() const
{
    return d->coordSys;
}

} // namespace kvo
