/*
 * Turns the root objects of a parsed CityGML model into features that carry a table name,
 * attributes, a plan geometry and either a relief triangulation or a mesh model. For an object,
 * convert picks the table and level of detail, gathers the polygons of that level from the whole
 * object tree as Items, merges repeated references and measures the box whose lowest corner
 * becomes the origin. Reliefs then go through point sharing, a hole check and a hull; other
 * objects through meshes grouped by appearance and a footprint. Items point to Placements, so
 * those must stay where they are until the object is finished.
 */
#include "FME/CityObjectConverter.h"

#include "QMX/Schema.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/StringUtils.h"

#include <citygml/citygml.h>
#include <citygml/citymodel.h>
#include <citygml/cityobject.h>
#include <citygml/geometry.h>
#include <citygml/implictgeometry.h>
#include <citygml/linearring.h>
#include <citygml/material.h>
#include <citygml/polygon.h>
#include <citygml/texture.h>
#include <citygml/transformmatrix.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace fme {

namespace {
using COT = citygml::CityObject::CityObjectsType;
using Point = std::array<double, 3>;

// A polygon taken into a model, moved by the placement of an implicit geometry when it has one.
struct Placement
{
    // Borrowed, not copied: a Placement is usable only while the parsed model it was taken from is
    // alive.
    const double* matrix = nullptr; // 4 x 4, row by row
    Point reference{{0, 0, 0}};
};
// One reference to a polygon, with what was known on the way down to it. The same polygon can
// stand in several Items until dropSharedPolygons has run.
struct Item
{
    std::shared_ptr<const citygml::Polygon> polygon;
    // Null when the vertices already are world coordinates; otherwise an element of the deque that
    // convert holds for the object.
    const Placement* placement = nullptr;
    // Set when the polygon was found at or below a GroundSurface; footprint prefers such polygons.
    bool ground = false;
};

// The matrix is applied first and the reference point added after it. With no rotation, a shift of
// (10, 0, 0) in the last column and the reference (100, 200, 5), the vertex (1, 2, 3) lands at
// (111, 202, 8).
Point place(const TVec3d& v, const Placement* p)
{
    if (!p) {
        return {v.x, v.y, v.z};
    }
    const double* m = p->matrix;
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] + p->reference[0],
            m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] + p->reference[1],
            m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] + p->reference[2]};
}

// Chooses the destination table, which also decides the path in convert: SURFACES is what the
// relief branch compares with, and BUILDINGS is what gets a roof height.
const wchar_t* tableFor(COT type)
{
    switch (type) {
    case COT::COT_Building:
    case COT::COT_BuildingPart:
    case COT::COT_Bridge:
    case COT::COT_BridgePart:
    case COT::COT_Tunnel:
        return L"BUILDINGS";
    case COT::COT_SolitaryVegetationObject:
    case COT::COT_PlantCover:
        return L"TREES";
    case COT::COT_WaterBody:
        return L"WATER_AREAS";
    case COT::COT_LandUse:
        return L"COVERAGES";
    case COT::COT_Road:
    case COT::COT_Track:
    case COT::COT_Square:
    case COT::COT_TransportationObject:
        return L"ROADS";
    case COT::COT_Railway:
        return L"RAILS";
    case COT::COT_ReliefFeature:
    case COT::COT_ReliefComponent:
    case COT::COT_TINRelief:
        return L"SURFACES";
    case COT::COT_CityObjectGroup:
        // Null makes convert pass over the group without counting it as skipped.
        return nullptr;
    default:
        return L"POINTS";
    }
}

// Raises best to the highest level found and leaves it alone when there is nothing to look at, so
// a negative start value that comes back negative means no geometry.
void maxLod(const citygml::Geometry& g, int& best)
{
    best = std::max(best, static_cast<int>(g.getLOD()));
    for (unsigned i = 0; i < g.getGeometriesCount(); ++i) {
        maxLod(g.getGeometry(i), best);
    }
}

// One level results for the whole tree. If a building has level 2 and one of its parts only level
// 1, the answer is 2, and collect then finds nothing in that part.
void maxLod(const citygml::CityObject& o, int& best)
{
    for (unsigned i = 0; i < o.getGeometriesCount(); ++i) {
        maxLod(o.getGeometry(i), best);
    }
    for (unsigned i = 0; i < o.getImplicitGeometryCount(); ++i) {
        const citygml::ImplicitGeometry& ig = o.getImplicitGeometry(i);
        for (unsigned j = 0; j < ig.getGeometriesCount(); ++j) {
            maxLod(ig.getGeometry(j), best);
        }
    }
    for (unsigned i = 0; i < o.getChildCityObjectsCount(); ++i) {
        maxLod(o.getChildCityObject(i), best);
    }
}

// The polygons of a geometry of the level; the parts of a geometry of the level are of it too.
void collect(const citygml::Geometry& g, int lod, bool matched, bool ground, const Placement* p,
             std::vector<Item>& out)
{
    matched = matched || static_cast<int>(g.getLOD()) == lod;
    if (matched) {
        for (unsigned i = 0; i < g.getPolygonsCount(); ++i) {
            out.push_back({g.getPolygon(i), p, ground});
        }
    }
    // The descent goes on below a geometry of another level too, since a nested one may still
    // match.
    for (unsigned i = 0; i < g.getGeometriesCount(); ++i) {
        collect(g.getGeometry(i), lod, matched, ground, p, out);
    }
}

// Gathers from the object's own geometries, its implicit geometries and its children, handing the
// ground mark down. The placements are a deque because push_back there leaves earlier elements in
// place; a vector could move them and break the pointers already stored in out.
void collect(const citygml::CityObject& o, int lod, bool ground, std::deque<Placement>& placements,
             std::vector<Item>& out)
{
    ground = ground || o.getType() == COT::COT_GroundSurface;
    for (unsigned i = 0; i < o.getGeometriesCount(); ++i) {
        collect(o.getGeometry(i), lod, false, ground, nullptr, out);
    }
    for (unsigned i = 0; i < o.getImplicitGeometryCount(); ++i) {
        const citygml::ImplicitGeometry& ig = o.getImplicitGeometry(i);
        const TVec3d r = ig.getReferencePoint();
        // One Placement per implicit geometry, shared by all polygons below it. Its address is
        // part of the key in dropSharedPolygons.
        placements.push_back({ig.getTransformMatrix().getMatrix(), {{r.x, r.y, r.z}}});
        for (unsigned j = 0; j < ig.getGeometriesCount(); ++j) {
            collect(ig.getGeometry(j), lod, false, ground, &placements.back(), out);
        }
    }
    for (unsigned i = 0; i < o.getChildCityObjectsCount(); ++i) {
        collect(o.getChildCityObject(i), lod, ground, placements, out);
    }
}

// A polygon that several geometries share is one face, not one per reference: most LoD2 exports
// write a solid whose surface members are xlinks to the polygons of its boundary surfaces. The
// face stays a ground face when any of its references is one.
void dropSharedPolygons(std::vector<Item>& items)
{
    // The placement belongs to the key because one polygon under two placements stands in two
    // different spots and must stay two faces. The value is the index the first reference has
    // after compaction.
    std::map<std::pair<const citygml::Polygon*, const Placement*>, size_t> seen;
    size_t kept = 0;
    for (Item& item : items) {
        // For the references A, B, A with only the last one ground, the third finds index 0, marks
        // items[0] as ground and is dropped, which leaves A (ground) and B.
        const auto [at, added] = seen.emplace(std::make_pair(item.polygon.get(), item.placement), kept);
        if (!added) {
            items[at->second].ground = items[at->second].ground || item.ground;
            continue;
        }
        // Up to the first duplicate an item already sits at its final index, and moving it onto
        // itself is avoided. Since kept is at most the index being read, no unread item is
        // overwritten.
        if (&items[kept] != &item) {
            items[kept] = std::move(item);
        }
        ++kept;
    }
    items.resize(kept);
}

// Counter-clockwise hull of the points in plan (Andrew's monotone chain), closed.
std::vector<kvo::GeometryBuffer::Point> hull(std::vector<std::pair<double, double>> pts, double z)
{
    // The chain needs the points ordered by x, then y, and without repeats.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Room for both chains: each pass adds a point at most once, and the start point comes again
    // at the end.
    std::vector<std::pair<double, double>> h(2 * pts.size() + 1);
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // A cross product of zero or less is a right turn or a straight line, so points in the
        // middle of an edge go as well and only true corners remain.
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) {
            --k;
        }
        h[k++] = pts[i];
    }
    // The way back along the upper side. The bound t keeps it from removing points of the finished
    // lower chain. The unit square gives (0,0), (1,0), (1,1), (0,1), (0,0): five entries for four
    // corners.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) {
            --k;
        }
        h[k++] = pts[i];
    }
    std::vector<kvo::GeometryBuffer::Point> ring;
    for (size_t i = 0; i < k; ++i) {
        ring.push_back({h[i].first, h[i].second, z});
    }
    return ring;
}

// Places a ring and flattens it to the height z. The heights of the vertices are lost on purpose,
// as the result is a plan outline.
std::vector<kvo::GeometryBuffer::Point> ringOf(const citygml::LinearRing& ring, const Placement* p, double z)
{
    std::vector<kvo::GeometryBuffer::Point> out;
    for (const TVec3d& v : ring.getVertices()) {
        const Point q = place(v, p);
        out.push_back({q[0], q[1], z});
    }
    // Closes the ring if the file left it open, so a triangle of three vertices becomes four
    // points. With fewer than three vertices it stays as it is, and the callers' test for four
    // points rejects it.
    if (out.size() >= 3 && (out.front().x != out.back().x || out.front().y != out.back().y)) {
        out.push_back(out.front());
    }
    return out;
}

// The footprint: the ground surfaces, else the polygons lying flat at the bottom, else the
// hull of all points, at the lowest height.
kvo::GeometryBuffer footprint(const std::vector<Item>& items, double minZ)
{
    // Every vertex must be within 0.01 of the lowest height, measured after placement; a polygon
    // without vertices does not qualify.
    auto flatAtBottom = [minZ](const Item& item) {
        for (const TVec3d& v : item.polygon->getVertices()) {
            if (std::abs(place(v, item.placement)[2] - minZ) > 0.01) {
                return false;
            }
        }
        return !item.polygon->getVertices().empty();
    };
    std::vector<const Item*> chosen;
    for (const Item& item : items) {
        if (item.ground) {
            chosen.push_back(&item);
        }
    }
    // Flat polygons are searched only when no polygon is marked as ground. Marked ones that prove
    // unusable below lead straight to the hull.
    if (chosen.empty()) {
        for (const Item& item : items) {
            if (flatAtBottom(item)) {
                chosen.push_back(&item);
            }
        }
    }
    kvo::GeometryBuffer g;
    int group = 0;
    for (const Item* item : chosen) {
        const auto exterior = item->polygon->exteriorRing();
        std::vector<kvo::GeometryBuffer::Point> outer =
            exterior ? ringOf(*exterior, item->placement, minZ) : std::vector<kvo::GeometryBuffer::Point>();
        // Three corners and the closing point are the least a ring can have; a polygon without an
        // exterior ring ends here too, and its holes with it.
        if (outer.size() < 4) {
            continue;
        }
        // The group number ties holes to their outer ring, so the outer ring is added first and
        // the holes follow under the same number.
        g.addPart(std::move(outer), group);
        for (const auto& hole : item->polygon->interiorRings()) {
            std::vector<kvo::GeometryBuffer::Point> inner = ringOf(*hole, item->placement, minZ);
            if (inner.size() >= 4) {
                g.addPart(std::move(inner), group);
            }
        }
        // Counted only for accepted outer rings, so after the loop group is the number of
        // polygons: 1 gives a Polygon, more a MultiPolygon, and 0 moves on to the hull.
        ++group;
    }
    if (group > 0) {
        g.setType(group == 1 ? kvo::GeometryBuffer::Type::Polygon : kvo::GeometryBuffer::Type::MultiPolygon,
                  true);
        return g;
    }
    std::vector<std::pair<double, double>> pts;
    for (const Item& item : items) {
        for (const TVec3d& v : item.polygon->getVertices()) {
            const Point q = place(v, item.placement);
            pts.emplace_back(q[0], q[1]);
        }
    }
    std::vector<kvo::GeometryBuffer::Point> ring = hull(std::move(pts), minZ);
    // Points on one line give a ring of three entries and a single point gives one. Neither
    // encloses an area, so the first point stands for the object instead.
    if (ring.size() >= 4) {
        g.setType(kvo::GeometryBuffer::Type::Polygon, true);
        g.addPart(std::move(ring));
    } else if (!ring.empty()) {
        g.setType(kvo::GeometryBuffer::Type::Point, true);
        g.addPart({ring.front()});
    }
    return g;
}

// Cuts the namespace prefix at the last colon and keeps the case: "bldg:measuredHeight" gives
// "measuredHeight". Callers that want to ignore case must lower the result themselves.
std::wstring lowerLocalName(const std::string& key)
{
    const size_t colon = key.rfind(':');
    std::string local = colon == std::string::npos ? key : key.substr(colon + 1);
    return kvo::U2W(local);
}

// False for a triangle without area (the tessellation gives one per ring, from its closing point).
bool hasArea(const Point& a, const Point& b, const Point& c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The length of n is twice the area, and squaring it saves the root: the limit 1e-18
    // corresponds to a doubled area of 1e-9.
    return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-18;
}

// True when the triangle has no area seen from above: a wall of the relief, which a terrain surface
// (one height per point of the plan) cannot hold.
bool isVertical(const Point& a, const Point& b, const Point& c)
{
    const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    const double scale = std::max(
        {std::abs(b[0] - a[0]), std::abs(b[1] - a[1]), std::abs(c[0] - a[0]), std::abs(c[1] - a[1])});
    // The limit grows with the square of the longest plan extent, so the answer does not depend on
    // the size of the triangle: an extent of 100 allows 1e-5. Three corners above one another give
    // 0 <= 0 and count as vertical.
    return std::abs(cross) <= 1e-9 * scale * scale;
}

// The holes of a triangulated relief in plan: loops of edges that only one triangle uses and that
// lie inside another such loop. A terrain surface made from the triangles fills them.
void reliefHoles(const std::vector<Point>& points, const std::vector<std::array<int32_t, 3>>& triangles,
                 int& holes, double& area)
{
    holes = 0;
    area = 0;
    // Uses per edge, keyed with the smaller index first so that both directions count as one edge.
    // This works only if neighbouring triangles name a common corner by the same index, which
    // convert ensures by sharing equal points.
    std::map<std::pair<int32_t, int32_t>, int> uses;
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int32_t a = t[k], b = t[(k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    // Holds each boundary edge in both directions, so a walk can enter it from either end whatever
    // the winding of the triangles.
    std::multimap<int32_t, int32_t> next;
    for (const auto& [edge, count] : uses) {
        if (count == 1) {
            next.emplace(edge.first, edge.second);
            next.emplace(edge.second, edge.first);
        }
    }
    std::vector<std::vector<int32_t>> loops;
    // Each round walks one loop and uses up its edges. The triangles (0,1,2) and (0,2,3) share
    // edge 0-2, which drops out, and the walk gives the loop 0, 1, 2, 3.
    while (!next.empty()) {
        std::vector<int32_t> loop{next.begin()->first};
        int32_t at = next.begin()->second;
        auto take = [&next](int32_t a, int32_t b) {
            for (auto it = next.lower_bound(a); it != next.end() && it->first == a; ++it) {
                if (it->second == b) {
                    next.erase(it);
                    break;
                }
            }
        };
        // Both directions go before the next step; otherwise the walk could turn back along the
        // edge it came by, and the outer loop would not run out of edges.
        take(loop.front(), at);
        take(at, loop.front());
        while (at != loop.front()) {
            loop.push_back(at);
            const auto it = next.find(at);
            // A dead end is possible because an edge used by three or more triangles is not in
            // next. What was walked so far is still kept as a loop.
            if (it == next.end()) {
                break;
            }
            const int32_t to = it->second;
            take(at, to);
            take(to, at);
            at = to;
        }
        if (loop.size() >= 3) {
            loops.push_back(std::move(loop));
        }
    }
    // Even-odd test in plan: a ray from p towards larger x crosses the loop an odd number of times
    // when p is inside. The last vertex is joined to the first.
    auto inside = [&points](const std::vector<int32_t>& loop, const Point& p) {
        bool in = false;
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const Point& a = points[static_cast<size_t>(loop[i])];
            const Point& b = points[static_cast<size_t>(loop[j])];
            // The first condition also rules out edges of constant y, so the division after it
            // cannot be by zero.
            if ((a[1] > p[1]) != (b[1] > p[1]) &&
                p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]) {
                in = !in;
            }
        }
        return in;
    };
    for (size_t i = 0; i < loops.size(); ++i) {
        for (size_t j = 0; j < loops.size(); ++j) {
            if (i != j && inside(loops[j], points[static_cast<size_t>(loops[i].front())])) {
                // Relative to one corner: map coordinates would cost the products their digits.
                const Point& o = points[static_cast<size_t>(loops[i].front())];
                // Sums twice the signed area; the sign depends on the walking direction, which is
                // arbitrary here, hence the abs below. A 2 by 2 hole sums to 8 or -8 and adds 4.
                double twice = 0;
                for (size_t k = 0, l = loops[i].size() - 1; k < loops[i].size(); l = k++) {
                    const Point& a = points[static_cast<size_t>(loops[i][l])];
                    const Point& b = points[static_cast<size_t>(loops[i][k])];
                    twice += (a[0] - o[0]) * (b[1] - o[1]) - (b[0] - o[0]) * (a[1] - o[1]);
                }
                ++holes;
                area += std::abs(twice) / 2;
                // One enclosing loop is enough; without the break a loop inside several others
                // would be counted more than once.
                break;
            }
        }
    }
}

// Newell's normal of a polygon.
std::array<float, 3> normalOf(const std::vector<Point>& v)
{
    // Sums over all edges instead of taking three corners, so a straight corner or a repeated
    // closing point does no harm. The unit square, counter-clockwise in plan, sums to (0, 0, 2)
    // and gives (0, 0, 1).
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < v.size(); ++i) {
        const Point& a = v[i];
        const Point& b = v[(i + 1) % v.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // No area or no vertices: an upward normal avoids dividing by zero.
    if (len == 0) {
        return {0, 0, 1};
    }
    return {static_cast<float>(n[0] / len), static_cast<float>(n[1] / len), static_cast<float>(n[2] / len)};
}
} // namespace

CityObjectConverter::CityObjectConverter(int lod, ConversionLog& log) : m_lod(lod), m_log(log) {}

// Brings a texture reference into one spelling with forward slashes, or returns an empty string
// when it is not a relative path. ".\tex//a.jpg" becomes "tex/a.jpg"; the result is also the key
// by which polygons share a mesh.
std::wstring CityObjectConverter::RelativeTextureName(const std::string& url)
{
    std::string name = url;
    std::replace(name.begin(), name.end(), '\\', '/');
    // Refuses URLs with a scheme, absolute paths, drive letters and embedded null characters. The
    // backslashes are replaced first so that "\\server" is caught by the test for a leading slash.
    if (name.empty() || name.find("://") != std::string::npos || name[0] == '/' ||
        (name.size() > 1 && name[1] == ':') || name.find('\0') != std::string::npos) {
        return {};
    }
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        // Refused wherever it appears, even where the path would stay inside the folder, as in
        // "a/../b.jpg".
        if (part == "..") {
            return {};
        }
        if (!part.empty() && part != ".") {
            out += (out.empty() ? "" : "/") + part;
        }
        start = end + 1;
    }
    return kvo::U2W(out);
}

// Appends to out and adds to skipped without resetting either, so a caller can total over several
// models. An object gives at most one feature, and its children are merged into it.
void CityObjectConverter::convert(const citygml::CityModel& model, std::vector<ConvertedFeature>& out,
                                  size_t& skipped)
{
    const std::vector<std::string> themes = model.themes();
    const std::string theme = themes.empty() ? std::string() : themes.front();
    // m_themesNamed stays set after the first warning, so later calls with further batches do not
    // repeat it.
    if (themes.size() > 1 && !m_themesNamed) {
        std::string others;
        for (size_t i = 1; i < themes.size(); ++i) {
            others += (i > 1 ? "', '" : "") + themes[i];
        }
        m_log.warn("Appearance theme '" + theme + "' is used; the other themes are left out: '" + others +
                   "'.");
        m_themesNamed = true;
    }
    for (const citygml::CityObject* object : model.getRootCityObjects()) {
        const wchar_t* table = tableFor(object->getType());
        if (!table) {
            continue;
        }
        // A copy for this object, because a negative m_lod asks for the highest level and that
        // differs between objects.
        int lod = m_lod;
        if (lod < 0) {
            maxLod(*object, lod);
        }
        std::deque<Placement> placements; // items point into it
        std::vector<Item> items;
        collect(*object, lod, false, placements, items);
        dropSharedPolygons(items);
        ymr::BBox3d box;
        for (const Item& item : items) {
            for (const TVec3d& v : item.polygon->getVertices()) {
                const Point p = place(v, item.placement);
                box.add(ymr::Vec<3, double>{{p[0], p[1], p[2]}});
            }
        }
        // No polygon vertices at the wanted level; the object is counted and left out.
        if (box.isEmpty()) {
            ++skipped;
            continue;
        }

        ConvertedFeature f;
        f.table = table;
        f.externalId = kvo::U2W(object->getId());
        f.origin = {box.min[0], box.min[1], box.min[2]};
        for (const auto& [key, value] : object->getAttributes()) {
            const std::wstring name = lowerLocalName(key);
            if (key == "gml:name" || name == L"name") {
                f.name = kvo::U2W(value.asString());
            } else if (key == "gml:description" || name == L"description") {
                f.description = kvo::U2W(value.asString());
            } else if (kvo::StringUtils::ToLower(name) == L"measuredheight" &&
                       std::wstring(table) == L"BUILDINGS") {
                f.roofHeight = value.asDouble(f.roofHeight);
            } else if (value.getType() == citygml::AttributeType::Integer) {
                // Parsed from the text to get 64 bits. strtoll gives 0 for text that does not
                // begin with a number and the nearest limit when the value is too large.
                f.attributes.emplace_back(name, fdo::Value(static_cast<int64_t>(
                                                    std::strtoll(value.asString().c_str(), nullptr, 10))));
            } else if (value.getType() == citygml::AttributeType::Double) {
                f.attributes.emplace_back(name, fdo::Value(value.asDouble()));
            } else {
                f.attributes.emplace_back(name, fdo::Value(kvo::U2W(value.asString())));
            }
        }
        // NaN means that no height was given. The extent of the object stands in: from 12.0 to
        // 20.5 gives 8.5.
        if (std::wstring(table) == L"BUILDINGS" && std::isnan(f.roofHeight)) {
            f.roofHeight = box.max[2] - box.min[2];
        }

        if (std::wstring(table) == qmx::Schema::Surfaces()) {
            // Finds points by exact coordinates, so triangles of different polygons that meet in a
            // corner get the same index. reliefHoles depends on it: without sharing, each edge
            // would look like a boundary.
            std::map<Point, int32_t> index;
            std::vector<std::pair<double, double>> plan;
            size_t walls = 0;
            for (const Item& item : items) {
                const auto& v = item.polygon->getVertices();
                const auto& ix = item.polygon->getIndices();
                for (size_t t = 0; t + 2 < ix.size(); t += 3) {
                    // The index range is tested before the vertices are read. Triangles without
                    // area go silently here, ahead of the wall test, so the warning counts real
                    // walls only.
                    if (ix[t] >= v.size() || ix[t + 1] >= v.size() || ix[t + 2] >= v.size() ||
                        !hasArea(place(v[ix[t]], item.placement), place(v[ix[t + 1]], item.placement),
                                 place(v[ix[t + 2]], item.placement))) {
                        continue;
                    }
                    if (isVertical(place(v[ix[t]], item.placement), place(v[ix[t + 1]], item.placement),
                                   place(v[ix[t + 2]], item.placement))) {
                        ++walls;
                        continue;
                    }
                    std::array<int32_t, 3> tri;
                    for (int k = 0; k < 3; ++k) {
                        const Point p = place(v[ix[t + k]], item.placement);
                        // The index offered is the one the point will have if it is new; for a
                        // known point emplace changes nothing and returns the old one.
                        const auto inserted = index.emplace(p, static_cast<int32_t>(f.tinPoints.size()));
                        if (inserted.second) {
                            // World coordinates in double, unlike the mesh vertices further down,
                            // which are relative to the origin.
                            f.tinPoints.push_back(p);
                            plan.emplace_back(p[0], p[1]);
                        }
                        tri[k] = inserted.first->second;
                    }
                    f.tinTriangles.push_back(tri);
                }
            }
            if (walls > 0) {
                m_log.warn("Relief '" + object->getId() + "': " + std::to_string(walls) +
                           " vertical triangle(s) left out; a terrain surface holds one height per point.");
            }
            int holes = 0;
            double holeArea = 0;
            reliefHoles(f.tinPoints, f.tinTriangles, holes, holeArea);
            if (holes > 0) {
                char area[32];
                std::snprintf(area, sizeof area, "%.1f", holeArea);
                m_log.warn("Relief '" + object->getId() + "': " + std::to_string(holes) + " hole(s) of " +
                           area +
                           " square units in all are filled; a terrain surface covers its whole outline.");
            }
            kvo::GeometryBuffer outline;
            // The plan geometry is the convex hull of the kept points, so it can reach beyond a
            // relief with a concave edge. Corners used only by walls are not in it, though they
            // did count for the box.
            std::vector<kvo::GeometryBuffer::Point> ring = hull(std::move(plan), box.min[2]);
            if (f.tinTriangles.empty() || ring.size() < 4) {
                ++skipped;
                continue;
            }
            outline.setType(kvo::GeometryBuffer::Type::Polygon, true);
            outline.addPart(std::move(ring));
            f.geometry = outline.ToWkb();
            out.push_back(std::move(f));
            // Reliefs end here and get no mesh model.
            continue;
        }

        // The model: one mesh per texture or material.
        std::map<std::string, uint32_t> meshOf;
        // Remembers the refused names so that a texture used by many polygons is reported once per
        // object.
        std::set<std::string> refused;
        for (const Item& item : items) {
            const auto& vertices = item.polygon->getVertices();
            const auto& indices = item.polygon->getIndices();
            // Without triangles there is nothing to draw, but the polygon still counted for the
            // box and can still serve in the footprint.
            if (indices.size() < 3) {
                continue;
            }
            std::shared_ptr<const citygml::Texture> texture = item.polygon->getTextureFor(theme);
            std::vector<TVec2f> uvs;
            std::wstring textureName;
            if (texture) {
                uvs = item.polygon->getTexCoordsForTheme(theme, true);
                // Coordinates of the front side are preferred; those of the back are taken only
                // when there are none.
                if (uvs.empty()) {
                    uvs = item.polygon->getTexCoordsForTheme(theme, false);
                }
                textureName = RelativeTextureName(texture->getUrl());
                if (textureName.empty() && refused.insert(texture->getUrl()).second) {
                    m_log.warn("Texture '" + texture->getUrl() + "' of " + object->getId() +
                               " is no relative file name; left out (nothing is fetched).");
                }
            }
            const std::shared_ptr<const citygml::Material> material = item.polygon->getMaterialFor(theme);
            kvo::SffFile::Material m;
            std::string key = "default";
            // A texture needs exactly one coordinate per vertex. If the counts differ, the polygon
            // falls back to its material, or to the default look without one. This test is also
            // what makes uvs[i] valid further down.
            if (!textureName.empty() && uvs.size() == vertices.size()) {
                m.texture = textureName;
                key = "T:" + kvo::W2U(textureName);
            } else if (material) {
                const TVec3f d = material->getDiffuse();
                m.diffuse = {d.r, d.g, d.b, 1.0f - material->getTransparency()};
                // Transparency is turned into alpha above, 0.25 giving 0.75. The key has six
                // decimals per value, so colours that differ only beyond that share the mesh and
                // material of the first.
                key = "M:" + std::to_string(d.r) + "," + std::to_string(d.g) + "," + std::to_string(d.b) +
                      "," + std::to_string(material->getTransparency());
            }
            auto found = meshOf.find(key);
            if (found == meshOf.end()) {
                // The index is read before the mesh is added, so it is the position the mesh is
                // about to take. Material and mesh are added together, which keeps their indices
                // equal.
                found = meshOf.emplace(key, static_cast<uint32_t>(f.model.meshes.size())).first;
                f.model.materials.push_back(m);
                kvo::SffFile::Mesh mesh;
                mesh.material = static_cast<uint32_t>(f.model.materials.size() - 1);
                f.model.meshes.push_back(std::move(mesh));
                if (!m.texture.empty()) {
                    // Reached once per texture, since a new mesh is made only for a new key; the
                    // list therefore has no repeats within the object.
                    f.textures.push_back(m.texture);
                }
            }
            // Taken after the push_back above, which may move the meshes in memory.
            kvo::SffFile::Mesh& mesh = f.model.meshes[found->second];
            std::vector<Point> placed;
            placed.reserve(vertices.size());
            for (const TVec3d& v : vertices) {
                placed.push_back(place(v, item.placement));
            }
            // One normal for the whole polygon, computed from the placed points so that a rotation
            // by an implicit geometry is included.
            const std::array<float, 3> normal = normalOf(placed);
            // The polygon's indices start at 0, while the mesh already holds others: with 4
            // vertices present, the triangle 0, 1, 2 is stored as 4, 5, 6.
            const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
            for (size_t i = 0; i < placed.size(); ++i) {
                kvo::SffFile::Vertex vertex;
                for (int k = 0; k < 3; ++k) {
                    // Subtracted in double and only then narrowed. A float near 5,400,000 moves in
                    // steps of 0.5, so map coordinates stored directly would lose the shape of a
                    // building.
                    vertex.position[k] = static_cast<float>(placed[i][k] - f.origin[k]);
                    vertex.normal[k] = normal[k];
                }
                if (!m.texture.empty()) {
                    vertex.uv[0] = uvs[i].x;
                    vertex.uv[1] = uvs[i].y;
                }
                mesh.vertices.push_back(vertex);
            }
            for (size_t t = 0; t + 2 < indices.size(); t += 3) {
                const unsigned i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
                if (i0 < placed.size() && i1 < placed.size() && i2 < placed.size() &&
                    hasArea(placed[i0], placed[i1], placed[i2])) {
                    mesh.indices.insert(mesh.indices.end(), {base + i0, base + i1, base + i2});
                }
            }
        }
        // Uses all the items, including those that gave no triangles, and lies at the bottom of
        // the box.
        const kvo::GeometryBuffer plan = footprint(items, box.min[2]);
        if (plan.parts().empty()) {
            ++skipped;
            continue;
        }
        f.geometry = plan.ToWkb();
        out.push_back(std::move(f));
    }
}

} // namespace fme
