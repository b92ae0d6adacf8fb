/*
 * Cuts the imported region into tiles and writes the leaf tiles to files, keeping one record for
 * each. prepare must succeed first, because it sets the bands, the leaf level and the tile counts
 * that reading and naming depend on. Height tiles are read whole by readTile and arrive in
 * processTile as an image; texture tiles arrive there without one and are read and written band by
 * band in writeTexture. Worker threads share only the records and the first failure, both under
 * the mutex, and takeRecords hands the records over at the end.
 */
#include "core_api/Import/Raster/RasterTileIO.h"

#include "core_api/Import/Raster/DdsWriter.h"
#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/Import/Raster/RasterDataImporter.h"
#include "core_api/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Raster/ImageUtil.h"
#include "YMR_Raster/ImageUtils.h"
#include "YMR_Raster/RasterUtils.h"
#include "YMR_Raster/YmrGridRasterData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace kvo::api {

namespace {
// Decimal digits of n: ceil(log10(n + 1)); 0 has none.
int digits(int64_t n)
{
    int d = 0;
    for (; n > 0; n /= 10) {
        ++d;
    }
    return d;
}

std::wstring padded(int64_t value, int width)
{
    std::wstring text = std::to_wstring(value);
    // The size test comes before the subtraction, which would wrap around for a text longer than
    // width. A width of 0, as digits gives for 0, leaves the text as it is, so level 0 of a
    // single-level pyramid is still "0".
    return text.size() < static_cast<size_t>(width) ? std::wstring(width - text.size(), L'0') + text : text;
}
} // namespace

RasterTileIO::RasterTileIO(const kvo::CellBox& region, int64_t sizeMultiple, const kvo::IRasterData* raster,
                           const RasterDataImporter* importer, const RasterDataImportConfig* config,
                           std::shared_ptr<kvo::SRSCoordSys> sourceCS)
    : m_region(region), m_sizeMultiple(sizeMultiple), m_raster(raster), m_importer(importer),
      m_config(config), m_sourceCS(std::move(sourceCS))
{
}

bool RasterTileIO::prepare(std::wstring& why)
{
    m_levelZeroTiles = kvo::ImagePyramid::TilesOnLevel(imageSize(), TileSize, 0);
    if (m_levelZeroTiles[0] * m_levelZeroTiles[1] == 0) {
        why = L"no tiles to make";
        return false;
    }
    std::vector<unsigned long long> bands;
    m_config->getBands(bands);
    if (bands.empty()) {
        why = L"the configuration names no bands to read (colour mode " +
              std::to_wstring(m_config->colorMode) + L")";
        KVO_LOG_WARN(logsrc::RasterDataImporter, why);
        return false;
    }
    const unsigned count = m_raster->getBandCount();
    for (size_t i = 0; i < bands.size(); ++i) {
        // Band numbers start at 0, so a raster of 4 bands accepts 0 to 3, and a configured 4 is
        // reported as "4 / 4". The number after # is the position in the configured list.
        if (bands[i] >= count) {
            why = L"invalid band number #" + std::to_wstring(i) + L": " + std::to_wstring(bands[i]) + L" / " +
                  std::to_wstring(count);
            KVO_LOG_WARN(logsrc::RasterDataImporter, why);
            return false;
        }
    }
    m_bands.assign(bands.begin(), bands.end());
    m_noDataValues.clear();
    // NaN stands for no configured value. The list then stays empty and the reader is given no
    // value to treat as missing.
    if (!std::isnan(m_config->noHeightValue)) {
        m_noDataValues.push_back(m_config->noHeightValue);
    }
    m_leafLevel = kvo::ImagePyramid::GetLeafLevel(imageSize(), TileSize);
    return true;
}

kvo::ImagePyramid::Size RasterTileIO::imageSize() const
{
    return kvo::ImagePyramid::Size{{m_region.max[0] - m_region.min[0], m_region.max[1] - m_region.min[1]}};
}

bool RasterTileIO::isTexture() const
{
    return m_config->isTexture();
}

int RasterTileIO::pixelFormat() const
{
    return isTexture() ? kvo::IImage::RGBA8 : kvo::IImage::Float32;
}

kvo::CellBox RasterTileIO::tileCells(int64_t column, int64_t row) const
{
    const kvo::ImagePyramid::Size size = imageSize();
    // An edge tile is rounded up to m_sizeMultiple and may reach past the region. With a width of
    // 5001 and a multiple of 4, column 2 has 5001 - 4096 = 905 cells left and becomes 908 wide;
    // columns 0 and 1 are held at 2048.
    const int64_t w =
        std::min(kvo::ImageUtil::NextMultiple(size[0] - column * TileSize, m_sizeMultiple), TileSize);
    const int64_t h =
        std::min(kvo::ImageUtil::NextMultiple(size[1] - row * TileSize, m_sizeMultiple), TileSize);
    const int64_t x = m_region.min[0] + column * TileSize, y = m_region.min[1] + row * TileSize;
    return kvo::makeCellBox(x, y, x + w, y + h);
}

kvo::IImagePtr RasterTileIO::readCells(const kvo::CellBox& cells, int64_t column, int64_t row)
{
    const ymr::Color mask = m_config->colorMask;
    // The reader logs why it failed on this thread, which is not the import's.
    kvo::log::LogTrap trap;
    kvo::IImagePtr image = m_raster->readImage(cells, pixelFormat(), m_bands, m_noDataValues, &mask);
    if (!image) {
        noteFailure(L"Could not read the cells of the tile at column " + std::to_wstring(column) + L", row " +
                        std::to_wstring(row),
                    trap.text());
    }
    return image;
}

kvo::IImagePtr RasterTileIO::readTile(int64_t column, int64_t row)
{
    return readCells(tileCells(column, row), column, row);
}

bool RasterTileIO::writeTexture(const kvo::ImagePyramid::TileKey& key, const std::wstring& path,
                                unsigned& width, unsigned& height)
{
    const int64_t column = key.column, row = key.row;
    const kvo::CellBox cells = tileCells(column, row);
    width = static_cast<unsigned>(cells.max[0] - cells.min[0]);
    height = static_cast<unsigned>(cells.max[1] - cells.min[1]);
    const unsigned levels = kvo::IImage::FullChainLevels(width, height);
    const int c = m_config->imageClassification;
    // Only the DXT1 start can lead to a second pass. RGBA8 already stores alpha, so it skips the
    // opacity test below.
    int format = (c == 0 || c == 1 || c == 2) ? kvo::IImage::DXT1 : kvo::IImage::RGBA8;
    for (;;) {
        kvo::log::LogTrap trap;
        DdsFileWriter file;
        bool ok = file.open(path, width, height, levels, format);
        // The chain hands its bytes to file through this reference, so file must be declared
        // before chain and outlive it.
        kvo::BandedMipChain chain(width, height, format, [&file](const uint8_t* bytes, size_t size) {
            return file.write(bytes, size);
        });
        bool restart = false;
        // A tile of 908 rows is read as 14 bands of 64 and a last one of 12. The 64 rows are a
        // multiple of DXT's 4-row blocks, so a full band never splits a block.
        for (int64_t y = cells.min[1]; ok && y < cells.max[1]; y += BandRows) {
            const kvo::CellBox band =
                kvo::makeCellBox(cells.min[0], y, cells.max[0], std::min(y + BandRows, cells.max[1]));
            const kvo::IImagePtr rows = readCells(band, column, row);
            if (!rows) {
                // The file is closed before it is removed, since Windows does not delete a file
                // that is open for writing. readCells has already noted the reason.
                file.close();
                std::remove(kvo::W2U(path).c_str());
                return false;
            }
            // Tested before the rows are added. One band that is not fully opaque is enough to
            // give up the pass, even when earlier bands are already in the file.
            if (format == kvo::IImage::DXT1 &&
                kvo::ImageUtil::ComputeAlphaHint(*rows) != kvo::ImageUtil::AlphaOpaque) {
                restart = true;
                break;
            }
            ok = chain.addRows(rows->data(), rows->height());
        }
        ok = ok && (restart || chain.finish());
        // close comes first in the condition so that it runs even when writing has failed; its own
        // failure counts as a failed tile too. On a restart finish is skipped, as the next pass
        // opens the same path again and writes it from the top.
        if (!file.close() || !ok) {
            noteFailure(L"Could not write the tile " + tileName(key), trap.text());
            std::remove(kvo::W2U(path).c_str());
            return false;
        }
        if (!restart) {
            return true;
        }
        // The next pass no longer meets the DXT1 test, so the loop runs twice at most.
        format = kvo::IImage::DXT5;
    }
}

void RasterTileIO::noteFailure(const std::wstring& what, const std::wstring& why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first failure is kept; later ones from other threads do not replace it.
    if (m_failure.empty()) {
        m_failure = what + (why.empty() ? L"." : L": " + why);
    }
}

std::wstring RasterTileIO::failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

std::wstring RasterTileIO::tileName(const kvo::ImagePyramid::TileKey& key) const
{
    return padded(key.level, digits(m_leafLevel)) + L"_" + padded(key.column, digits(m_levelZeroTiles[0])) +
           L"_" + padded(key.row, digits(m_levelZeroTiles[1])) + (isTexture() ? L".dds" : L".ymrgrd");
}

bool RasterTileIO::processTile(const kvo::ImagePyramid::TileKey& key, const kvo::IImagePtr& image, unsigned)
{
    if (key.level != m_leafLevel || (!image && !isTexture())) {
        return true;
    }
    // Read from right to left: a cell of the tile is moved to the tile's place in its level,
    // scaled to full resolution, moved by the region's corner and then taken to world coordinates.
    // With a region starting at (100, 50), cell (0, 0) of column 1, row 0 becomes raster cell
    // (2148, 50). The scale is 1 here, because only the leaf level gets this far.
    const ymr::Mat3d matrix = m_raster->getCellToWorld() *
                              ymr::translation2d(double(m_region.min[0]), double(m_region.min[1])) *
                              ymr::scaling2d(std::ldexp(1.0, m_leafLevel - key.level)) *
                              ymr::translation2d(double(key.column) * TileSize, double(key.row) * TileSize);
    std::wstring rel, abs;
    m_importer->internalResourceName(tileName(key), rel, abs);
    // For a texture without an image these start at 0 and writeTexture fills them in; the record
    // and the footprint below need the final size.
    unsigned width = image ? image->width() : 0, height = image ? image->height() : 0;
    if (isTexture()) {
        // Read here in bands; the reading and writing note their own failures.
        if (abs.empty() || !writeTexture(key, abs, width, height)) {
            if (abs.empty()) {
                noteFailure(L"Could not write the tile " + tileName(key), std::wstring());
            }
            return false;
        }
    } else {
        kvo::log::LogTrap trap;
        if (abs.empty() || !kvo::YmrGridRasterData::Save(abs, *image, matrix, m_sourceCS.get())) {
            noteFailure(L"Could not write the tile " + tileName(key), trap.text());
            return false;
        }
    }
    RasterTileRecord record;
    record.uri = rel;
    record.cellsX = width;
    record.cellsY = height;
    record.offsetX = int64_t(key.column) * TileSize;
    record.offsetY = int64_t(key.row) * TileSize;
    record.cellOrientation = matrix;
    record.level = key.level;
    const ymr::Vec<3, double>& offset = m_config->offset;
    // The matrix includes the configured offset, so it is taken off again after the cell-to-world
    // step: with an offset of 500, a world x of 1500 is recorded as 1000.
    record.footprint = kvo::RasterUtils::BBox(ymr::translation2d(-offset[0], -offset[1]) * matrix,
                                              kvo::makeCellBox(0, 0, width, height));
    if (!isTexture()) {
        record.valueRange = kvo::ImageUtils::MinMaxRange(*image);
    }
    // Locked only for the push, so that threads do not wait for each other while reading and
    // writing tiles.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles.push_back(std::move(record));
    return true;
}

std::vector<RasterTileRecord> RasterTileIO::takeRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RasterTileRecord> tiles = std::move(m_tiles);
    // Tiles finish in whatever order the threads reach them; sorting makes the order of the
    // records the same from run to run.
    std::sort(tiles.begin(), tiles.end(), [](const RasterTileRecord& a, const RasterTileRecord& b) {
        return std::tie(a.level, a.offsetY, a.offsetX) < std::tie(b.level, b.offsetY, b.offsetX);
    });
    return tiles;
}

} // namespace kvo::api
