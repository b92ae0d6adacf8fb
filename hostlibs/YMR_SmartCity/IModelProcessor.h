#pragma once
// What the city generator hands on: one generated feature at a time, then the ground surface
// of the pass. Coordinates are those of the generator's target (tiling) system.

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/Mat.h"
#include "YMR_Data/ClassType.h"
#include "YMR_SmartCity/GroundTexture.h"
#include "YMR_Tin/TinSurface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

class CityObject;

struct GeneratedFeature
{
    struct Mesh
    {
        std::vector<TinSurface::Point3> positions;
        std::vector<uint32_t> indices; // three per triangle, counter-clockwise seen from outside
    };

    int16_t classId = -1;
    int64_t featureId = -1;
    ClassType classType = ClassType::None;
    std::wstring className;
    // The feature's row, positioned on it; valid during the call only.
    const CityObject* row = nullptr;
    // The feature's geometry in target coordinates.
    GeometryBufferPtr geometry;
    // Generated shape (extruded footprint, flat area, ribbon); empty when the feature has none.
    std::vector<Mesh> meshes;
    // The feature's own 3D model (an absolute ".sff" path; empty when none) and its placement
    // in target coordinates.
    std::wstring modelFile;
    ymr::Mat4d modelTransform = ymr::Mat4d::identity();
};

class IModelProcessor
{
public:
    virtual ~IModelProcessor() = default;
    // One feature; false stops the generator (the processor failed and says why in the log).
    virtual bool processFeature(const GeneratedFeature& feature) = 0;
    // The ground of the pass, made of the terrain surfaces of the chosen classes inside the box;
    // called once at the end when the pass has ground. The processor may keep the surface.
    virtual bool processTerrain(const TinSurfacePtr& ground) = 0;
    // The same ground with the images of the chosen terrain-texture classes that meet it (later
    // ones on top), called in place of processTerrain when there are any. A processor that draws
    // no textures takes the plain ground.
    virtual bool processTexturedTerrain(const TinSurfacePtr& ground,
                                        const std::vector<GroundTexture>& textures)
    {
        (void)textures;
        return processTerrain(ground);
    }
};

} // namespace kvo
