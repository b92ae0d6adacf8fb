#pragma once
// The ground cut along the edges of the images draped on it: for each image the parts of the
// ground's triangles that lie on it, with their texture coordinates, and the parts that lie on
// none. Where images overlap, the later one in the list lies on top.
//
// The cut is made in each image's texture coordinates, so an image in another coordinate system
// than the ground's is cut along its own edges; points on a cut are placed by interpolation along
// the triangle's edge.

#include "YMR_SmartCity/GroundTexture.h"
#include "YMR_Tin/TinSurface.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kvo {

class GroundDrape
{
public:
    struct Mesh
    {
        int texture = -1; // index into the images; -1: the parts on no image
        std::vector<TinSurface::Point3> positions;
        std::vector<std::array<float, 2>> uvs; // one per position; (0, 0) on no image
        std::vector<uint32_t> indices;         // three per triangle, in the ground's winding
    };

    // corners: three per triangle. One mesh per image that holds a part, then the parts on none.
    static std::vector<Mesh> Cut(const std::vector<TinSurface::Point3>& corners,
                                 const std::vector<GroundTexture>& images);

private:
    GroundDrape() = delete;
};

} // namespace kvo
