/*
 * Collects a tile's materials and model groups without duplicates, measures its extent and loads
 * its textures. Meshes refer to materials by the index handed out here, so entries must not be
 * reordered or removed once used.
 */
#include "YMR_Visualization/TileData.h"

#include "YMR_Visualization/TextureCache.h"

namespace kvo {

// A linear search on both colour and texture; the same texture in another colour is a separate
// material.
uint32_t TileData::material(const ymr::Color& diffuse, const std::wstring& texture)
{
    for (size_t i = 0; i < materials.size(); ++i) {
        if (materials[i].diffuse == diffuse && materials[i].texture == texture) {
            return uint32_t(i);
        }
    }
    materials.push_back({diffuse, texture, QImage()});
    return uint32_t(materials.size() - 1);
}

// The reference points into the vector, so a later call that adds a group may invalidate it.
TileData::ModelGroup& TileData::modelGroup(const std::wstring& model)
{
    for (ModelGroup& g : modelGroups) {
        if (g.model == model) {
            return g;
        }
    }
    modelGroups.push_back({model, {}});
    return modelGroups.back();
}

ymr::BBox<3, float> TileData::bounds() const
{
    ymr::BBox<3, float> box;
    for (const Mesh& mesh : meshes) {
        for (const Vertex& v : mesh.vertices) {
            box.add(ymr::Vec<3, float>{{v.position[0], v.position[1], v.position[2]}});
        }
    }
    for (const ModelGroup& g : modelGroups) {
        for (const Instance& inst : g.instances) {
            const ymr::Mat4d& m = inst.transform;
            // The translation is divided by the matrix's w, with 0 taken as 1: x = 10 with w = 2
            // gives 5. The model's own size is not included.
            const double w = m(3, 3) != 0.0 ? m(3, 3) : 1.0;
            box.add(ymr::Vec<3, float>{{float(m(0, 3) / w), float(m(1, 3) / w), float(m(2, 3) / w)}});
        }
    }
    for (const Annotation& a : annotations) {
        box.add(ymr::Vec<3, float>{{float(a.position[0]), float(a.position[1]), float(a.position[2])}});
    }
    return box;
}

int TileData::resolveAndLoadAll(TextureCache* cache)
{
    int failed = 0;
    for (Material& m : materials) {
        if (m.texture.empty() || !m.image.isNull()) {
            continue;
        }
        m.image = cache ? cache->get(m.texture) : TextureCache::Load(m.texture);
        // Counts materials, not files: two materials sharing one missing texture add 2. Failed
        // ones stay null and are tried again on the next call.
        failed += m.image.isNull() ? 1 : 0;
    }
    return failed;
}

} // namespace kvo
