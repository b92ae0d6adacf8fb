// All triangulation code of the library lives in this file: CGAL is header-only and slow to
// compile, so it is compiled once.
#include "YMR_Tin/TinSurface.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Tin/LogSources.h"
#include "YMR_Tin/TinFile.h"
#include "YMR_Tin/TinMesh.h"
#include "YMR_Tin/TinVolume.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Projection_traits_xy_3.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/spatial_sort.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kvo {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
// Triangulates in plan; the intersection of two break lines gets a height interpolated along
// the first of them.
using Gt = CGAL::Projection_traits_xy_3<K>;
struct VertexInfo
{
    int64_t id = -1;
};
struct FaceInfo
{
    bool inDomain = true;
    bool hidden = false;
    bool flooded = false; // reached from outside while the domain is found
    bool visible() const { return inDomain && !hidden; }
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Gt>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Gt>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Gt, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Gt, Tds, CGAL::Exact_predicates_tag>;
using Vertex = Cdt::Vertex_handle;
using Face = Cdt::Face_handle;
using Point = K::Point_3;
using Key = std::array<int64_t, 3>;

ymr::Vec<3, double> toVec(const Point& p)
{
    return {{p.x(), p.y(), p.z()}};
}

// Height at (x, y) of the plane through a face's corners.
double planeHeight(const Face& f, double x, double y)
{
    const Point& a = f->vertex(0)->point();
    const Point& b = f->vertex(1)->point();
    const Point& c = f->vertex(2)->point();
    const double det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
    if (det == 0) {
        return (a.z() + b.z() + c.z()) / 3;
    }
    const double u = ((x - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (y - a.y())) / det;
    const double v = ((b.x() - a.x()) * (y - a.y()) - (x - a.x()) * (b.y() - a.y())) / det;
    return a.z() + u * (b.z() - a.z()) + v * (c.z() - a.z());
}

using Corners = std::array<std::array<double, 3>, 3>;

Corners cornersOf(const Face& f)
{
    Corners c;
    for (int k = 0; k < 3; ++k) {
        const Point& p = f->vertex(k)->point();
        c[k] = {p.x(), p.y(), p.z()};
    }
    return c;
}

// The corners in a fixed order, so that two faces with the same corners compare equal.
Corners sortedCorners(const Face& f)
{
    Corners c = cornersOf(f);
    std::sort(c.begin(), c.end());
    return c;
}

struct PairHash
{
    size_t operator()(const std::pair<double, double>& p) const
    {
        return std::hash<double>()(p.first) * 31 + std::hash<double>()(p.second);
    }
};

struct CornersHash
{
    size_t operator()(const Corners& c) const
    {
        size_t h = 1469598103934665603ull;
        for (const auto& p : c) {
            for (double v : p) {
                h = (h ^ std::hash<double>()(v)) * 1099511628211ull;
            }
        }
        return h;
    }
};

// The edges of the triangles, each once (smaller corner first); a triangle's corner repeated
// gives no edge. Edges are filed under their smaller corner, then each corner's few are sorted.
std::vector<std::array<uint32_t, 2>> uniqueEdges(const std::vector<std::array<uint32_t, 3>>& triangles,
                                                 size_t pointCount)
{
    std::vector<uint32_t> start(pointCount + 1, 0);
    const auto forEachEdge = [&triangles](auto take) {
        for (const auto& t : triangles) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = t[k], b = t[(k + 1) % 3];
                if (a != b) {
                    take(std::min(a, b), std::max(a, b));
                }
            }
        }
    };
    forEachEdge([&start](uint32_t a, uint32_t) { ++start[a + 1]; });
    for (size_t i = 1; i < start.size(); ++i) {
        start[i] += start[i - 1];
    }
    std::vector<uint32_t> other(start.back());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    forEachEdge([&](uint32_t a, uint32_t b) { other[next[a]++] = b; });
    std::vector<uint32_t>().swap(next);
    std::vector<std::array<uint32_t, 2>> edges;
    edges.reserve(other.size() / 2 + pointCount);
    for (size_t a = 0; a < pointCount; ++a) {
        const auto first = other.begin() + start[a], last = other.begin() + start[a + 1];
        std::sort(first, last);
        for (auto it = first; it != last; ++it) {
            if (it == first || *it != *(it - 1)) {
                edges.push_back({static_cast<uint32_t>(a), *it});
            }
        }
    }
    return edges;
}

// Point q against the segment a-b in plan: t is where q projects onto its line (0 at a, 1 at b, not
// clamped), distance is q's distance from the segment itself.
struct SegmentPoint
{
    double t;
    double distance;
};

SegmentPoint againstSegment(double ax, double ay, double bx, double by, double qx, double qy)
{
    const double ex = bx - ax, ey = by - ay;
    const double length2 = ex * ex + ey * ey;
    const double t = length2 > 0 ? ((qx - ax) * ex + (qy - ay) * ey) / length2 : 0.0;
    const double c = std::clamp(t, 0.0, 1.0);
    return {t, std::hypot(qx - ax - c * ex, qy - ay - c * ey)};
}

SegmentPoint againstSegment(const Point& a, const Point& b, const Point& q)
{
    return againstSegment(a.x(), a.y(), b.x(), b.y(), q.x(), q.y());
}

// True when (x, y) lies within tolerance of a ring of polygon.
bool nearOutline(const GeometryBuffer& polygon, double x, double y, double tolerance)
{
    for (const auto& ring : polygon.parts()) {
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            if (againstSegment(ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y, x, y).distance <=
                tolerance) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

struct TinSurface::Impl
{
    std::wstring path;
    bool readOnly = false;
    bool changed = false;
    // An explicit mesh keeps its own outline: faces that only fill its concave parts up to
    // the convex hull are outside the domain.
    bool meshOutline = false;
    Cdt cdt;
    int64_t nextId = 0;
    std::set<Key> hidden;
    mutable bool stale = true;
    mutable std::vector<Face> faces;
    // A surface opened or made from a mesh is triangulated on first need: many callers only
    // read its box and counts, which a plain mesh answers without the triangulation.
    mutable std::unique_ptr<TinData> pending;
    // The triangles of a pending mesh whose edges are not listed yet.
    mutable std::vector<std::array<uint32_t, 3>> pendingMesh;
    bool factsKnown = false;
    TinMesh::Facts facts;

    // The pending data with its edges.
    const TinData& pendingData() const
    {
        if (!pendingMesh.empty()) {
            pending->edges = uniqueEdges(pendingMesh, pending->points.size());
            std::vector<std::array<uint32_t, 3>>().swap(pendingMesh);
        }
        return *pending;
    }

    void build() const
    {
        if (!pending) {
            return;
        }
        auto* self = const_cast<Impl*>(this);
        pendingData();
        const std::unique_ptr<TinData> data = std::move(self->pending);
        const bool wasChanged = changed;
        self->fromData(*data);
        self->changed = wasChanged;
        self->factsKnown = false;
    }

    // Facts of a surface not yet triangulated, when they are known.
    const TinMesh::Facts* known() const { return pending && factsKnown ? &facts : nullptr; }

    Vertex insert(const Point& p, Face hint = Face())
    {
        Vertex v = cdt.insert(p, hint);
        if (v->info().id < 0) {
            v->info().id = nextId++;
        }
        touch();
        return v;
    }

    void constrain(Vertex a, Vertex b)
    {
        if (a == b) {
            return;
        }
        // An edge that is there already only needs its mark, which is much cheaper than
        // inserting it as a constraint; the triangulation stays constrained Delaunay.
        Face f;
        int i = 0;
        if (cdt.dimension() == 2 && cdt.is_edge(a, b, f, i)) {
            if (!f->is_constrained(i)) {
                f->set_constraint(i, true);
                f->neighbor(i)->set_constraint(cdt.mirror_index(f, i), true);
            }
        } else if (!flipOnto(a, b)) {
            cdt.insert_constraint(a, b);
        }
        touch();
    }

    // A constraint between the far corners of two triangles that share an edge, where the two
    // make a convex quadrilateral: flipping the shared edge makes it, and the result is the one
    // the general insertion gives (beyond each side of the quadrilateral the new triangles'
    // circles lie within the old ones, so the sides stay Delaunay; they are checked all the same,
    // as cocircular points are decided by perturbation). Meshes made from height grids are full
    // of these (the grid's other diagonal), and the general insertion's hole and its
    // retriangulation cost several times the flip.
    bool flipOnto(Vertex a, Vertex b)
    {
        if (cdt.dimension() != 2) {
            return false;
        }
        const auto orientation = cdt.geom_traits().orientation_2_object();
        auto faces = cdt.incident_faces(a), end = faces;
        do {
            Face f = faces;
            if (cdt.is_infinite(f)) {
                continue;
            }
            const int i = f->index(a);
            const Face g = f->neighbor(i);
            if (cdt.is_infinite(g) || g->vertex(cdt.mirror_index(f, i)) != b || f->is_constrained(i)) {
                continue;
            }
            // c and d strictly on either side of a-b: the segment crosses the shared edge alone.
            const CGAL::Orientation c = orientation(a->point(), b->point(), f->vertex(Cdt::cw(i))->point());
            const CGAL::Orientation d = orientation(a->point(), b->point(), f->vertex(Cdt::ccw(i))->point());
            if (c == CGAL::COLLINEAR || d == CGAL::COLLINEAR || c == d) {
                return false;
            }
            cdt.flip(f, i);
            Face h;
            int k = 0;
            if (!cdt.is_edge(a, b, h, k)) {
                return false; // not reached: the flip made the edge
            }
            h->set_constraint(k, true);
            const Face n = h->neighbor(k);
            const int m = cdt.mirror_index(h, k);
            n->set_constraint(m, true);
            Cdt::List_edges sides{{h, Cdt::cw(k)}, {h, Cdt::ccw(k)}, {n, Cdt::cw(m)}, {n, Cdt::ccw(m)}};
            cdt.propagating_flip(sides);
            return true;
        } while (++faces != end);
        return false;
    }

    // The vertices that inserting the constraint a-b made where it crossed earlier break lines
    // (they have no id yet), in order from a to b; each gets its id here. The constraint is
    // the chain of constrained edges that runs from a to b along the segment.
    std::vector<Vertex> madeAlong(Vertex a, Vertex b)
    {
        std::vector<Vertex> made;
        const Point& pa = a->point();
        const Point& pb = b->point();
        const double dx = pb.x() - pa.x(), dy = pb.y() - pa.y();
        const double length2 = dx * dx + dy * dy;
        if (!(length2 > 0) || cdt.dimension() < 2) {
            return made;
        }
        // Crossings are rounded onto the segment: a chain vertex lies off it by some units in the
        // last place of its coordinates.
        const double tolerance = 1e-9 * std::sqrt(length2) + 1e-10 * (std::abs(pa.x()) + std::abs(pa.y()));
        Vertex u = a;
        double reached = 0;
        for (size_t guard = cdt.number_of_vertices(); u != b && guard > 0; --guard) {
            Vertex next;
            double best = std::numeric_limits<double>::infinity();
            auto e = cdt.incident_edges(u), end = e;
            do {
                if (cdt.is_infinite(*e) || !e->first->is_constrained(e->second)) {
                    continue;
                }
                const Vertex w = e->first->vertex(Cdt::cw(e->second)) == u
                                     ? e->first->vertex(Cdt::ccw(e->second))
                                     : e->first->vertex(Cdt::cw(e->second));
                const SegmentPoint along = againstSegment(pa, pb, w->point());
                if (along.t > reached && along.t < best && along.distance <= tolerance) {
                    best = along.t;
                    next = w;
                }
            } while (++e != end);
            if (next == Vertex()) {
                break; // CGAL snapped the crossing onto a nearby vertex: nothing more to find
            }
            if (next != b && next->info().id < 0) {
                next->info().id = nextId++;
                made.push_back(next);
            }
            reached = best;
            u = next;
        }
        return made;
    }

    // The height at m on the earlier break line that the constraint a-b split there: m lies
    // between two of its constrained neighbours that are not on a-b. False when there are none.
    bool heightAlongSplitLine(Vertex m, Vertex a, Vertex b, double& z) const
    {
        const Point& pa = a->point();
        const double length = std::hypot(b->point().x() - pa.x(), b->point().y() - pa.y());
        const Point& q = m->point();
        const double tolerance = 1e-9 * length + 1e-10 * (std::abs(q.x()) + std::abs(q.y()));
        std::vector<Vertex> others;
        auto e = cdt.incident_edges(m), end = e;
        do {
            if (cdt.is_infinite(*e) || !e->first->is_constrained(e->second)) {
                continue;
            }
            const Vertex w = e->first->vertex(Cdt::cw(e->second)) == m ? e->first->vertex(Cdt::ccw(e->second))
                                                                       : e->first->vertex(Cdt::cw(e->second));
            if (againstSegment(pa, b->point(), w->point()).distance > tolerance) {
                others.push_back(w);
            }
        } while (++e != end);
        double best = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < others.size(); ++i) {
            for (size_t j = i + 1; j < others.size(); ++j) {
                const Point& c = others[i]->point();
                const Point& f = others[j]->point();
                const SegmentPoint on = againstSegment(c, f, q);
                if (on.t > 0 && on.t < 1 && on.distance < best) {
                    best = on.distance;
                    z = c.z() + on.t * (f.z() - c.z());
                }
            }
        }
        return best <= tolerance;
    }

    void touch()
    {
        changed = true;
        stale = true;
    }

    static Key key(const Face& f)
    {
        Key k{f->vertex(0)->info().id, f->vertex(1)->info().id, f->vertex(2)->info().id};
        std::sort(k.begin(), k.end());
        return k;
    }

    // Numbers the faces again after a change: new intersection points get ids, the domain and
    // the hidden flags are laid on the faces.
    void refresh() const
    {
        build();
        if (!stale) {
            return;
        }
        auto* self = const_cast<Impl*>(this);
        for (auto v = self->cdt.finite_vertices_begin(); v != self->cdt.finite_vertices_end(); ++v) {
            if (v->info().id < 0) {
                v->info().id = self->nextId++;
            }
        }
        for (auto f = self->cdt.all_faces_begin(); f != self->cdt.all_faces_end(); ++f) {
            f->info().inDomain = !cdt.is_infinite(f);
            f->info().hidden = false;
            f->info().flooded = false;
        }
        if (meshOutline) {
            // Flood from the outside across edges that are no break line.
            std::vector<Face> queue{self->cdt.infinite_face()};
            queue.front()->info().flooded = true;
            while (!queue.empty()) {
                Face f = queue.back();
                queue.pop_back();
                f->info().inDomain = false;
                for (int i = 0; i < 3; ++i) {
                    Face n = f->neighbor(i);
                    if (!f->is_constrained(i) && !n->info().flooded) {
                        n->info().flooded = true;
                        queue.push_back(n);
                    }
                }
            }
        }
        faces.clear();
        faces.reserve(cdt.number_of_faces());
        for (auto f = self->cdt.finite_faces_begin(); f != self->cdt.finite_faces_end(); ++f) {
            if (f->info().inDomain) {
                f->info().hidden = !hidden.empty() && hidden.count(key(f)) > 0;
                faces.push_back(f);
            }
        }
        stale = false;
    }

    Face visibleFaceAt(double x, double y) const
    {
        refresh();
        if (cdt.dimension() < 2) {
            return Face();
        }
        Face f = cdt.locate(Point(x, y, 0));
        if (f == Face() || cdt.is_infinite(f) || !f->info().visible()) {
            return Face();
        }
        return f;
    }

    TinData toData() const
    {
        refresh();
        TinData data;
        data.flags = meshOutline ? uint32_t(TinData::MeshOutline) : 0u;
        // refresh gave every vertex an id below nextId.
        std::vector<uint32_t> index(static_cast<size_t>(nextId), 0);
        data.points.reserve(cdt.number_of_vertices());
        for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
            index[v->info().id] = static_cast<uint32_t>(data.points.size());
            data.points.push_back(toVec(v->point()));
        }
        // A triangulation has fewer edges than its faces and vertices together.
        data.edges.reserve(cdt.number_of_faces() + cdt.number_of_vertices());
        for (const auto& e : cdt.constrained_edges()) {
            const Face f = e.first;
            data.edges.push_back({index[f->vertex(Cdt::ccw(e.second))->info().id],
                                  index[f->vertex(Cdt::cw(e.second))->info().id]});
        }
        for (const Face& f : faces) {
            if (f->info().hidden) {
                data.hidden.push_back({index[f->vertex(0)->info().id], index[f->vertex(1)->info().id],
                                       index[f->vertex(2)->info().id]});
            }
        }
        return data;
    }

    // Inserts the points along a space-filling curve, which keeps each point's search short;
    // the vertices come back in the points' order.
    std::vector<Vertex> insertAll(const std::vector<Point>& points)
    {
        std::vector<std::size_t> order(points.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        using PointMap = decltype(CGAL::make_property_map(points));
        CGAL::spatial_sort(
            order.begin(), order.end(),
            CGAL::Spatial_sort_traits_adapter_2<Gt, PointMap>(CGAL::make_property_map(points)));
        std::vector<Vertex> vertices(points.size());
        Face hint;
        for (std::size_t i : order) {
            vertices[i] = insert(points[i], hint);
            hint = vertices[i]->face();
        }
        return vertices;
    }

    void fromData(const TinData& data)
    {
        std::vector<Point> points;
        points.reserve(data.points.size());
        for (const auto& p : data.points) {
            points.emplace_back(p[0], p[1], p[2]);
        }
        const std::vector<Vertex> vertices = insertAll(points);
        std::vector<Point>().swap(points);
        for (const auto& e : data.edges) {
            constrain(vertices[e[0]], vertices[e[1]]);
        }
        for (const auto& t : data.hidden) {
            Key k{vertices[t[0]]->info().id, vertices[t[1]]->info().id, vertices[t[2]]->info().id};
            std::sort(k.begin(), k.end());
            hidden.insert(k);
        }
        meshOutline = (data.flags & TinData::MeshOutline) != 0;
        stale = true;
    }
};

TinSurface::TinSurface(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

TinSurface::~TinSurface()
{
    if (d->changed && !d->readOnly && !Save()) {
        KVO_LOG_ERROR(logsrc::TinSurface, L"Failed to write TIN file: " + d->path);
    }
}

std::shared_ptr<TinSurface> TinSurface::CreateEmpty(const std::wstring& path, bool overwrite)
{
    if (!overwrite && File::Exists(path)) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    if (!TinFile::Write(path, TinData())) {
        return nullptr;
    }
    return std::shared_ptr<TinSurface>(new TinSurface(std::move(impl)));
}

namespace {

bool readFile(const std::wstring& path, TinData& data)
{
    std::wstring error;
    if (!TinFile::Read(path, data, error)) {
        KVO_LOG_ERROR(logsrc::TinSurface, L"Failed to read TIN file: " + path + L" (" + error + L")");
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<TinSurface> TinSurface::Open(const std::wstring& path, bool readOnly)
{
    TinData data;
    if (!readFile(path, data)) {
        return nullptr;
    }
    return fromFile(path, std::move(data), readOnly);
}

std::shared_ptr<TinSurface> TinSurface::fromFile(const std::wstring& path, TinData&& data, bool readOnly)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->meshOutline = (data.flags & TinData::MeshOutline) != 0;
    impl->pending = std::make_unique<TinData>(std::move(data));
    impl->readOnly = readOnly;
    impl->changed = false;
    return std::shared_ptr<TinSurface>(new TinSurface(std::move(impl)));
}

bool TinSurface::ReadVisibleTriangles(const std::wstring& path, std::vector<Point3>& corners)
{
    TinData data;
    if (!readFile(path, data)) {
        return false;
    }
    std::vector<std::array<uint32_t, 3>> triangles;
    if (TinMesh::FromBreaklines(data, triangles)) {
        // Hidden triangles are matched by their corners, in any order.
        const auto key = [](std::array<uint32_t, 3> c) {
            if (c[0] > c[1]) {
                std::swap(c[0], c[1]);
            }
            if (c[1] > c[2]) {
                std::swap(c[1], c[2]);
            }
            if (c[0] > c[1]) {
                std::swap(c[0], c[1]);
            }
            return c;
        };
        for (auto& h : data.hidden) {
            h = key(h);
        }
        std::sort(data.hidden.begin(), data.hidden.end());
        const size_t at = corners.size();
        corners.resize(at + 3 * triangles.size());
        Point3* out = corners.data() + at;
        for (const auto& t : triangles) {
            if (!data.hidden.empty() && std::binary_search(data.hidden.begin(), data.hidden.end(), key(t))) {
                continue;
            }
            for (uint32_t v : t) {
                *out++ = data.points[v];
            }
        }
        corners.resize(size_t(out - corners.data()));
        return true;
    }
    const TinSurfacePtr surface = fromFile(path, std::move(data), true);
    surface->d->refresh();
    corners.reserve(corners.size() + 3 * surface->d->faces.size());
    for (const Face& f : surface->d->faces) {
        if (f->info().visible()) {
            corners.insert(corners.end(), {toVec(f->vertex(0)->point()), toVec(f->vertex(1)->point()),
                                           toVec(f->vertex(2)->point())});
        }
    }
    return true;
}

std::shared_ptr<TinSurface> TinSurface::CreateFromTriangles(const std::vector<Point3>& corners,
                                                            const std::wstring& path)
{
    if (corners.empty() || corners.size() % 3 != 0) {
        return nullptr;
    }
    // Corners at one plan position are one point (the first one's height holds).
    std::vector<Point3> points;
    std::vector<std::array<uint32_t, 3>> triangles(corners.size() / 3);
    std::unordered_map<std::pair<double, double>, uint32_t, PairHash> index;
    index.reserve(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        auto it =
            index.emplace(std::make_pair(corners[i][0], corners[i][1]), static_cast<uint32_t>(points.size()));
        if (it.second) {
            points.push_back(corners[i]);
        }
        triangles[i / 3][i % 3] = it.first->second;
    }
    return CreateFromMesh(std::move(points), std::move(triangles), {}, path);
}

std::shared_ptr<TinSurface> TinSurface::CreateFromMesh(std::vector<Point3>&& points,
                                                       std::vector<std::array<uint32_t, 3>>&& triangles,
                                                       const std::vector<size_t>& hidden,
                                                       const std::wstring& path, std::wstring* error)
{
    const auto fail = [error](const std::wstring& reason) {
        if (error) {
            *error = reason;
        }
        return nullptr;
    };
    if (triangles.empty()) {
        return fail(L"the mesh has no triangle");
    }
    for (const auto& t : triangles) {
        if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size()) {
            return fail(L"a triangle names a point the mesh does not have");
        }
    }
    for (size_t h : hidden) {
        if (h >= triangles.size()) {
            return fail(L"a hidden triangle is not in the mesh");
        }
    }
    // The file is the mesh itself; the triangulation in memory is built from the file's data
    // exactly as opening the file builds it, when first needed. A plain mesh's edges go to the
    // file straight from the check's lists.
    auto impl = std::make_unique<Impl>();
    auto data = std::make_unique<TinData>();
    data->flags = TinData::MeshOutline;
    data->hidden.reserve(hidden.size());
    for (size_t h : hidden) {
        data->hidden.push_back(triangles[h]);
    }
    TinMesh::Edges edges;
    impl->factsKnown = TinMesh::Check(points, triangles, impl->facts, edges);
    if (!impl->factsKnown) {
        edges = TinMesh::Edges();
        data->edges = uniqueEdges(triangles, points.size());
        std::vector<std::array<uint32_t, 3>>().swap(triangles);
    }
    data->points = std::move(points);
    // A surface without a path lives in memory only.
    const bool written =
        path.empty() ||
        (impl->factsKnown ? TinFile::Write(path, *data, edges.count,
                                           [&edges](const std::function<void(uint32_t, uint32_t)>& take) {
                                               edges.forEach(take);
                                           })
                          : TinFile::Write(path, *data));
    if (!written) {
        return fail(L"the TIN file cannot be written");
    }
    impl->pendingMesh = std::move(triangles);
    impl->path = path;
    impl->meshOutline = true;
    impl->pending = std::move(data);
    impl->readOnly = path.empty();
    impl->changed = false;
    return std::shared_ptr<TinSurface>(new TinSurface(std::move(impl)));
}

const std::wstring& TinSurface::path() const
{
    return d->path;
}

bool TinSurface::Save()
{
    if (d->readOnly ||
        !(d->pending ? TinFile::Write(d->path, d->pendingData()) : TinFile::Write(d->path, d->toData()))) {
        return false;
    }
    d->changed = false;
    return true;
}

bool TinSurface::importTin(IImportTin& source)
{
    d->build();
    const int32_t pointCount = source.pointCount();
    std::vector<Vertex> vertices;
    vertices.reserve(std::max<int32_t>(pointCount, 0));
    Face hint;
    for (int32_t i = 0; i < pointCount; ++i) {
        Point3 p;
        int32_t code = 0;
        if (!source.nextPoint(p, code)) {
            return false;
        }
        vertices.push_back(d->insert(Point(p[0], p[1], p[2]), hint));
        hint = vertices.back()->face();
    }
    d->meshOutline = true;
    const int32_t triangleCount = source.triangleCount();
    for (int32_t i = 0; i < triangleCount; ++i) {
        int32_t values[6] = {};
        bool visible = true;
        if (!source.nextTriangle(values, visible)) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            if (values[k] < 0 || values[k] >= static_cast<int32_t>(vertices.size())) {
                return false;
            }
        }
        for (int k = 0; k < 3; ++k) {
            d->constrain(vertices[values[k]], vertices[values[(k + 1) % 3]]);
        }
        if (!visible) {
            Key k{vertices[values[0]]->info().id, vertices[values[1]]->info().id,
                  vertices[values[2]]->info().id};
            std::sort(k.begin(), k.end());
            d->hidden.insert(k);
        }
    }
    return true;
}

bool TinSurface::Add3dPolyline(const GeometryBuffer& geometry)
{
    d->build();
    bool added = false;
    for (const auto& part : geometry.parts()) {
        Vertex previous;
        for (const auto& p : part) {
            Vertex v = d->insert(Point(p.x, p.y, p.z), previous == Vertex() ? Face() : previous->face());
            if (previous != Vertex()) {
                d->constrain(previous, v);
                // Where the line crosses an earlier break line, the newer line's height holds
                // (a pad's outline crossing the edges of the ground it is laid on).
                const Point a = previous->point(), b = v->point();
                for (const Vertex& m : d->madeAlong(previous, v)) {
                    const Point& q = m->point();
                    const double t = againstSegment(a, b, q).t;
                    m->set_point(Point(q.x(), q.y(), a.z() + t * (b.z() - a.z())));
                }
            }
            previous = v;
            added = true;
        }
    }
    return added;
}

bool TinSurface::AddBreakline(const GeometryBuffer& geometry)
{
    if (geometry.is3d()) {
        return Add3dPolyline(geometry);
    }
    // Heights first, then insertion, so that the line does not change the heights it reads.
    // A line that leaves the surface is cut where it leaves and goes on where it comes back: its
    // pieces on the surface are break lines of their own, ending on the surface's edge (joining
    // the points on either side of a gap would cut across ground the line never crosses).
    std::vector<std::vector<Point>> lines;
    const auto heightAt = [this](double x, double y, double& z) { return HeightAt(x, y, z); };
    // The point of the segment from a to b (one on the surface, the other off) where it crosses
    // the edge, found by halving; on the surface side.
    const auto edgeOf = [&](double ax, double ay, bool aOn, double bx, double by, Point& at) {
        double onX = aOn ? ax : bx, onY = aOn ? ay : by, offX = aOn ? bx : ax, offY = aOn ? by : ay;
        for (int i = 0; i < 60; ++i) {
            const double mx = (onX + offX) / 2, my = (onY + offY) / 2;
            double z = 0;
            if (heightAt(mx, my, z)) {
                onX = mx, onY = my;
            } else {
                offX = mx, offY = my;
            }
        }
        double z = 0;
        if (!heightAt(onX, onY, z)) {
            return false;
        }
        at = Point(onX, onY, z);
        return true;
    };
    for (const auto& part : geometry.parts()) {
        lines.emplace_back();
        for (size_t i = 0; i < part.size(); ++i) {
            const auto& p = part[i];
            double z = 0;
            const bool on = heightAt(p.x, p.y, z);
            if (i > 0) {
                // Where the segment from the previous point leaves or meets the surface, sampled
                // along it so that a segment crossing a corner of the surface is found too.
                const auto& q = part[i - 1];
                double qz = 0;
                bool was = heightAt(q.x, q.y, qz);
                constexpr int kSamples = 16;
                double px = q.x, py = q.y;
                for (int k = 1; k <= kSamples; ++k) {
                    const double t = double(k) / kSamples;
                    const double sx = q.x + (p.x - q.x) * t, sy = q.y + (p.y - q.y) * t;
                    double sz = 0;
                    const bool now = k == kSamples ? on : heightAt(sx, sy, sz);
                    if (now != was) {
                        Point edge;
                        if (edgeOf(px, py, was, sx, sy, edge)) {
                            if (was) {
                                lines.back().push_back(edge);
                                lines.emplace_back();
                            } else {
                                if (!lines.back().empty()) {
                                    lines.emplace_back();
                                }
                                lines.back().push_back(edge);
                            }
                        }
                    }
                    was = now;
                    px = sx, py = sy;
                }
            }
            if (on) {
                lines.back().emplace_back(p.x, p.y, z);
            }
        }
    }
    bool added = false;
    for (const auto& line : lines) {
        Vertex previous;
        for (const auto& p : line) {
            Vertex v = d->insert(p);
            if (previous != Vertex()) {
                d->constrain(previous, v);
                // A crossing of an earlier break line keeps the surface as it was: the height
                // along the line it split, not along the chord of this one.
                for (const Vertex& m : d->madeAlong(previous, v)) {
                    double z = 0;
                    if (d->heightAlongSplitLine(m, previous, v, z)) {
                        m->set_point(Point(m->point().x(), m->point().y(), z));
                    }
                }
            }
            previous = v;
            added = true;
        }
    }
    return added;
}

int64_t TinSurface::SetHeightInside(const GeometryBuffer& polygon, double z)
{
    d->build();
    // The points made where the outline crossed other break lines lie off it by rounding; they
    // belong to the outline all the same.
    const ymr::BBox2d box = polygon.GetBBox2d();
    if (box.isEmpty()) {
        return 0;
    }
    const double scale = std::max({std::abs(box.min[0]), std::abs(box.min[1]), std::abs(box.max[0]),
                                   std::abs(box.max[1]), box.max[0] - box.min[0], box.max[1] - box.min[1]});
    const double tolerance = 1e-10 * std::max(scale, 1.0);
    int64_t moved = 0;
    for (auto v = d->cdt.finite_vertices_begin(); v != d->cdt.finite_vertices_end(); ++v) {
        const Point& p = v->point();
        if (p.z() != z && p.x() >= box.min[0] - tolerance && p.x() <= box.max[0] + tolerance &&
            p.y() >= box.min[1] - tolerance && p.y() <= box.max[1] + tolerance &&
            (polygon.PointInPolygon(p.x(), p.y()) || nearOutline(polygon, p.x(), p.y(), tolerance))) {
            // Plan positions stay, so the triangulation itself does not change.
            v->set_point(Point(p.x(), p.y(), z));
            ++moved;
        }
    }
    if (moved > 0) {
        d->touch();
    }
    return moved;
}

int64_t TinSurface::PointCount() const
{
    if (const TinMesh::Facts* facts = d->known()) {
        return facts->points;
    }
    d->build();
    return static_cast<int64_t>(d->cdt.number_of_vertices());
}

int64_t TinSurface::TriangleCount() const
{
    if (const TinMesh::Facts* facts = d->known()) {
        return facts->triangles;
    }
    d->refresh();
    return static_cast<int64_t>(d->faces.size());
}

bool TinSurface::GetTriangle(int64_t index, Point3& a, Point3& b, Point3& c) const
{
    d->refresh();
    if (index < 0 || index >= static_cast<int64_t>(d->faces.size())) {
        return false;
    }
    const Face& f = d->faces[index];
    a = toVec(f->vertex(0)->point());
    b = toVec(f->vertex(1)->point());
    c = toVec(f->vertex(2)->point());
    return true;
}

bool TinSurface::HideTriangle(int64_t index)
{
    d->refresh();
    if (index < 0 || index >= static_cast<int64_t>(d->faces.size())) {
        return false;
    }
    const Face& f = d->faces[index];
    f->info().hidden = true;
    d->hidden.insert(Impl::key(f));
    d->changed = true;
    return true;
}

bool TinSurface::IsTriangleHidden(int64_t index) const
{
    d->refresh();
    return index >= 0 && index < static_cast<int64_t>(d->faces.size()) && d->faces[index]->info().hidden;
}

bool TinSurface::HeightAt(double x, double y, double& z) const
{
    const Face f = d->visibleFaceAt(x, y);
    if (f == Face()) {
        return false;
    }
    z = planeHeight(f, x, y);
    return true;
}

ymr::BBox3d TinSurface::GetBBox() const
{
    if (const TinMesh::Facts* facts = d->known()) {
        return facts->box;
    }
    d->build();
    ymr::BBox3d box;
    for (auto v = d->cdt.finite_vertices_begin(); v != d->cdt.finite_vertices_end(); ++v) {
        box.add(toVec(v->point()));
    }
    return box;
}

GeometryBuffer TinSurface::GetBorder() const
{
    d->refresh();
    // Edges of visible faces whose neighbour is not visible, directed as the face runs
    // (counter-clockwise), chained into rings.
    std::multimap<Vertex, Vertex> next;
    for (const Face& f : d->faces) {
        if (!f->info().visible()) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            const Face n = f->neighbor(i);
            if (d->cdt.is_infinite(n) || !n->info().visible()) {
                next.emplace(f->vertex(Cdt::ccw(i)), f->vertex(Cdt::cw(i)));
            }
        }
    }
    std::vector<std::vector<GeometryBuffer::Point>> outers, holes;
    while (!next.empty()) {
        auto it = next.begin();
        const Vertex start = it->first;
        std::vector<GeometryBuffer::Point> ring;
        Vertex v = start;
        while (it != next.end()) {
            const auto& p = v->point();
            ring.push_back({p.x(), p.y(), p.z()});
            v = it->second;
            next.erase(it);
            if (v == start) {
                break;
            }
            it = next.find(v);
        }
        ring.push_back(ring.front());
        double area = 0;
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            area += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
        }
        (area >= 0 ? outers : holes).push_back(std::move(ring));
    }
    auto inside = [](const std::vector<GeometryBuffer::Point>& ring, const GeometryBuffer::Point& p) {
        bool in = false;
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
                p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x) {
                in = !in;
            }
        }
        return in;
    };
    GeometryBuffer border;
    border.setType(outers.size() > 1 ? GeometryBuffer::Type::MultiPolygon : GeometryBuffer::Type::Polygon,
                   true);
    for (size_t o = 0; o < outers.size(); ++o) {
        border.addPart(outers[o], static_cast<int>(o));
        for (auto& hole : holes) {
            if (!hole.empty() && inside(outers[o], hole.front())) {
                border.addPart(std::move(hole), static_cast<int>(o));
                hole.clear();
            }
        }
    }
    return border;
}

bool TinSurface::Volume(const TinSurface& base, double& cut, double& fill, double& net, double* common) const
{
    auto visible = [](const TinSurface& s) {
        s.d->refresh();
        std::vector<TinVolume::Triangle> out;
        out.reserve(s.d->faces.size());
        for (const Face& f : s.d->faces) {
            if (f->info().visible()) {
                out.push_back(cornersOf(f));
            }
        }
        return out;
    };
    const TinVolume::Result r = TinVolume::Compute(visible(*this), visible(base));
    cut = r.cut;
    fill = r.fill;
    net = fill - cut;
    if (common) {
        *common = r.common;
    }
    return r.common > 0;
}

int64_t TinSurface::DeleteCommonTriangles(const TinSurface& other)
{
    d->refresh();
    other.d->refresh();
    std::unordered_set<Corners, CornersHash> theirs;
    theirs.reserve(other.d->faces.size());
    for (const Face& f : other.d->faces) {
        if (f->info().visible()) {
            theirs.insert(sortedCorners(f));
        }
    }
    int64_t count = 0;
    for (const Face& f : d->faces) {
        if (f->info().visible() && theirs.count(sortedCorners(f))) {
            f->info().hidden = true;
            d->hidden.insert(Impl::key(f));
            ++count;
        }
    }
    if (count > 0) {
        d->changed = true;
    }
    return count;
}

} // namespace kvo
