#include "core_api/Import/Raster/RasterTileIO.h"

#include "core_api/Import/Raster/DdsWriter.h"
#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/Import/Raster/RasterDataImporter.h"
#include "core_api/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Raster/ImageUtil.h"
#include "YMR_Raster/ImageUtils.h"
#include "YMR_Raster/RasterUtils.h"
#include "YMR_Raster/YmrGridRasterData.h"

#include <algorithm>
#include <cmath>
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
        if (bands[i] >= count) {
            why = L"invalid band number #" + std::to_wstring(i) + L": " + std::to_wstring(bands[i]) + L" / " +
                  std::to_wstring(count);
            KVO_LOG_WARN(logsrc::RasterDataImporter, why);
            return false;
        }
    }
    m_bands.assign(bands.begin(), bands.end());
    m_noDataValues.clear();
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

kvo::IImagePtr RasterTileIO::readTile(int64_t column, int64_t row)
{
    const kvo::ImagePyramid::Size size = imageSize();
    const int64_t w =
        std::min(kvo::ImageUtil::NextMultiple(size[0] - column * TileSize, m_sizeMultiple), TileSize);
    const int64_t h =
        std::min(kvo::ImageUtil::NextMultiple(size[1] - row * TileSize, m_sizeMultiple), TileSize);
    const int64_t x = m_region.min[0] + column * TileSize, y = m_region.min[1] + row * TileSize;
    const ymr::Color mask = m_config->colorMask;
    // The reader logs why it failed on this thread, which is not the import's.
    kvo::log::LogTrap trap;
    kvo::IImagePtr image = m_raster->readImage(kvo::makeCellBox(x, y, x + w, y + h), pixelFormat(), m_bands,
                                               m_noDataValues, &mask);
    if (!image) {
        noteFailure(L"Could not read the cells of the tile at column " + std::to_wstring(column) + L", row " +
                        std::to_wstring(row),
                    trap.text());
    }
    return image;
}

void RasterTileIO::noteFailure(const std::wstring& what, const std::wstring& why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
    if (!image || key.level != m_leafLevel) {
        return true;
    }
    const ymr::Mat3d matrix = m_raster->getCellToWorld() *
                              ymr::translation2d(double(m_region.min[0]), double(m_region.min[1])) *
                              ymr::scaling2d(std::ldexp(1.0, m_leafLevel - key.level)) *
                              ymr::translation2d(double(key.column) * TileSize, double(key.row) * TileSize);
    kvo::log::LogTrap trap;
    std::wstring rel, abs;
    m_importer->internalResourceName(tileName(key), rel, abs);
    bool written = false;
    if (!abs.empty()) {
        if (isTexture()) {
            const auto hint = kvo::ImageUtil::ComputeAlphaHint(*image);
            const int c = m_config->imageClassification;
            const int format =
                (c == 0 || c == 1 || c == 2)
                    ? (hint == kvo::ImageUtil::AlphaOpaque ? kvo::IImage::DXT1 : kvo::IImage::DXT5)
                    : kvo::IImage::RGBA8;
            const kvo::IImagePtr chain =
                kvo::ImageUtil::CreateMipmaps(*image, format, hint != kvo::ImageUtil::AlphaOpaque);
            written = chain && writeDds(*chain, abs);
        } else {
            written = kvo::YmrGridRasterData::Save(abs, *image, matrix, m_sourceCS.get());
        }
    }
    if (!written) {
        noteFailure(L"Could not write the tile " + tileName(key), trap.text());
        return false;
    }
    RasterTileRecord record;
    record.uri = rel;
    record.cellsX = image->width();
    record.cellsY = image->height();
    record.offsetX = int64_t(key.column) * TileSize;
    record.offsetY = int64_t(key.row) * TileSize;
    record.cellOrientation = matrix;
    record.level = key.level;
    const ymr::Vec<3, double>& offset = m_config->offset;
    record.footprint = kvo::RasterUtils::BBox(ymr::translation2d(-offset[0], -offset[1]) * matrix,
                                              kvo::makeCellBox(0, 0, image->width(), image->height()));
    if (!isTexture()) {
        record.valueRange = kvo::ImageUtils::MinMaxRange(*image);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles.push_back(std::move(record));
    return true;
}

std::vector<RasterTileRecord> RasterTileIO::takeRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RasterTileRecord> tiles = std::move(m_tiles);
    std::sort(tiles.begin(), tiles.end(), [](const RasterTileRecord& a, const RasterTileRecord& b) {
        return std::tie(a.level, a.offsetY, a.offsetX) < std::tie(b.level, b.offsetY, b.offsetX);
    });
    return tiles;
}

} // namespace kvo::api
