#pragma once
// What a 3D view shows: the generated content of a model (buildings, areas, ground) as coloured
// triangle meshes in the model's coordinate system. Built once by the host when it opens the
// view, then only read, from any thread.

#include "YMR_Core/SRSCoordSys.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvo {

struct RGXScene
{
    struct Mesh
    {
        std::vector<std::array<double, 3>> positions;
        std::vector<uint32_t> indices; // three per triangle
        std::array<uint8_t, 4> color{{200, 200, 200, 255}};
        // Terrain: what heights are found on.
        bool ground = false;
    };

    SRSCoordSysPtr coordSys; // the model's; may be null for a scene without a place
    std::vector<Mesh> meshes;
};
using RGXScenePtr = std::shared_ptr<const RGXScene>;

} // namespace kvo
