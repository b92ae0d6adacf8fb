#pragma once
// A model processor that collects what the city generator makes into a tile's content: the
// features' meshes and the ground, with coordinates relative to the origin it is given, and the
// features' own models as instances. Materials are plain colours by class type; the ground takes
// the images draped on it (the image itself, in white, where it lies on one).

#include "YMR_Core/BBox.h"
#include "YMR_SmartCity/IModelProcessor.h"
#include "YMR_Visualization/TileData.h"

#include <array>
#include <vector>

namespace kvo {

class TileDataModelProcessor : public IModelProcessor
{
public:
    explicit TileDataModelProcessor(const ymr::Vec<3, double>& origin);

    bool processFeature(const GeneratedFeature& feature) override;
    bool processTerrain(const TinSurfacePtr& ground) override;
    bool processTexturedTerrain(const TinSurfacePtr& ground,
                                const std::vector<GroundTexture>& textures) override;

    // The content collected so far; null until something was generated.
    TileDataPtr getTileData() const { return m_tile; }

    // The colour that features of the class type (TerrainSurface for the ground) are drawn in.
    static ymr::Color ColorOf(ClassType type);

private:
    TileData& tile();
    void addAnnotations(const GeneratedFeature& feature);
    void addMesh(uint32_t material, const std::vector<TinSurface::Point3>& positions,
                 const std::vector<uint32_t>& indices,
                 const std::vector<std::array<float, 2>>* uvs = nullptr);
    // The corners of the ground's visible triangles, three each.
    static std::vector<TinSurface::Point3> groundCorners(const TinSurface& ground);

    ymr::Vec<3, double> m_origin;
    TileDataPtr m_tile;
};

} // namespace kvo
