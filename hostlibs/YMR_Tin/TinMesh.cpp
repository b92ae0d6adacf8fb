#include "YMR_Tin/TinMesh.h"

#include "YMR_Core/HugePages.h"
#include "YMR_Tin/TinFile.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace kvo {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point2 = K::Point_2;

Point2 plan(const ymr::Vec<3, double>& p)
{
    return Point2(p[0], p[1]);
}

// Sorts a short range: a point has a handful of neighbours, fewer than std::sort's own set-up
// costs for each call. True when two entries are equal.
template <class T> bool sortShort(T* first, T* last)
{
    if (last - first > 16) {
        std::sort(first, last);
        return std::adjacent_find(first, last) != last;
    }
    bool equal = false;
    for (T* i = first + (first != last); i < last; ++i) {
        const T v = *i;
        T* j = i;
        for (; j > first && v < *(j - 1); --j) {
            *j = *(j - 1);
        }
        *j = v;
        equal = equal || (j > first && !(*(j - 1) < v));
    }
    return equal;
}

// True when b and c lie in the same direction from a on one line through it.
bool sameRay(const Point2& a, const Point2& b, const Point2& c)
{
    const auto sign = [](double from, double to) { return (to > from) - (to < from); };
    return CGAL::orientation(a, b, c) == CGAL::COLLINEAR && sign(a.x(), b.x()) == sign(a.x(), c.x()) &&
           sign(a.y(), b.y()) == sign(a.y(), c.y());
}

// True when the closed polygon through ring (point indexes) is simple: no two of its edges
// meet except neighbours at their common corner. Edges are filed in a grid of about one cell
// per edge; a ring too uneven for that is reported as not simple (the caller then does the
// full work).
bool simpleRing(const std::vector<ymr::Vec<3, double>>& points, const std::vector<uint32_t>& ring)
{
    const size_t n = ring.size();
    if (n < 3) {
        return false;
    }
    ymr::BBox3d box;
    for (uint32_t v : ring) {
        box.add(points[v]);
    }
    const double extent = std::max(box.max[0] - box.min[0], box.max[1] - box.min[1]);
    const int side =
        static_cast<int>(std::min<size_t>(4096, static_cast<size_t>(std::ceil(std::sqrt(double(n))))));
    const double cell = extent > 0 ? extent / side : 1.0;
    const auto cellOf = [&](double v, double min) {
        return std::clamp(static_cast<int>((v - min) / cell), 0, side - 1);
    };
    std::unordered_map<int64_t, std::vector<uint32_t>> cells;
    size_t filed = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& a = points[ring[i]];
        const auto& b = points[ring[(i + 1) % n]];
        const int x0 = cellOf(std::min(a[0], b[0]), box.min[0]),
                  x1 = cellOf(std::max(a[0], b[0]), box.min[0]);
        const int y0 = cellOf(std::min(a[1], b[1]), box.min[1]),
                  y1 = cellOf(std::max(a[1], b[1]), box.min[1]);
        filed += size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1);
        if (filed > 16 * n + 1024) {
            return false;
        }
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                cells[int64_t(x) * side + y].push_back(static_cast<uint32_t>(i));
            }
        }
    }
    size_t tests = 0;
    for (const auto& entry : cells) {
        const std::vector<uint32_t>& edges = entry.second;
        tests += edges.size() * edges.size() / 2;
        if (tests > 64 * n + 4096) {
            return false;
        }
        for (size_t i = 0; i < edges.size(); ++i) {
            for (size_t j = i + 1; j < edges.size(); ++j) {
                size_t e = edges[i], f = edges[j];
                if (e > f) {
                    std::swap(e, f);
                }
                const Point2 a = plan(points[ring[e]]), b = plan(points[ring[(e + 1) % n]]);
                const Point2 c = plan(points[ring[f]]), d = plan(points[ring[(f + 1) % n]]);
                if (f == e + 1) { // a-b then b-d: they must not fold back onto each other
                    if (sameRay(b, a, d)) {
                        return false;
                    }
                } else if (e == 0 && f == n - 1) { // c-a then a-b
                    if (sameRay(a, c, b)) {
                        return false;
                    }
                } else if (CGAL::do_intersect(K::Segment_2(a, b), K::Segment_2(c, d))) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The direction from a to b as a number that grows with the angle counter-clockwise from +x, in
// [0, 4): cheaper than atan2, and a total order. False when a and b lie at one plan position or
// so far apart that the direction cannot be told.
bool pseudoAngle(const ymr::Vec<3, double>& a, const ymr::Vec<3, double>& b, double& angle)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double p = dx / (std::abs(dx) + std::abs(dy));
    angle = dy < 0 ? 3 + p : 1 - p;
    return std::isfinite(p);
}

} // namespace

void TinMesh::Edges::forEach(const std::function<void(uint32_t, uint32_t)>& take) const
{
    for (uint32_t v = 0; v + 1 < start.size(); ++v) {
        for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
            const uint32_t w = to[k] & ~Reversed;
            if (w > v) {
                take(v, w);
            } else if (!(to[k] & Reversed)) {
                take(w, v);
            }
        }
    }
}

bool TinMesh::Check(const std::vector<ymr::Vec<3, double>>& points,
                    std::vector<std::array<uint32_t, 3>>& triangles, Facts& facts, Edges& edges)
{
    const size_t n = points.size();
    if (triangles.empty() || n >= Edges::Reversed) {
        return false;
    }
    for (const auto& p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            return false;
        }
    }
    std::vector<uint32_t>& start = edges.start;
    std::vector<uint32_t>& to = edges.to;
    ReserveHuge(start, n + 1);
    start.assign(n + 1, 0);
    for (auto& c : triangles) {
        if (c[0] >= n || c[1] >= n || c[2] >= n) {
            return false;
        }
        const auto o = CGAL::orientation(plan(points[c[0]]), plan(points[c[1]]), plan(points[c[2]]));
        if (o == CGAL::COLLINEAR) {
            return false;
        }
        if (o == CGAL::CLOCKWISE) {
            std::swap(c[1], c[2]);
        }
        for (uint32_t v : c) {
            ++start[v];
        }
    }
    // Counts to ends, then filled from the ends down, which leaves each point's start.
    if (std::find(start.begin(), start.end() - 1, 0u) != start.end() - 1) {
        return false; // a point no triangle uses
    }
    for (size_t v = 0; v < n; ++v) {
        start[v + 1] += start[v];
    }
    ReserveHuge(to, start[n]);
    to.resize(start[n]);
    for (const auto& c : triangles) {
        to[--start[c[0]]] = c[1];
        to[--start[c[1]]] = c[2];
        to[--start[c[2]]] = c[0];
    }
    // Two triangles on the same side of one edge; edges without their reverse are the outline.
    std::vector<std::pair<uint32_t, uint32_t>> outline;
    for (uint32_t v = 0; v < n; ++v) {
        if (sortShort(to.data() + start[v], to.data() + start[v + 1])) {
            return false;
        }
    }
    for (uint32_t v = 0; v < n; ++v) {
        for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
            const uint32_t w = to[k] & ~Edges::Reversed;
            if (w > v) {
                ++edges.count;
                // The reverse, if any, is among w's edges, which come later.
                uint32_t r = start[w];
                while (r < start[w + 1] && to[r] != v) {
                    ++r;
                }
                if (r < start[w + 1]) {
                    to[r] |= Edges::Reversed;
                } else {
                    outline.emplace_back(v, w);
                }
            } else if (!(to[k] & Edges::Reversed)) {
                ++edges.count;
                outline.emplace_back(v, w);
            }
        }
    }
    // One edge out of and one into each outline point, chained into one ring.
    if (outline.size() < 3) {
        return false;
    }
    std::sort(outline.begin(), outline.end());
    std::vector<uint32_t> into(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        into[i] = outline[i].second;
        if (i > 0 && outline[i].first == outline[i - 1].first) {
            return false;
        }
    }
    std::sort(into.begin(), into.end());
    if (std::adjacent_find(into.begin(), into.end()) != into.end()) {
        return false;
    }
    std::vector<uint32_t> ring;
    ring.reserve(outline.size());
    for (auto e = outline.begin(); ring.size() < outline.size();) {
        ring.push_back(e->first);
        const uint32_t next = e->second;
        if (next == outline.front().first) {
            break;
        }
        e = std::lower_bound(outline.begin(), outline.end(), std::make_pair(next, uint32_t(0)));
        if (e == outline.end() || e->first != next) {
            return false;
        }
    }
    if (ring.size() != outline.size() || !simpleRing(points, ring)) {
        return false;
    }
    facts.points = static_cast<int64_t>(n);
    facts.triangles = static_cast<int64_t>(triangles.size());
    facts.box = ymr::BBox3d();
    for (const auto& p : points) {
        facts.box.add(p);
    }
    return true;
}

bool TinMesh::FromBreaklines(const TinData& data, std::vector<std::array<uint32_t, 3>>& triangles)
{
    triangles.clear();
    const std::vector<ymr::Vec<3, double>>& points = data.points;
    const size_t n = points.size();
    if (!(data.flags & TinData::MeshOutline) || n < 3 || n >= Edges::Reversed || data.edges.size() < 3) {
        return false;
    }
    // Each point's neighbours, by index (to tell whether two points are linked), then by angle.
    std::vector<uint32_t> start(n + 1, 0);
    for (const auto& e : data.edges) {
        if (e[0] == e[1] || e[0] >= n || e[1] >= n) {
            return false;
        }
        ++start[e[0] + 1];
        ++start[e[1] + 1];
    }
    for (size_t v = 0; v < n; ++v) {
        start[v + 1] += start[v];
    }
    std::vector<uint32_t> byIndex(start[n]);
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (const auto& e : data.edges) {
            byIndex[next[e[0]]++] = e[1];
            byIndex[next[e[1]]++] = e[0];
        }
    }
    for (size_t v = 0; v < n; ++v) {
        if (sortShort(byIndex.data() + start[v], byIndex.data() + start[v + 1])) {
            return false; // an edge listed twice
        }
    }
    const auto linked = [&](uint32_t a, uint32_t b) {
        return std::binary_search(byIndex.begin() + start[a], byIndex.begin() + start[a + 1], b);
    };
    // A triangle is two neighbours of a corner next to each other around it, less than a half turn
    // apart, that are linked; it is listed from its smallest corner. Check then confirms that
    // these triangles tile one simple outline, which leaves the triangulation no other face.
    triangles.reserve(2 * n);
    uint32_t most = 0;
    for (size_t v = 0; v < n; ++v) {
        most = std::max(most, start[v + 1] - start[v]);
    }
    std::vector<std::pair<double, uint32_t>> neighbours(most);
    std::pair<double, uint32_t>* const around = neighbours.data();
    for (uint32_t v = 0; v < n; ++v) {
        const size_t degree = start[v + 1] - start[v];
        for (size_t i = 0; i < degree; ++i) {
            const uint32_t w = byIndex[start[v] + i];
            if (!pseudoAngle(points[v], points[w], around[i].first)) {
                triangles.clear();
                return false;
            }
            around[i].second = w;
        }
        sortShort(around, around + degree);
        for (size_t i = 0; degree >= 2 && i < degree; ++i) {
            const uint32_t a = around[i].second, b = around[(i + 1) % degree].second;
            if (a > v && b > v && linked(a, b) &&
                CGAL::orientation(plan(points[v]), plan(points[a]), plan(points[b])) == CGAL::LEFT_TURN) {
                triangles.push_back({v, a, b});
            }
        }
    }
    Facts facts;
    Edges edges;
    if (!Check(points, triangles, facts, edges) || edges.count != data.edges.size()) {
        triangles.clear();
        return false;
    }
    return true;
}

} // namespace kvo
