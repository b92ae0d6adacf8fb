#pragma once
// CityGML files written by tests and benchmarks: a grid of LOD2 houses (walls, gable roof,
// ground surface as boundary surfaces, a name, a measured height and a generic attribute),
// optionally with a wall texture (a local appearance) and a TIN relief under them.

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace ymrtest {

struct CityOptions
{
    int buildings = 4;
    int columns = 100; // houses per row of the grid
    double x0 = 500000, y0 = 5400000;
    std::string srsName = "EPSG:32632";
    std::string texture;        // wall texture file name, relative to the file ("" none)
    bool relief = false;        // a TIN relief of two triangles under the houses
    std::string prolog;         // text between the XML declaration and the root (a DTD, ...)
    std::string rootAttributes; // further attributes of the root element
    std::string extraMember;    // one more member's inner text, written after the houses
    // Each house also has an LOD2 solid whose surface members are xlinks to the polygons of its
    // boundary surfaces, as most LoD2 exports write them.
    bool solidOfLinks = false;
};

inline std::string cityPosList(std::initializer_list<std::array<double, 3>> pts)
{
    std::string s;
    char buf[96];
    for (const auto& p : pts) {
        std::snprintf(buf, sizeof buf, "%s%.3f %.3f %.3f", s.empty() ? "" : " ", p[0], p[1], p[2]);
        s += buf;
    }
    std::snprintf(buf, sizeof buf, " %.3f %.3f %.3f", pts.begin()->at(0), pts.begin()->at(1),
                  pts.begin()->at(2));
    return s + buf;
}

// House i: 10 wide, 8 deep, walls 6 high, roof ridge at 9, at its place in the grid.
inline std::string cityHouse(int i, const CityOptions& o)
{
    using P = std::array<double, 3>;
    const double x = o.x0 + (i % o.columns) * 20.0, y = o.y0 + (i / o.columns) * 20.0;
    const double w = 10, d = 8, h = 6, r = 9;
    const P a{x, y, 0}, b{x + w, y, 0}, c{x + w, y + d, 0}, dd{x, y + d, 0};
    const P A{x, y, h}, B{x + w, y, h}, C{x + w, y + d, h}, D{x, y + d, h};
    const P E{x, y + d / 2, r}, F{x + w, y + d / 2, r};
    struct Surface
    {
        const char* kind;
        std::string pos;
    } surfaces[] = {
        {"GroundSurface", cityPosList({a, dd, c, b})}, {"WallSurface", cityPosList({a, b, B, A})},
        {"WallSurface", cityPosList({b, c, C, B})},    {"WallSurface", cityPosList({c, dd, D, C})},
        {"WallSurface", cityPosList({dd, a, A, D})},   {"WallSurface", cityPosList({A, B, F, E})},
        {"WallSurface", cityPosList({C, D, E, F})},    {"RoofSurface", cityPosList({B, C, F})},
        {"RoofSurface", cityPosList({D, A, E})},
    };
    const std::string id = "house" + std::to_string(i);
    std::string s = "<core:cityObjectMember><bldg:Building gml:id=\"" + id + "\">";
    s += "<gml:name>House " + std::to_string(i) + "</gml:name>";
    s += "<gen:stringAttribute name=\"owner\"><gen:value>city &amp; county</gen:value></gen:stringAttribute>";
    s += "<gen:intAttribute name=\"floors\"><gen:value>2</gen:value></gen:intAttribute>";
    if (!o.texture.empty()) {
        s += "<app:appearance><app:Appearance><app:theme>photo</app:theme><app:surfaceDataMember>"
             "<app:ParameterizedTexture><app:imageURI>" +
             o.texture + "</app:imageURI><app:target uri=\"#" + id +
             "_p1\"><app:TexCoordList><app:textureCoordinates ring=\"#" + id +
             "_r1\">0 0 1 0 1 1 0 1 0 0</app:textureCoordinates></app:TexCoordList></app:target>"
             "</app:ParameterizedTexture></app:surfaceDataMember></app:Appearance></app:appearance>";
    }
    s += "<bldg:measuredHeight uom=\"m\">9</bldg:measuredHeight>";
    int k = 0;
    for (const Surface& f : surfaces) {
        const std::string pid = id + "_p" + std::to_string(k), rid = id + "_r" + std::to_string(k);
        s += std::string("<bldg:boundedBy><bldg:") + f.kind +
             "><bldg:lod2MultiSurface><gml:MultiSurface>"
             "<gml:surfaceMember><gml:Polygon gml:id=\"" +
             pid + "\"><gml:exterior><gml:LinearRing gml:id=\"" + rid +
             "\"><gml:posList srsDimension=\"3\">" + f.pos +
             "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>"
             "</gml:MultiSurface></bldg:lod2MultiSurface></bldg:" +
             f.kind + "></bldg:boundedBy>\n";
        ++k;
    }
    if (o.solidOfLinks) {
        s += "<bldg:lod2Solid><gml:Solid><gml:exterior><gml:CompositeSurface>";
        for (int p = 0; p < k; ++p) {
            s += "<gml:surfaceMember xlink:href=\"#" + id + "_p" + std::to_string(p) + "\"/>";
        }
        s += "</gml:CompositeSurface></gml:exterior></gml:Solid></bldg:lod2Solid>";
    }
    return s + "</bldg:Building></core:cityObjectMember>\n";
}

// The relief: two triangles over the grid's first cell, 100 by 100, heights 0 to 3.
inline std::string cityRelief(const CityOptions& o)
{
    using P = std::array<double, 3>;
    const P a{o.x0 - 10, o.y0 - 10, 0}, b{o.x0 + 90, o.y0 - 10, 1}, c{o.x0 + 90, o.y0 + 90, 3},
        d{o.x0 - 10, o.y0 + 90, 2};
    auto triangle = [](const std::string& pos) {
        return "<gml:Triangle><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"3\">" + pos +
               "</gml:posList></gml:LinearRing></gml:exterior></gml:Triangle>";
    };
    return "<core:cityObjectMember><dem:ReliefFeature gml:id=\"ground\"><dem:lod>2</dem:lod>"
           "<dem:reliefComponent><dem:TINRelief gml:id=\"ground_tin\"><dem:lod>2</dem:lod><dem:tin>"
           "<gml:TriangulatedSurface><gml:trianglePatches>" +
           triangle(cityPosList({a, b, c})) + triangle(cityPosList({a, c, d})) +
           "</gml:trianglePatches></gml:TriangulatedSurface></dem:tin></dem:TINRelief></dem:reliefComponent>"
           "</dem:ReliefFeature></core:cityObjectMember>\n";
}

// Writes the city; true when written.
inline bool writeCity(const std::string& path, const CityOptions& o = {})
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << o.prolog
        << "<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\" "
           "xmlns:bldg=\"http://www.opengis.net/citygml/building/2.0\" "
           "xmlns:gml=\"http://www.opengis.net/gml\" "
           "xmlns:gen=\"http://www.opengis.net/citygml/generics/2.0\" "
           "xmlns:app=\"http://www.opengis.net/citygml/appearance/2.0\" "
           "xmlns:dem=\"http://www.opengis.net/citygml/relief/2.0\""
        << (o.solidOfLinks ? " xmlns:xlink=\"http://www.w3.org/1999/xlink\"" : "") << o.rootAttributes
        << ">\n"
        << "<gml:boundedBy><gml:Envelope srsName=\"" << o.srsName
        << "\" srsDimension=\"3\"><gml:lowerCorner>0 0 0</gml:lowerCorner><gml:upperCorner>1 1 1"
           "</gml:upperCorner></gml:Envelope></gml:boundedBy>\n";
    if (o.relief) {
        out << cityRelief(o);
    }
    for (int i = 0; i < o.buildings; ++i) {
        out << cityHouse(i, o);
    }
    if (!o.extraMember.empty()) {
        out << "<core:cityObjectMember>" << o.extraMember << "</core:cityObjectMember>\n";
    }
    out << "</core:CityModel>\n";
    return static_cast<bool>(out);
}

} // namespace ymrtest
