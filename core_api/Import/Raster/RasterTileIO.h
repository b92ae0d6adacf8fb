#pragma once
// The tile writer of a raster import: the raster region as a tiled image for the image
// pyramid, and the processor that writes every leaf tile into the import's resource folder (a
// DDS texture with MIP maps, or a height grid) and notes a record of it. Lives on the stack of
// one import; the pyramid calls readTile and processTile from several threads at once.

#include "core_api/Import/Raster/RasterTileRecord.h"

#include "YMR_CityModelBase/ImagePyramid.h"
#include "YMR_Raster/IRasterData.h"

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
    static constexpr int64_t TileSize = 2048;

    // All pointers must outlive the writer; sourceCS may be null.
    RasterTileIO(const kvo::CellBox& region, int64_t sizeMultiple, const kvo::IRasterData* raster,
                 const RasterDataImporter* importer, const RasterDataImportConfig* config,
                 std::shared_ptr<kvo::SRSCoordSys> sourceCS);

    // Checks what the run needs before any tile is read: tiles to make, bands that exist (a WARN
    // line names the first that does not). False, with the reason in why, when the run cannot go
    // on.
    bool prepare(std::wstring& why);

    kvo::IImagePtr readTile(int64_t column, int64_t row) override;
    kvo::ImagePyramid::Size imageSize() const override;
    int64_t tileSize() const override { return TileSize; }
    bool isTexture() const override;
    int pixelFormat() const override;

    // Writes a leaf tile and notes its record; other levels are passed over. False (the build
    // stops) when the file could not be written.
    bool processTile(const kvo::ImagePyramid::TileKey& key, const kvo::IImagePtr& image,
                     unsigned worker) override;
    // Only the full-resolution tiles are written, so the pyramid builds no coarser level.
    int coarsestLevel() const override { return m_leafLevel; }
    // Texture tiles are read and written in bands of rows (see writeTexture).
    bool readsLeafTiles() const override { return isTexture(); }

    // The records of the tiles written, by level, row and column.
    std::vector<RasterTileRecord> takeRecords();
    // Why the first tile that could not be read or written failed (the lines its thread
    // logged); empty when none failed.
    std::wstring failure() const;
    int leafLevel() const { return m_leafLevel; }

private:
    // Rows of a texture tile read at a time; the blocks of a tiled source that a band leaves
    // unread wait in the block cache for the next band.
    static constexpr int64_t BandRows = 64;

    std::wstring tileName(const kvo::ImagePyramid::TileKey& key) const;
    // The cells of the leaf tile at column, row.
    kvo::CellBox tileCells(int64_t column, int64_t row) const;
    // The cells of a tile read in pixelFormat(); null (the failure noted) when they cannot be.
    kvo::IImagePtr readCells(const kvo::CellBox& cells, int64_t column, int64_t row);
    // Reads the texture tile in bands and writes its DDS file with the MIP chain as the bands
    // come, so that a thread holds a band and the coarser levels, never the whole tile. A
    // block-compressed tile starts as DXT1 and starts again as DXT5 at the first cell that is
    // not opaque. The tile's size in width and height; false (the failure noted, no file left)
    // when it could not be read or written.
    bool writeTexture(const kvo::ImagePyramid::TileKey& key, const std::wstring& path, unsigned& width,
                      unsigned& height);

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

    // Notes why a tile failed, from the lines its thread logged.
    void noteFailure(const std::wstring& what, const std::wstring& why);

    mutable std::mutex m_mutex; // guards m_tiles and m_failure
    std::vector<RasterTileRecord> m_tiles;
    std::wstring m_failure;
};

} // namespace kvo::api
