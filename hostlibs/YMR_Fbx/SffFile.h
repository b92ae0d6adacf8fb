#pragma once
// Our internal mesh format (".sff"): a 3D model as lists of triangles grouped by material,
// ready to be drawn. Materials carry a diffuse colour and the name of a diffuse texture file,
// relative to the folder of the ".sff" file (a plain file name or one with sub-folders).
//
// Layout, little-endian: "SFF1", a 32-bit version (1), the box (six doubles: minimum x, y, z,
// maximum x, y, z), the material count and per material four floats (diffuse red, green,
// blue, alpha, 0 to 1) and the texture name (32-bit byte count, UTF-8); the mesh count and per
// mesh its material index, its vertex count and per vertex eight floats (position, normal,
// texture coordinate), its index count and the 32-bit indexes (three per triangle).

#include "YMR_Core/BBox.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

struct SffFile
{
    struct Material
    {
        std::array<float, 4> diffuse{{1.0f, 1.0f, 1.0f, 1.0f}};
        std::wstring texture; // empty: none
    };
    struct Vertex
    {
        float position[3] = {0, 0, 0};
        float normal[3] = {0, 0, 1};
        float uv[2] = {0, 0};
    };
    struct Mesh
    {
        uint32_t material = 0;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
    };

    std::vector<Material> materials;
    std::vector<Mesh> meshes;

    // The box of the vertices (empty when there are none).
    ymr::BBox3d bounds() const;
    size_t triangleCount() const;

    std::vector<uint8_t> toBytes() const;
    // False, file unchanged, for bytes that are not a whole ".sff" of this version or that
    // index outside their lists.
    static bool FromBytes(const std::vector<uint8_t>& bytes, SffFile& file);
    // True exactly for the bytes FromBytes reads; checks them in place, without building the
    // model (an import checks every model it takes over as it is).
    static bool IsWhole(const std::vector<uint8_t>& bytes);

    bool write(const std::wstring& path) const;
    static bool Read(const std::wstring& path, SffFile& file);
};

} // namespace kvo
