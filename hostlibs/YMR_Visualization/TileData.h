#pragma once
// The content of one tile as the city generator made it: meshes in coordinates relative to the
// tile's origin, their materials, the features' own 3D models placed by instances, and the
// annotations of annotation layers.
//
// Texture and model paths are absolute or relative to the resolver that ResolveTilePaths is given;
// after ResolveTilePaths they are absolute. One tile belongs to one thread.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Color.h"
#include "YMR_Core/Mat.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

class TextureCache;

class TileData
{
public:
    struct Material
    {
        ymr::Color diffuse{255, 255, 255, 255};
        std::wstring texture; // empty: none
        QImage image;         // the texture once loaded (resolveAndLoadAll)
    };
    struct Vertex
    {
        float position[3] = {0, 0, 0};
        float uv[2] = {0, 0};
    };
    struct Mesh
    {
        uint32_t material = 0;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices; // three per triangle
    };
    struct Instance
    {
        ymr::Mat4d transform = ymr::Mat4d::identity(); // model to tile coordinates
        int16_t classId = -1;
        int64_t featureId = -1;
    };
    // Every instance of one model file (".sff").
    struct ModelGroup
    {
        std::wstring model;
        std::vector<Instance> instances;
    };
    struct Annotation
    {
        int16_t classId = -1;
        int64_t featureId = -1;
        std::string text;               // UTF-8
        double position[3] = {0, 0, 0}; // relative to the tile's origin, like the meshes
    };

    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<ModelGroup> modelGroups;
    std::vector<Annotation> annotations;

    // The index of a material of that colour and texture, added when missing.
    uint32_t material(const ymr::Color& diffuse, const std::wstring& texture);
    // The group of a model file, added when missing.
    ModelGroup& modelGroup(const std::wstring& model);

    // The box of the content: every mesh vertex, the position of every instance (the
    // translation of its matrix) and of every annotation. Empty (min > max) when there is none.
    ymr::BBox<3, float> bounds() const;
    bool isEmpty() const { return meshes.empty() && modelGroups.empty() && annotations.empty(); }

    // Loads every material's texture (through the cache when given). Textures that cannot be
    // loaded stay null and their meshes draw in the plain colour; returns how many failed.
    int resolveAndLoadAll(TextureCache* cache = nullptr);
};

using TileDataPtr = std::shared_ptr<TileData>;

} // namespace kvo
