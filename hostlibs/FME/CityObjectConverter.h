#pragma once
// Turns the city objects of a parsed CityGML document into rows of a model exchange file:
// each top-level object (with its parts and boundary surfaces) becomes one feature with its
// footprint, its 3D model (triangles grouped by texture or material, relative to the model's
// lowest corner) and its attributes; a relief becomes a terrain surface of triangles.
//
// Objects go to a table by their kind: buildings, bridges and tunnels to BUILDINGS,
// vegetation to TREES, water bodies to WATER_AREAS, land use to COVERAGES, roads, tracks and
// squares to ROADS, railways to RAILS, reliefs to SURFACES, everything else to POINTS.
//
// Texture names are kept only when they are plain relative paths (no scheme, no "..", not
// absolute); the others are left out with a warning, and nothing is fetched.

#include "FME/ConversionLog.h"
#include "FME/ConvertedFeature.h"

#include <vector>

namespace citygml {
class CityModel;
} // namespace citygml

namespace fme {

class CityObjectConverter
{
public:
    // lod: the level of detail to take (0 to 4), or -1 for the highest each object has.
    CityObjectConverter(int lod, ConversionLog& log);

    // Converts the top-level objects of model in their order; objects without geometry at the
    // level asked for are counted in skipped and left out.
    void convert(const citygml::CityModel& model, std::vector<ConvertedFeature>& out, size_t& skipped);

    // A texture reference as a relative name with "/" separators, or empty when it is a URL,
    // absolute, or leaves its folder.
    static std::wstring RelativeTextureName(const std::string& url);

private:
    int m_lod;
    ConversionLog& m_log;
    bool m_themesNamed = false; // the themes left out were named once
};

} // namespace fme
