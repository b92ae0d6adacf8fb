#pragma once
// Turns a tile's content into a scene the CPU renderer draws: its meshes and every instance of its
// models, each batch with its material colour and texture.

#include "YMR_Visualization/SoftwareRasterizer.h"

#include <QImage>

#include <memory>
#include <vector>

namespace kvo {

class TextureCache;
class TileData;

struct SnapshotScene
{
    struct Batch
    {
        std::vector<SoftwareRasterizer::Vertex> vertices;
        std::vector<uint32_t> indices;
        QImage texture; // null: colour only
    };
    std::vector<Batch> batches;

    void draw(SoftwareRasterizer& renderer) const;
};

using SnapshotScenePtr = std::shared_ptr<const SnapshotScene>;

class TerrainLODUtil
{
public:
    // The tile's textures come from its loaded materials (resolveAndLoadAll), else from the cache
    // (when given), else from their files; a texture that cannot be loaded leaves its batch in
    // the plain colour. A model that cannot be read is left out (logged).
    static SnapshotScenePtr CreateLODSnapshotScene(const TileData& tile, TextureCache* cache = nullptr);
};

} // namespace kvo
