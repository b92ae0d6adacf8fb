/*
 * Makes triangle meshes from feature geometry: polygons become flat faces or upright solids, lines
 * become ribbons or tubes, and points become columns. Polygons take one path: a ring is opened and
 * turned counter-clockwise, its face is cut into triangles by ear clipping, and walls are added
 * when there is a height. Columns build a footprint and reuse that path, while ribbons and tubes
 * lay out their vertices directly. Meshes are appended to the caller's list, with the base added
 * to each point's own z.
 */
#include "YMR_SmartCity/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kvo {

namespace {

using Pt = GeometryBuffer::Point;

// The ring without its closing point, counter-clockwise.
std::vector<Pt> openRing(const std::vector<Pt>& ring, bool* reversed = nullptr)
{
    std::vector<Pt> r = ring;
    if (r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y) {
        r.pop_back();
    }
    // Twice the signed area by the shoelace sum: the unit square (0, 0), (1, 0), (1, 1), (0, 1)
    // adds 0 + 1 + 1 + 0 = 2, and the same corners the other way round give -2.
    double a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Pt& p = r[i];
        const Pt& q = r[(i + 1) % r.size()];
        a += p.x * q.y - q.x * p.y;
    }
    if (reversed) {
        *reversed = a < 0;
    }
    if (a < 0) {
        std::reverse(r.begin(), r.end());
    }
    return r;
}

// First ring of each polygon (parts whose group starts).
std::vector<size_t> outerRings(const GeometryBuffer& g)
{
    std::vector<size_t> outer;
    const auto& groups = g.partGroups();
    for (size_t i = 0; i < g.parts().size(); ++i) {
        // Group numbers 0, 0, 1 make parts 0 and 2 outer rings and part 1 a hole. Without group
        // numbers just the first part is outer.
        if (i == 0 || (i < groups.size() && groups[i] != groups[i - 1])) {
            outer.push_back(i);
        }
    }
    return outer;
}

void addCap(const std::vector<Pt>& ring, double dz, std::vector<MeshBuilder::Mesh>& out)
{
    const std::vector<Pt> r = openRing(ring);
    if (r.size() < 3) {
        return;
    }
    MeshBuilder::Mesh m;
    for (const Pt& p : r) {
        m.positions.push_back({{p.x, p.y, p.z + dz}});
    }
    // r is already open and counter-clockwise, so triangulate keeps its order and the indexes fit
    // the positions pushed above.
    m.indices = MeshBuilder::triangulate(r);
    if (!m.indices.empty()) {
        out.push_back(std::move(m));
    }
}

} // namespace

std::vector<uint32_t> MeshBuilder::triangulate(const std::vector<Pt>& ringIn)
{
    const std::vector<Pt> ring = openRing(ringIn);
    std::vector<uint32_t> out;
    std::vector<uint32_t> left(ring.size());
    for (uint32_t i = 0; i < left.size(); ++i) {
        left[i] = i;
    }
    auto cross = [&](uint32_t a, uint32_t b, uint32_t c) {
        return (ring[b].x - ring[a].x) * (ring[c].y - ring[a].y) -
               (ring[c].x - ring[a].x) * (ring[b].y - ring[a].y);
    };
    // Indexes follow the ring as given; flip them back when it ran clockwise.
    bool reversed = false;
    openRing(ringIn, &reversed);
    size_t guard = 0;
    // Ear clipping: a corner is cut off when it turns left and its triangle holds no other
    // remaining point, until three points are left. A counter-clockwise square first gives (3, 0,
    // 1), then the rest, (1, 2, 3).
    while (left.size() > 3 && guard < ring.size() * ring.size()) {
        ++guard;
        bool clipped = false;
        for (size_t i = 0; i < left.size(); ++i) {
            const uint32_t a = left[(i + left.size() - 1) % left.size()];
            const uint32_t b = left[i];
            const uint32_t c = left[(i + 1) % left.size()];
            // A corner that turns right or runs straight is no ear: cutting it would add area
            // outside the ring or a triangle without area.
            if (cross(a, b, c) <= 0) {
                continue;
            }
            bool empty = true;
            for (uint32_t p : left) {
                // Points on the triangle's border count as inside, so a point that merely touches
                // an ear blocks it too.
                if (p != a && p != b && p != c && cross(a, b, p) >= 0 && cross(b, c, p) >= 0 &&
                    cross(c, a, p) >= 0) {
                    empty = false;
                    break;
                }
            }
            if (empty) {
                out.insert(out.end(), {a, b, c});
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
                break;
            }
        }
        if (!clipped) {
            break; // self-touching ring: keep what was cut so far
        }
    }
    if (left.size() == 3 && cross(left[0], left[1], left[2]) > 0) {
        out.insert(out.end(), {left[0], left[1], left[2]});
    }
    if (reversed) {
        // Position i of the turned ring is position n - 1 - i of the caller's: with 4 points, 0
        // becomes 3 and 1 becomes 2.
        const uint32_t n = static_cast<uint32_t>(ring.size());
        for (uint32_t& i : out) {
            i = n - 1 - i;
        }
        for (size_t t = 0; t + 2 < out.size(); t += 3) {
            std::swap(out[t + 1], out[t + 2]);
        }
    }
    return out;
}

void MeshBuilder::extrude(const GeometryBuffer& polygons, double base, double height, std::vector<Mesh>& out)
{
    if (!polygons.isPolygonal()) {
        return;
    }
    const std::vector<size_t> outer = outerRings(polygons);
    for (size_t i = 0; i < polygons.parts().size(); ++i) {
        const bool isOuter = std::find(outer.begin(), outer.end(), i) != outer.end();
        // The opened copy is turned counter-clockwise for holes as well, so the direction of the
        // input rings does not matter below.
        std::vector<Pt> ring = openRing(polygons.parts()[i]);
        if (ring.size() < 3) {
            continue;
        }
        for (Pt& p : ring) {
            p.z += base;
        }
        if (isOuter) {
            addCap(ring, height > 0 ? height : 0, out);
        }
        if (height <= 0) {
            continue;
        }
        // Walls face away from the solid: outwards for outer rings, into the hole for holes.
        if (!isOuter) {
            std::reverse(ring.begin(), ring.end());
        }
        Mesh wall;
        for (size_t k = 0; k < ring.size(); ++k) {
            const Pt& a = ring[k];
            const Pt& b = ring[(k + 1) % ring.size()];
            // Each edge gets four points of its own, shared with no neighbour, so edge 2 starts at
            // vertex 8. The order bottom a, bottom b, top b, top a is counter-clockwise seen from
            // outside the solid.
            const uint32_t at = static_cast<uint32_t>(wall.positions.size());
            wall.positions.push_back({{a.x, a.y, a.z}});
            wall.positions.push_back({{b.x, b.y, b.z}});
            wall.positions.push_back({{b.x, b.y, b.z + height}});
            wall.positions.push_back({{a.x, a.y, a.z + height}});
            wall.indices.insert(wall.indices.end(), {at, at + 1, at + 2, at, at + 2, at + 3});
        }
        out.push_back(std::move(wall));
    }
}

void MeshBuilder::area(const GeometryBuffer& polygons, double base, std::vector<Mesh>& out)
{
    extrude(polygons, base, 0, out);
}

namespace {

// Points of a line moved sideways by offset (left positive), joints on the mean normal.
std::vector<Pt> offsetLine(const std::vector<Pt>& line, double offset)
{
    std::vector<Pt> out;
    for (size_t i = 0; i < line.size(); ++i) {
        double nx = 0, ny = 0;
        // The pieces before and after the point. The first point names piece 0 twice, which the
        // scaling below evens out, and the last point has just the piece before it.
        for (size_t j : {i == 0 ? i : i - 1, i}) {
            if (j + 1 < line.size()) {
                const double dx = line[j + 1].x - line[j].x, dy = line[j + 1].y - line[j].y;
                const double len = std::hypot(dx, dy);
                if (len > 0) {
                    nx += -dy / len;
                    ny += dx / len;
                }
            }
        }
        const double len = std::hypot(nx, ny);
        // Scaled back to length one, so a joint moves by exactly offset: at a left right-angle
        // bend (0, 1) and (-1, 0) give (-0.71, 0.71). Where a line turns straight back the normals
        // cancel and the point stays put.
        if (len > 0) {
            nx /= len;
            ny /= len;
        }
        out.push_back({line[i].x + nx * offset, line[i].y + ny * offset, line[i].z});
    }
    return out;
}

} // namespace

void MeshBuilder::ribbon(const GeometryBuffer& lines, double width, double base, std::vector<Mesh>& out)
{
    if (width <= 0 || lines.isPolygonal()) {
        return;
    }
    for (const auto& line : lines.parts()) {
        if (line.size() < 2) {
            continue;
        }
        const std::vector<Pt> left = offsetLine(line, width / 2);
        const std::vector<Pt> right = offsetLine(line, -width / 2);
        Mesh m;
        for (size_t i = 0; i < line.size(); ++i) {
            // Right points take the even numbers and left ones the odd, which the index sums below
            // rely on.
            m.positions.push_back({{right[i].x, right[i].y, right[i].z + base}});
            m.positions.push_back({{left[i].x, left[i].y, left[i].z + base}});
        }
        for (uint32_t i = 0; i + 1 < line.size(); ++i) {
            const uint32_t r0 = 2 * i, l0 = 2 * i + 1, r1 = 2 * i + 2, l1 = 2 * i + 3;
            // Both triangles are counter-clockwise seen from above; neighbouring quads share the
            // pair of points at their joint.
            m.indices.insert(m.indices.end(), {r0, r1, l1, r0, l1, l0});
        }
        out.push_back(std::move(m));
    }
}

namespace {

// Corners of a cross-section of half sizes a (first axis) and b (second axis), counter-clockwise:
// a rectangle for 4 sides, else an ellipse.
std::vector<std::array<double, 2>> section(double a, double b, int sides)
{
    std::vector<std::array<double, 2>> out;
    // The ellipse formula would put four points on the axes, a diamond, so a rectangle needs its
    // corners written out.
    if (sides == 4) {
        return {{{a, -b}}, {{a, b}}, {{-a, b}}, {{-a, -b}}};
    }
    for (int k = 0; k < sides; ++k) {
        const double t = 2 * M_PI * k / sides;
        out.push_back({{a * std::cos(t), b * std::sin(t)}});
    }
    return out;
}

} // namespace

void MeshBuilder::tube(const GeometryBuffer& lines, double width, double height, int sides, double base,
                       std::vector<Mesh>& out)
{
    // Written as negated tests so that NaN sizes are refused too.
    if (!(width > 0) || !(height > 0) || sides < 3 || lines.isPolygonal()) {
        return;
    }
    const auto ring = section(width / 2, height / 2, sides);
    const uint32_t n = static_cast<uint32_t>(ring.size());
    for (const auto& line : lines.parts()) {
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const Pt& a = line[i];
            const Pt& b = line[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            // Across is horizontal, left of the direction; a vertical piece takes the x axis.
            const double sx = len > 0 ? -dy / len : 1, sy = len > 0 ? dx / len : 0;
            Mesh m;
            for (const Pt& p : {a, b}) {
                for (const auto& c : ring) {
                    // c[0] goes sideways and c[1] straight up, so the section stands upright even
                    // where the line slopes. Points at a get numbers 0 to n - 1, those at b n to
                    // 2n - 1.
                    m.positions.push_back({{p.x + c[0] * sx, p.y + c[0] * sy, p.z + base + c[1]}});
                }
            }
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t k1 = (k + 1) % n;
                m.indices.insert(m.indices.end(), {k, k1, n + k1, k, n + k1, n + k});
            }
            for (uint32_t k = 1; k + 1 < n; ++k) {
                // A fan from the first ring point closes each end; the order at a is swapped so
                // that it faces backwards while the end at b faces forwards.
                m.indices.insert(m.indices.end(), {0, k + 1, k, n, n + k, n + k + 1});
            }
            out.push_back(std::move(m));
        }
    }
}

void MeshBuilder::column(const GeometryBuffer& points, double length, double width, double height,
                         double degrees, int sides, double base, std::vector<Mesh>& out)
{
    if (!(length > 0) || !(width > 0) || sides < 3) {
        return;
    }
    const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
    for (const auto& part : points.parts()) {
        for (const Pt& p : part) {
            GeometryBuffer footprint;
            footprint.setType(GeometryBuffer::Type::Polygon, true);
            std::vector<Pt> ring;
            for (const auto& q : section(length / 2, width / 2, sides)) {
                // Turned about the point, counter-clockwise for positive degrees, then moved to
                // it: at 90 degrees the corner (2, 1) becomes (-1, 2).
                ring.push_back({p.x + q[0] * c - q[1] * s, p.y + q[0] * s + q[1] * c, p.z});
            }
            ring.push_back(ring.front());
            footprint.addPart(std::move(ring));
            extrude(footprint, base, height, out);
            // Without a height extrude has left one flat face, and a floor would cover it a second
            // time.
            if (height > 0) {
                const size_t meshes = out.size();
                addCap(footprint.parts().front(), base, out); // the floor closes the body, facing down
                if (out.size() > meshes) { // a footprint that triangulates to nothing adds no floor
                    std::vector<uint32_t>& floor = out.back().indices;
                    for (size_t k = 0; k + 2 < floor.size(); k += 3) {
                        std::swap(floor[k + 1], floor[k + 2]);
                    }
                }
            }
        }
    }
}

GeometryBuffer MeshBuilder::ribbonEdges(const GeometryBuffer& lines, double width)
{
    GeometryBuffer edges;
    edges.setType(GeometryBuffer::Type::MultiLineString, false);
    if (width <= 0 || lines.isPolygonal()) {
        return edges;
    }
    int group = 0;
    for (const auto& line : lines.parts()) {
        if (line.size() < 2) {
            continue;
        }
        // Left edge, then right, each under its own group number: the second usable line gets
        // groups 2 and 3.
        edges.addPart(offsetLine(line, width / 2), group++);
        edges.addPart(offsetLine(line, -width / 2), group++);
    }
    return edges;
}

} // namespace kvo
