#pragma once
// Builds the city model of one batch (CityGmlBatches) straight from its UTF-8 text, for the
// markup of plain buildings: buildings, building parts and their boundary surfaces, LOD1-4
// solids and multi-surfaces of polygons (posList or pos, interior rings), ids, names,
// descriptions, the building attributes and generic attributes. The objects are made, tessellated
// and finished by the CityGML library itself, as its own parser makes them, so the converter
// gets the same city in a fraction of the time.
//
// The reader is strict: anything it has no rule for (another element or attribute, a reference,
// an appearance, a comment, a text in pieces or empty, a number it cannot read exactly, a ring of
// fewer than four points) declines the batch, and the caller parses it with the library's
// parser, so the result never changes silently.

#include <cstddef>
#include <memory>
#include <string>

namespace citygml {
class CityGMLLogger;
class CityModel;
class ParserParams;
} // namespace citygml

namespace fme {

class CityGmlReader
{
public:
    // Off sends every batch to the library's parser (for comparisons); On by default.
    enum class Mode
    {
        On,
        Off
    };
    static void SetMode(Mode mode);
    static Mode GetMode();
    // Batches this process built with the reader.
    static size_t BatchesRead();

    // The model of a batch document, or null when the reader declines it.
    static std::shared_ptr<const citygml::CityModel>
    Read(const std::string& document, const citygml::ParserParams& params,
         const std::shared_ptr<citygml::CityGMLLogger>& logger);
};

} // namespace fme
