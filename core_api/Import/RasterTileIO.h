#pragma once
// The tile writer of a raster import: the raster region as a tiled image for the image
// pyramid, and the processor that writes every leaf tile into the import's resource folder (a
// DDS texture with MIP maps, or a height grid) and notes a record of it. Lives on the stack of
// one import; the pyramid calls readTile and processTile from several threads at once.

#include "core_api/Import/RasterTileRecord.h"

#include "YMR_CityModelBase/ImagePyramid.h"
#include "YMR_Raster/IRasterData.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kvo {
class SRSCoordSys;
}

namespace kvo::api {

class RasterDataImporter;
struct RasterDataImportConfig;

class RasterTileIO : public kvo::ImagePyramid::ITiledImage, public kvo::ImagePyramid::IImageProcessor
{
public:
    static const int64_t TileSize = 2048;

    // All pointers must outlive the writer; sourceCS may be null.
    RasterTileIO(const kvo::CellBox& region, int64_t sizeMultiple, const kvo::IRasterData* raster,
                 const RasterDataImporter* importer, const RasterDataImportConfig* config,
                 std::shared_ptr<kvo::SRSCoordSys> sourceCS);

    // Checks what the run needs before any tile is read: tiles to make, bands that exist (a WARN
    // line names the first that does not). False when the run cannot go on.
    bool prepare();

    kvo::IImagePtr readTile(int64_t column, int64_t row) override;
    kvo::ImagePyramid::Size imageSize() const override;
    int64_t tileSize() const override { return TileSize; }
    bool isTexture() const override;
    int pixelFormat() const override;

    // Writes a leaf tile and notes its record; other levels are passed over. False (the build
    // stops) when the file could not be written.
    bool processTile(const kvo::ImagePyramid::TileKey& key, const kvo::IImagePtr& image,
                     unsigned worker) override;

    // The records of the tiles written, by level, row and column.
    std::vector<RasterTileRecord> takeRecords();
    // True when a tile could not be written.
    bool writeFailed() const { return m_writeFailed; }
    int leafLevel() const { return m_leafLevel; }

private:
    std::wstring tileName(const kvo::ImagePyramid::TileKey& key) const;

    kvo::CellBox m_region;
    int64_t m_sizeMultiple;
    kvo::ImagePyramid::Size m_levelZeroTiles{};
    const kvo::IRasterData* m_raster;
    const RasterDataImporter* m_importer;
    const RasterDataImportConfig* m_config;
    std::shared_ptr<kvo::SRSCoordSys> m_sourceCS;
    std::vector<uint64_t> m_bands;
    std::vector<float> m_noDataValues;
    int m_leafLevel = 0;

    std::mutex m_mutex; // guards m_tiles
    std::vector<RasterTileRecord> m_tiles;
    std::atomic<bool> m_writeFailed{false};
};

} // namespace kvo::api
