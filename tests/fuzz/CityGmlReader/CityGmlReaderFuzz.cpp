// The own CityGML reader on arbitrary batches: it must build a model or decline, never crash or
// hang; and whatever it builds, the library's parser must build the same (objects, ids,
// attributes, geometries, rings, vertices to the bit, triangles, themes, materials, textures and
// their coordinates).
#include "FME/CityGmlReader.h"

#include <citygml/citygml.h>
#include <citygml/citygmllogger.h>
#include <citygml/citymodel.h>
#include <citygml/cityobject.h>
#include <citygml/geometry.h>
#include <citygml/linearring.h>
#include <citygml/material.h>
#include <citygml/polygon.h>
#include <citygml/texture.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Swallows the messages of both readers, since malformed input is the normal case here. Answering
// false in isEnabledFor() also lets a caller skip building the message.
class Silent : public citygml::CityGMLLogger
{
public:
    Silent() : CityGMLLogger(LOGLEVEL::LL_ERROR) {}
    void log(LOGLEVEL, const std::string&, const char*, int) const override {}
    bool isEnabledFor(LOGLEVEL) const override { return false; }
};

// Coordinates are printed as the integer value of their bits. Decimal text would round them, and a
// plain comparison would take 0.0 and -0.0 as equal; as bits the first prints 0 and the second
// 9223372036854775808.
void dumpVertices(std::ostringstream& out, const std::vector<TVec3d>& vertices)
{
    for (const TVec3d& v : vertices) {
        double xyz[3] = {v.x, v.y, v.z};
        uint64_t bits[3];
        std::memcpy(bits, xyz, sizeof bits);
        out << bits[0] << ' ' << bits[1] << ' ' << bits[2] << ' ';
    }
    out << '\n';
}

// Writes a geometry and, depth first, its nested geometries as text. Each kind of line has its own
// letter, and the order is that of the model, so the same polygons in another order count as a
// difference.
void dump(std::ostringstream& out, const citygml::Geometry& g, const std::vector<std::string>& themes)
{
    out << "G " << g.getId() << ' ' << g.getLOD() << ' ' << g.getTypeAsString() << ' ' << g.getSRSName()
        << '\n';
    for (unsigned i = 0; i < g.getPolygonsCount(); ++i) {
        const auto p = g.getPolygon(i);
        out << "P " << p->getId() << ' ' << p->negNormal() << '\n';
        for (const std::string& theme : themes) {
            // A missing material writes no line, so its presence is compared as well as its
            // values. These floats go out as ordinary decimal text, unlike the coordinates.
            if (const auto material = p->getMaterialFor(theme)) {
                const TVec3f d = material->getDiffuse();
                out << "C " << theme << ' ' << d.r << ' ' << d.g << ' ' << d.b << ' '
                    << material->getTransparency() << ' ' << material->getShininess() << '\n';
            }
            if (const auto texture = p->getTextureFor(theme)) {
                out << "T " << theme << ' ' << texture->getUrl() << ' ';
                // The bar closes each side even when it is empty, so coordinates of the front
                // cannot pass for coordinates of the back.
                for (const bool front : {true, false}) {
                    for (const TVec2f& uv : p->getTexCoordsForTheme(theme, front)) {
                        float xy[2] = {uv.x, uv.y};
                        uint32_t bits[2];
                        std::memcpy(bits, xy, sizeof bits);
                        out << bits[0] << ' ' << bits[1] << ' ';
                    }
                    out << "| ";
                }
                out << '\n';
            }
        }
        dumpVertices(out, p->getVertices());
        // The indices refer to the vertex list printed just before, and both are needed to pin
        // down the triangles.
        for (unsigned index : p->getIndices()) {
            out << index << ' ';
        }
        out << '\n';
        // A polygon may have no exterior ring; then no E line is written, and a ring on one side
        // only shows as a difference.
        if (p->exteriorRing()) {
            out << "E " << p->exteriorRing()->getId() << ' ';
            dumpVertices(out, p->exteriorRing()->getVertices());
        }
        for (const auto& ring : p->interiorRings()) {
            out << "I " << ring->getId() << ' ';
            dumpVertices(out, ring->getVertices());
        }
    }
    for (unsigned i = 0; i < g.getGeometriesCount(); ++i) {
        dump(out, g.getGeometry(i), themes);
    }
}

// The closing /O marks where an object ends. Without it, a child of an object and a sibling that
// follows it would print the same text.
void dump(std::ostringstream& out, const citygml::CityObject& o, const std::vector<std::string>& themes)
{
    out << "O " << o.getTypeAsString() << ' ' << o.getId() << '\n';
    for (const auto& [key, value] : o.getAttributes()) {
        // The type is printed next to the text, so the number 1 and the string "1" stay different.
        out << "A " << key << ' ' << static_cast<int>(value.getType()) << ' ' << value.asString() << '\n';
    }
    for (unsigned i = 0; i < o.getGeometriesCount(); ++i) {
        dump(out, o.getGeometry(i), themes);
    }
    for (unsigned i = 0; i < o.getChildCityObjectsCount(); ++i) {
        dump(out, o.getChildCityObject(i), themes);
    }
    out << "/O\n";
}

// The theme names are fetched once and passed down, because polygons are asked for their material
// and texture by theme. They are also part of the first line, so a theme that no polygon uses is
// still compared.
std::string dump(const citygml::CityModel& model)
{
    std::ostringstream out;
    const std::vector<std::string> themes = model.themes();
    out << "M " << model.getId();
    for (const std::string& theme : themes) {
        out << ' ' << theme;
    }
    out << '\n';
    for (const citygml::CityObject* o : model.getRootCityObjects()) {
        dump(out, *o, themes);
    }
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input has no terminating zero and may contain zeros, so the string is built with its
    // length.
    const std::string document(reinterpret_cast<const char*>(data), size);
    citygml::ParserParams params;
    // The dumps print the vertices of the rings, so these must be kept after the polygons are
    // finished.
    params.keepVertices = true;
    const auto logger = std::make_shared<Silent>();
    const auto own = fme::CityGmlReader::Read(document, params, logger);
    // Declining is allowed for any input, even one the library can read, so the comparison runs in
    // one direction only.
    if (!own) {
        return 0;
    }
    std::istringstream in(document);
    std::shared_ptr<const citygml::CityModel> theirs;
    // A library that throws leaves theirs null. That counts as a disagreement below, since the own
    // reader did build a model from the same text.
    try {
        theirs = citygml::load(in, params, logger);
    } catch (...) {
    }
    // The null test comes first because the dump dereferences the model. Comparing the two texts
    // covers the whole tree in one step, and abort() is what makes the fuzzer keep the input.
    if (!theirs || dump(*own) != dump(*theirs)) {
        std::abort(); // the reader took a batch the parser reads otherwise
    }
    return 0;
}
