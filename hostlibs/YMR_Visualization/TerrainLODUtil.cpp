/*
 * Flattens a tile into batches of triangles and hands them to the CPU renderer. The tile first
 * goes through TileData2SFF::ToSff, so models are already expanded into placed meshes, and each
 * resulting mesh becomes one batch with its material's colour and image. A scene holds its own
 * data and can be drawn after the tile is gone.
 */
#include "YMR_Visualization/TerrainLODUtil.h"

#include "YMR_Visualization/TextureCache.h"
#include "YMR_Visualization/TileData.h"
#include "YMR_Visualization/TileData2SFF.h"

#include <cmath>

namespace kvo {

void SnapshotScene::draw(SoftwareRasterizer& renderer) const
{
    for (const Batch& b : batches) {
        renderer.drawTriangles(b.vertices, b.indices, b.texture.isNull() ? nullptr : &b.texture);
    }
}

SnapshotScenePtr TerrainLODUtil::CreateLODSnapshotScene(const TileData& tile, TextureCache* cache)
{
    SffFile sff;
    // The result is ignored: false only means that some model was left out, and the rest still
    // draws.
    TileData2SFF::ToSff(tile, nullptr, sff);

    std::vector<QImage> textures(sff.materials.size());
    for (size_t i = 0; i < sff.materials.size(); ++i) {
        // ToSff puts the tile's materials first and in order, so index i names the same material
        // in both lists; model materials follow and have no preloaded image.
        if (i < tile.materials.size() && !tile.materials[i].image.isNull()) {
            textures[i] = tile.materials[i].image;
        } else if (!sff.materials[i].texture.empty()) {
            textures[i] =
                cache ? cache->get(sff.materials[i].texture) : TextureCache::Load(sff.materials[i].texture);
        }
    }

    auto scene = std::make_shared<SnapshotScene>();
    for (const SffFile::Mesh& mesh : sff.meshes) {
        SnapshotScene::Batch batch;
        const SffFile::Material& m = sff.materials[mesh.material];
        std::array<uint8_t, 4> color;
        for (size_t c = 0; c < 4; ++c) {
            // Clamped before scaling so that the cast cannot wrap: 0.5 gives 127.5, rounded to
            // 128, and 1.2 gives 255.
            color[c] = uint8_t(std::lround(std::min(1.0f, std::max(0.0f, m.diffuse[c])) * 255.0f));
        }
        batch.vertices.reserve(mesh.vertices.size());
        for (const SffFile::Vertex& v : mesh.vertices) {
            SoftwareRasterizer::Vertex out;
            out.position = {{v.position[0], v.position[1], v.position[2]}};
            out.u = v.uv[0];
            out.v = v.uv[1];
            out.color = color;
            batch.vertices.push_back(out);
        }
        batch.indices = mesh.indices;
        batch.texture = textures[mesh.material];
        scene->batches.push_back(std::move(batch));
    }
    return scene;
}

} // namespace kvo
