#include "YMR_Tin/TinSurface.h"
#include "YMR_Tin/TinFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

using kvo::GeometryBuffer;
using kvo::TinSurface;
using P3 = TinSurface::Point3;

namespace {

class TinSurfaceTest : public ::testing::Test
{
protected:
    std::wstring path(const char* name) const { return (dir.path() + "/" + name).toStdWString(); }

    // A grid of (n + 1)^2 points over [0, size]^2 with heights z(x, y), as explicit triangles.
    // The grid's plan position may be moved by (ox, oy); z sees the unmoved position.
    template <typename F> std::vector<P3> grid(double size, int n, F z, double ox = 0, double oy = 0) const
    {
        std::vector<P3> corners;
        const double s = size / n;
        auto at = [&](int i, int j) { return P3{{ox + i * s, oy + j * s, z(ox + i * s, oy + j * s)}}; };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                corners.insert(corners.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                corners.insert(corners.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
        return corners;
    }

    static GeometryBuffer line(std::vector<GeometryBuffer::Point> points, bool is3d = true)
    {
        GeometryBuffer g;
        g.setType(GeometryBuffer::Type::LineString, is3d);
        g.addPart(std::move(points));
        return g;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(TinSurfaceTest, ContoursBecomeASurfaceThatSurvivesTheFile)
{
    {
        auto tin = TinSurface::CreateEmpty(path("tin.qcvl"), true);
        ASSERT_TRUE(tin);
        EXPECT_TRUE(tin->GetBBox().isEmpty());
        // A hill: the 0 m contour as a 20 m square, the 10 m contour as a 4 m square inside.
        EXPECT_TRUE(tin->Add3dPolyline(line({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}})));
        EXPECT_TRUE(
            tin->Add3dPolyline(line({{8, 8, 10}, {12, 8, 10}, {12, 12, 10}, {8, 12, 10}, {8, 8, 10}})));
        EXPECT_FALSE(tin->Add3dPolyline(GeometryBuffer()));
        EXPECT_EQ(tin->PointCount(), 8);
        EXPECT_EQ(tin->TriangleCount(), 10); // 2n - 2 - hull points
        double z = 0;
        ASSERT_TRUE(tin->HeightAt(10, 10, z));
        EXPECT_DOUBLE_EQ(z, 10);
        ASSERT_TRUE(tin->HeightAt(4, 10, z));
        EXPECT_NEAR(z, 5, 1e-9);
        EXPECT_FALSE(tin->HeightAt(30, 10, z));
    } // released: written to its file
    auto tin = TinSurface::Open(path("tin.qcvl"), true);
    ASSERT_TRUE(tin);
    EXPECT_EQ(tin->TriangleCount(), 10);
    const auto box = tin->GetBBox();
    EXPECT_EQ(box.min[2], 0);
    EXPECT_EQ(box.max[2], 10);
    EXPECT_EQ(box.max[0], 20);
}

TEST_F(TinSurfaceTest, BreaklinesSplitTrianglesAndCrossingLinesMeet)
{
    auto tin = TinSurface::CreateEmpty(path("a.qcvl"), true);
    ASSERT_TRUE(tin);
    GeometryBuffer corners;
    corners.setType(GeometryBuffer::Type::MultiPoint, true);
    for (const auto& p : {GeometryBuffer::Point{0, 0, 0}, GeometryBuffer::Point{10, 0, 0},
                          GeometryBuffer::Point{10, 10, 0}, GeometryBuffer::Point{0, 10, 0}}) {
        corners.addPart({p});
    }
    ASSERT_TRUE(tin->Add3dPolyline(corners));
    EXPECT_EQ(tin->TriangleCount(), 2);
    // A 3D ridge across the square: whichever diagonal the square had, the ridge is now an edge.
    EXPECT_TRUE(tin->AddBreakline(line({{1, 9, 5}, {9, 1, 5}})));
    double z = 0;
    ASSERT_TRUE(tin->HeightAt(5, 5, z));
    EXPECT_NEAR(z, 5, 1e-9);
    ASSERT_TRUE(tin->HeightAt(2, 2, z));
    EXPECT_NEAR(z, 2, 1e-9);
    // A 2D line takes the surface's heights; its point off the surface is left out.
    EXPECT_TRUE(tin->AddBreakline(line({{2, 2, 0}, {8, 8, 0}, {50, 50, 0}}, false)));
    EXPECT_EQ(tin->GetBBox().max[0], 10);
    // The crossing of the two lines became a point of the surface.
    EXPECT_EQ(tin->PointCount(), 4 + 2 + 2 + 1);
}

TEST_F(TinSurfaceTest, LinesAcrossAnImportedMeshMeetItsEdgesAtTheRightHeights)
{
    // Every edge of a mesh is a break line, so lines laid over it cross many of them. Far from
    // the origin, where the crossings are rounded.
    const double ox = 500000, oy = 5400000;
    const auto z = [&](double x, double y) { return (x - ox) * (y - oy) / 10 + 3 * std::sin(x - ox); };
    const auto corners = grid(10, 10, z, ox, oy);
    std::vector<P3> probes;
    for (int k = 1; k < 40; ++k) {
        probes.push_back({{ox + 0.3 + 0.22 * k, oy + 1.7 + 0.11 * k, 0}});
    }

    // A 2D line takes the surface's heights, so the surface stays as it was, crossings and all.
    auto flat = TinSurface::CreateFromTriangles(corners, path("2d.qcvl"));
    ASSERT_TRUE(flat);
    std::vector<double> before;
    for (const P3& p : probes) {
        before.push_back(0);
        ASSERT_TRUE(flat->HeightAt(p[0], p[1], before.back()));
    }
    ASSERT_TRUE(flat->AddBreakline(line({{ox + 0.3, oy + 1.7, 0}, {ox + 9.1, oy + 6.2, 0}}, false)));
    EXPECT_GT(flat->PointCount(), 121 + 10) << "the line crossed the mesh's edges";
    for (size_t i = 0; i < probes.size(); ++i) {
        double after = 0;
        ASSERT_TRUE(flat->HeightAt(probes[i][0], probes[i][1], after));
        EXPECT_NEAR(after, before[i], 1e-6) << "probe " << i;
    }

    // A 3D line holds its own heights where it crosses the mesh's edges.
    auto ridge = TinSurface::CreateFromTriangles(corners, path("3d.qcvl"));
    ASSERT_TRUE(ridge);
    ASSERT_TRUE(ridge->AddBreakline(line({{ox + 0.3, oy + 1.7, 40}, {ox + 9.1, oy + 6.2, 60}})));
    for (int k = 0; k <= 20; ++k) {
        const double t = k / 20.0;
        double h = 0;
        ASSERT_TRUE(ridge->HeightAt(ox + 0.3 + 8.8 * t, oy + 1.7 + 4.5 * t, h));
        EXPECT_NEAR(h, 40 + 20 * t, 1e-6) << "at " << t;
    }

    // A pad: its outline as a 3D line at the pad's height, then every point on or inside it
    // raised to that height. The pad is flat up to its outline.
    auto padded = TinSurface::CreateFromTriangles(corners, path("pad.qcvl"));
    ASSERT_TRUE(padded);
    GeometryBuffer outline;
    outline.setType(GeometryBuffer::Type::Polygon, true);
    outline.addPart({{ox + 2.3, oy + 1.1, 25},
                     {ox + 8.7, oy + 3.9, 25},
                     {ox + 6.2, oy + 8.8, 25},
                     {ox + 1.4, oy + 6.1, 25},
                     {ox + 2.3, oy + 1.1, 25}});
    ASSERT_TRUE(padded->AddBreakline(outline));
    EXPECT_GT(padded->SetHeightInside(outline, 25), 0);
    for (const auto& p : outline.parts().front()) {
        double h = 0;
        ASSERT_TRUE(padded->HeightAt(p.x, p.y, h));
        EXPECT_DOUBLE_EQ(h, 25);
    }
    for (int i = 0; i < padded->TriangleCount(); ++i) {
        P3 c[3];
        ASSERT_TRUE(padded->GetTriangle(i, c[0], c[1], c[2]));
        const double cx = (c[0][0] + c[1][0] + c[2][0]) / 3, cy = (c[0][1] + c[1][1] + c[2][1]) / 3;
        if (outline.PointInPolygon(cx, cy)) {
            for (const P3& q : c) {
                EXPECT_DOUBLE_EQ(q[2], 25)
                    << "a corner of a pad triangle at " << q[0] - ox << " " << q[1] - oy;
            }
        }
    }
}

TEST_F(TinSurfaceTest, MeshKeepsItsConcaveOutlineAndHiddenTriangles)
{
    // An L of three unit squares: its convex hull would add one more triangle.
    std::vector<P3> corners;
    auto square = [&](double x, double y) {
        corners.insert(corners.end(), {P3{{x, y, 1}}, P3{{x + 1, y, 1}}, P3{{x + 1, y + 1, 1}}});
        corners.insert(corners.end(), {P3{{x, y, 1}}, P3{{x + 1, y + 1, 1}}, P3{{x, y + 1, 1}}});
    };
    square(0, 0);
    square(1, 0);
    square(0, 1);
    {
        auto tin = TinSurface::CreateFromTriangles(corners, path("l.qcvl"));
        ASSERT_TRUE(tin);
        EXPECT_EQ(tin->TriangleCount(), 6);
        double z = 0;
        EXPECT_FALSE(tin->HeightAt(1.6, 1.6, z));
        const GeometryBuffer border = tin->GetBorder();
        EXPECT_EQ(border.type(), GeometryBuffer::Type::Polygon);
        ASSERT_EQ(border.parts().size(), 1u);
        EXPECT_EQ(border.parts()[0].size(), 9u); // 8 corners, closed
        ASSERT_TRUE(tin->HideTriangle(0));
        EXPECT_FALSE(tin->HideTriangle(6));
    }
    auto tin = TinSurface::Open(path("l.qcvl"), false);
    ASSERT_TRUE(tin);
    EXPECT_EQ(tin->TriangleCount(), 6);
    int hidden = 0;
    for (int i = 0; i < 6; ++i) {
        hidden += tin->IsTriangleHidden(i);
    }
    EXPECT_EQ(hidden, 1);
}

TEST_F(TinSurfaceTest, VolumesAgainstKnownAnswers)
{
    auto flat =
        TinSurface::CreateFromTriangles(grid(10, 2, [](double, double) { return 0.0; }), path("f.qcvl"));
    auto raised =
        TinSurface::CreateFromTriangles(grid(10, 3, [](double, double) { return 2.0; }), path("r.qcvl"));
    // z = x - 5 crosses the flat surface along x = 5: 125 above, 125 below.
    auto tilted =
        TinSurface::CreateFromTriangles(grid(10, 1, [](double x, double) { return x - 5; }), path("t.qcvl"));
    ASSERT_TRUE(flat && raised && tilted);
    double cut = 0, fill = 0, net = 0;
    ASSERT_TRUE(raised->Volume(*flat, cut, fill, net));
    EXPECT_NEAR(fill, 200, 1e-9);
    EXPECT_NEAR(cut, 0, 1e-9);
    ASSERT_TRUE(flat->Volume(*raised, cut, fill, net));
    EXPECT_NEAR(cut, 200, 1e-9);
    EXPECT_NEAR(net, -200, 1e-9);
    ASSERT_TRUE(tilted->Volume(*flat, cut, fill, net));
    EXPECT_NEAR(fill, 125, 1e-9);
    EXPECT_NEAR(cut, 125, 1e-9);
    EXPECT_NEAR(net, 0, 1e-9);

    // Hidden triangles take no part: half of the raised grid's triangles hidden.
    auto half =
        TinSurface::CreateFromTriangles(grid(10, 1, [](double, double) { return 2.0; }), path("h.qcvl"));
    ASSERT_TRUE(half->HideTriangle(0));
    ASSERT_TRUE(half->Volume(*flat, cut, fill, net));
    EXPECT_NEAR(fill, 100, 1e-9);

    auto away =
        TinSurface::CreateFromTriangles({P3{{50, 50, 0}}, P3{{51, 50, 0}}, P3{{50, 51, 0}}}, path("w.qcvl"));
    EXPECT_FALSE(away->Volume(*flat, cut, fill, net));
}

TEST_F(TinSurfaceTest, VolumesOfMeshesThatShareNoVertexFarFromTheOrigin)
{
    // A plane z = x - 3 on a fine grid moved by (0.5, 0.25) against a coarse flat grid over
    // [0, 10]^2, both 500 km east and 5000 km north: they meet over [0.5, 10] x [0.25, 10].
    const double e = 500000, n = 5000000;
    auto plane = TinSurface::CreateFromTriangles(
        grid(
            10, 7, [&](double x, double) { return x - e - 3; }, e + 0.5, n + 0.25),
        path("p.qcvl"));
    auto flat = TinSurface::CreateFromTriangles(grid(
                                                    10, 3, [](double, double) { return 0.0; }, e, n),
                                                path("f.qcvl"));
    ASSERT_TRUE(plane && flat);
    double cut = 0, fill = 0, net = 0;
    ASSERT_TRUE(plane->Volume(*flat, cut, fill, net));
    EXPECT_NEAR(fill, 24.5 * 9.75, 1e-7);
    EXPECT_NEAR(cut, 3.125 * 9.75, 1e-7);
    EXPECT_NEAR(net, fill - cut, 1e-12);
}

TEST_F(TinSurfaceTest, CommonTrianglesAreHidden)
{
    const auto corners = grid(10, 2, [](double x, double y) { return x * y; });
    auto a = TinSurface::CreateFromTriangles(corners, path("a.qcvl"));
    auto b = TinSurface::CreateFromTriangles(corners, path("b.qcvl"));
    auto other =
        TinSurface::CreateFromTriangles(grid(10, 2, [](double, double) { return 1.0; }), path("c.qcvl"));
    EXPECT_EQ(a->DeleteCommonTriangles(*other), 0);
    EXPECT_EQ(a->DeleteCommonTriangles(*b), 8);
    EXPECT_EQ(a->TriangleCount(), 8);
    EXPECT_TRUE(a->GetBorder().parts().empty());
}

TEST_F(TinSurfaceTest, ImportTakesTrianglesAndRefusesBadIndexes)
{
    struct Source : TinSurface::IImportTin
    {
        std::vector<P3> points{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 1, 3}}};
        std::vector<std::array<int32_t, 3>> triangles{{0, 1, 2}, {1, 3, 2}};
        size_t p = 0, t = 0;
        int32_t pointCount() override { return static_cast<int32_t>(points.size()); }
        bool nextPoint(P3& point, int32_t& code) override
        {
            point = points[p++];
            code = 7;
            return true;
        }
        int32_t triangleCount() override { return static_cast<int32_t>(triangles.size()); }
        bool nextTriangle(int32_t values[6], bool& visible) override
        {
            for (int k = 0; k < 3; ++k) {
                values[k] = triangles[t][k];
                values[k + 3] = -1;
            }
            visible = t++ == 0;
            return true;
        }
    };
    auto tin = TinSurface::CreateEmpty(path("i.qcvl"), true);
    Source good;
    ASSERT_TRUE(tin->importTin(good));
    EXPECT_EQ(tin->TriangleCount(), 2);
    double z = 0;
    EXPECT_TRUE(tin->HeightAt(0.2, 0.2, z));
    EXPECT_FALSE(tin->HeightAt(0.8, 0.8, z)); // the hidden one

    auto bad = TinSurface::CreateEmpty(path("j.qcvl"), true);
    Source broken;
    broken.triangles[1][2] = 4;
    EXPECT_FALSE(bad->importTin(broken));
}

TEST_F(TinSurfaceTest, FilesThatCannotBeMadeOrReadGiveNothing)
{
    ASSERT_TRUE(TinSurface::CreateEmpty(path("x.qcvl"), true));
    EXPECT_FALSE(TinSurface::CreateEmpty(path("x.qcvl"), false));
    EXPECT_TRUE(TinSurface::CreateEmpty(path("x.qcvl"), true));
    EXPECT_FALSE(TinSurface::CreateEmpty(path("no/such/folder/x.qcvl"), true));
    EXPECT_FALSE(TinSurface::CreateFromTriangles({P3{}, P3{}}, path("y.qcvl")));
    EXPECT_FALSE(TinSurface::Open(path("missing.qcvl"), true));

    auto tin =
        TinSurface::CreateFromTriangles(grid(1, 1, [](double, double) { return 0.0; }), path("z.qcvl"));
    tin.reset();
    QFile file(QString::fromStdWString(path("z.qcvl")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 3));
    file.close();
    EXPECT_FALSE(TinSurface::Open(path("z.qcvl"), true));
}

TEST_F(TinSurfaceTest, MeshCountsAndBoxAreThoseOfItsTriangulation)
{
    // A surface made from a mesh answers its counts and box before it is triangulated. Each
    // answer must be the triangulation's: a second surface of the same mesh is triangulated
    // first (a height query) and asked the same.
    using Tri = std::array<uint32_t, 3>;
    const std::vector<P3> square{{{0, 0, 1}}, {{2, 0, 2}}, {{2, 2, 3}}, {{0, 2, 4}}, {{1.2, 0.8, 9}}};
    // A 3 x 3 block of unit squares around the centre one (points 0-15, row by row).
    std::vector<P3> block;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            block.push_back({{double(i), double(j), double(i + j)}});
        }
    }
    std::vector<Tri> ring, full;
    for (uint32_t j = 0; j < 3; ++j) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t a = j * 4 + i;
            for (const Tri& t : {Tri{a, a + 1, a + 5}, Tri{a, a + 5, a + 4}}) {
                full.push_back(t);
                if (i != 1 || j != 1) {
                    ring.push_back(t);
                }
            }
        }
    }
    const struct Case
    {
        const char* name;
        std::vector<P3> points;
        std::vector<Tri> triangles;
        int64_t triangleCount; // of the triangulation
    } cases[] = {
        {"fan around the centre, mixed orientations",
         square,
         {{0, 1, 4}, {2, 1, 4}, {2, 3, 4}, {0, 4, 3}},
         4},
        {"block", block, full, 18},
        {"block with a hole, which the triangulation fills", block, ring, 18},
        {"a point inside a triangle", square, {{0, 1, 2}, {0, 2, 3}}, 4},
        {"a point on an edge", {{{0, 0, 0}}, {{2, 0, 0}}, {{0, 2, 0}}, {{1, 1, 5}}}, {{0, 1, 2}}, 2},
        {"crossing triangles",
         {{{0, 0, 0}}, {{4, 0, 0}}, {{2, 3, 0}}, {{0, 2, 1}}, {{4, 2, 1}}, {{2, -1, 1}}},
         {{0, 1, 2}, {3, 5, 4}},
         0},
        {"one triangle folded onto another",
         {{{0, 0, 0}}, {{4, 0, 0}}, {{2, 3, 0}}, {{2, 1, 7}}},
         {{0, 1, 2}, {0, 1, 3}},
         0},
        {"two points at one place",
         {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 0, 5}}, {{1, 1, 0}}},
         {{0, 1, 2}, {3, 4, 2}},
         2},
        {"two triangles touching at a corner",
         {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{2, 1, 0}}, {{1, 2, 0}}},
         {{0, 1, 2}, {2, 3, 4}},
         2},
        {"two apart",
         {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{5, 5, 0}}, {{6, 5, 0}}, {{5, 6, 0}}},
         {{0, 1, 2}, {3, 4, 5}},
         2},
        {"a flat triangle",
         {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{1, 1, 0}}},
         {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}},
         2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring lazyPath = path(("lazy" + std::to_string(n) + ".qcvl").c_str());
        const std::wstring builtPath = path(("built" + std::to_string(n++) + ".qcvl").c_str());
        auto lazy = TinSurface::CreateFromMesh(std::vector<P3>(c.points), std::vector<Tri>(c.triangles), {},
                                               lazyPath);
        auto built = TinSurface::CreateFromMesh(std::vector<P3>(c.points), std::vector<Tri>(c.triangles), {},
                                                builtPath);
        ASSERT_TRUE(lazy && built);
        double z = 0;
        built->HeightAt(-100, -100, z);
        const int64_t triangles = lazy->TriangleCount(), points = lazy->PointCount();
        const ymr::BBox3d box = lazy->GetBBox();
        EXPECT_EQ(triangles, built->TriangleCount());
        EXPECT_EQ(points, built->PointCount());
        EXPECT_TRUE(box == built->GetBBox());
        if (c.triangleCount > 0) {
            EXPECT_EQ(triangles, c.triangleCount);
        }
        // The file says the same once opened.
        lazy.reset();
        auto reopened = TinSurface::Open(lazyPath, true);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->TriangleCount(), triangles);
        EXPECT_EQ(reopened->PointCount(), points);
    }
}

TEST_F(TinSurfaceTest, ASurfaceWithoutAPathStaysInMemory)
{
    {
        auto tin = TinSurface::CreateFromTriangles(grid(10, 2, [](double x, double) { return x; }), L"");
        ASSERT_TRUE(tin);
        EXPECT_EQ(tin->TriangleCount(), 8);
        double z = 0;
        ASSERT_TRUE(tin->HeightAt(2.5, 5, z));
        EXPECT_NEAR(z, 2.5, 1e-9);
        // A change would write a surface with a path back on release; this one has nowhere to go.
        EXPECT_TRUE(tin->AddBreakline(line({{0, 5, 0}, {10, 5, 10}})));
        EXPECT_FALSE(tin->Save());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

namespace {

using Triangle = std::array<std::array<double, 2>, 3>; // corners in plan, sorted

std::vector<Triangle> sorted(std::vector<Triangle> triangles)
{
    for (Triangle& t : triangles) {
        std::sort(t.begin(), t.end());
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// The constrained Delaunay triangulation of the points and edges, inserted one by one by the
// library's own general insertion: what the surface must give, whichever way it gets there.
std::vector<Triangle> insertedOneByOne(const kvo::TinData& data)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_predicates_tag>;
    Cdt cdt;
    std::vector<Cdt::Vertex_handle> vertices;
    for (const auto& p : data.points) {
        vertices.push_back(cdt.insert(K::Point_2(p[0], p[1])));
    }
    for (const auto& e : data.edges) {
        cdt.insert_constraint(vertices[e[0]], vertices[e[1]]);
    }
    std::vector<Triangle> out;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        Triangle t;
        for (int i = 0; i < 3; ++i) {
            t[size_t(i)] = {f->vertex(i)->point().x(), f->vertex(i)->point().y()};
        }
        out.push_back(t);
    }
    return sorted(out);
}

// Pairs of points that are the far corners of two triangles sharing an edge in the points'
// Delaunay triangulation (whether or not their quadrilateral is convex).
std::vector<std::array<uint32_t, 2>> oppositeCorners(const kvo::TinData& data, size_t count,
                                                     std::mt19937& random)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Vb = CGAL::Triangulation_vertex_base_with_info_2<uint32_t, K>;
    using Tds = CGAL::Triangulation_data_structure_2<Vb, CGAL::Constrained_triangulation_face_base_2<K>>;
    using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;
    Cdt cdt;
    for (uint32_t i = 0; i < data.points.size(); ++i) {
        cdt.insert(K::Point_2(data.points[i][0], data.points[i][1]))->info() = i;
    }
    std::vector<std::array<uint32_t, 2>> pairs;
    for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
        const auto f = e->first, g = f->neighbor(e->second);
        if (!cdt.is_infinite(f) && !cdt.is_infinite(g)) {
            pairs.push_back(
                {f->vertex(e->second)->info(), g->vertex(cdt.mirror_index(f, e->second))->info()});
        }
    }
    std::shuffle(pairs.begin(), pairs.end(), random);
    pairs.resize(std::min(pairs.size(), count));
    return pairs;
}

} // namespace

// Break lines between the far corners of two neighbouring triangles, on a grid (all its cells
// cocircular) and on scattered points, some crossing each other: the surface's triangles are
// those of the general insertion.
TEST_F(TinSurfaceTest, ShortBreaklinesGiveTheTrianglesOfTheGeneralInsertion)
{
    for (const bool onGrid : {true, false}) {
        for (unsigned seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(std::string(onGrid ? "grid" : "scattered") + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            kvo::TinData data;
            const int side = 16, count = side * side;
            for (int i = 0; i < count; ++i) {
                const double z = double(random() % 100);
                if (onGrid) {
                    data.points.push_back({{500000.0 + (i % side) * 10.0, 5000000.0 + (i / side) * 10.0, z}});
                } else {
                    data.points.push_back(
                        {{double(random() % 100000) / 100, double(random() % 100000) / 100, z}});
                }
            }
            if (onGrid) {
                // Neighbours on the grid: sides and either diagonal of a cell.
                for (int k = 0; k < 120; ++k) {
                    const int a = int(random() % count);
                    const int x = a % side + int(random() % 3) - 1, y = a / side + int(random() % 3) - 1;
                    if (x >= 0 && y >= 0 && x < side && y < side && y * side + x != a) {
                        data.edges.push_back({uint32_t(a), uint32_t(y * side + x)});
                    }
                }
            } else {
                data.edges = oppositeCorners(data, 60, random);
            }
            ASSERT_TRUE(kvo::TinFile::Write(path("lines.qcvl"), data));
            const auto tin = TinSurface::Open(path("lines.qcvl"), true);
            ASSERT_TRUE(tin);
            std::vector<Triangle> got;
            for (int64_t i = 0; i < tin->TriangleCount(); ++i) {
                P3 c[3];
                ASSERT_TRUE(tin->GetTriangle(i, c[0], c[1], c[2]));
                got.push_back({{{c[0][0], c[0][1]}, {c[1][0], c[1][1]}, {c[2][0], c[2][1]}}});
            }
            EXPECT_EQ(sorted(got), insertedOneByOne(data));
        }
    }
}

namespace {

using Corners3 = std::array<std::array<double, 3>, 3>;

std::vector<Corners3> sortedCorners(const std::vector<P3>& corners)
{
    std::vector<Corners3> out;
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        Corners3 t;
        for (size_t k = 0; k < 3; ++k) {
            t[k] = {corners[i + k][0], corners[i + k][1], corners[i + k][2]};
        }
        std::sort(t.begin(), t.end());
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Reading a file's visible triangles without its triangulation must give the triangulation's
// own: for meshes as they are written, and for every file that is not quite one, which has to
// be triangulated (each file here is compared with its opened surface, and the plain meshes with
// the triangles they were made of).
TEST_F(TinSurfaceTest, VisibleTrianglesOfAFileAreThoseOfItsSurface)
{
    using Tri = std::array<uint32_t, 3>;
    // A 4 x 4 block of cells (points 0-24, row by row), each cell cut along one of its diagonals
    // at random, heights at random.
    std::mt19937 random(7);
    std::vector<P3> block;
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            block.push_back({{1000.0 + i * 10, 2000.0 + j * 10, double(random() % 50)}});
        }
    }
    std::vector<Tri> cells;
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t a = j * 5 + i, b = a + 1, c = a + 5, d = a + 6;
            if (random() % 2) {
                cells.insert(cells.end(), {Tri{a, b, d}, Tri{a, d, c}});
            } else {
                cells.insert(cells.end(), {Tri{a, b, c}, Tri{b, d, c}});
            }
        }
    }
    // Cell (1, 1) is triangles 10 and 11.
    std::vector<Tri> triangleHole = cells, squareHole = cells, lShape;
    triangleHole.erase(triangleHole.begin() + 10);
    squareHole.erase(squareHole.begin() + 10, squareHole.begin() + 12);
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k / 2 % 4 < 2 || k / 8 < 2) {
            lShape.push_back(cells[k]);
        }
    }
    enum Edit
    {
        None,
        CrossingLine,  // a break line added across the mesh
        NotchClosed,   // a break line outside the mesh closing the notch of its outline
        EdgeRemoved,   // one inner edge dropped: its two triangles become one quadrilateral
        EdgeTwice,     // one edge listed twice
        LonePoint,     // a point on no triangle
        NoOutlineFlag, // the same edges without the mesh's own outline
        FlippedClockwise
    };
    const struct Case
    {
        const char* name;
        std::vector<Tri> triangles;
        std::vector<size_t> hidden;
        Edit edit;
        bool isMesh; // the file's visible triangles are the mesh's own
    } cases[] = {
        {"block", cells, {}, None, true},
        {"block with two hidden triangles", cells, {3, 20}, None, true},
        {"concave outline", lShape, {1}, None, true},
        {"a triangular hole, closed by its three lines", triangleHole, {}, None, false},
        {"a square hole, filled", squareHole, {}, None, false},
        {"a line across", cells, {5}, CrossingLine, false},
        {"a line outside, closing the notch", lShape, {}, NotchClosed, false},
        {"an edge dropped", cells, {}, EdgeRemoved, false},
        {"an edge twice", cells, {}, EdgeTwice, true},
        {"a lone point", cells, {}, LonePoint, false},
        {"no outline of its own", lShape, {}, NoOutlineFlag, false},
        {"triangles listed clockwise", cells, {2}, FlippedClockwise, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = path(("mesh" + std::to_string(n++) + ".qcvl").c_str());
        // Only the points the triangles use: a point on no triangle is a case of its own.
        std::vector<uint32_t> at(block.size(), UINT32_MAX);
        std::vector<P3> points;
        std::vector<Tri> triangles = c.triangles;
        for (Tri& t : triangles) {
            for (uint32_t& v : t) {
                if (at[v] == UINT32_MAX) {
                    at[v] = uint32_t(points.size());
                    points.push_back(block[v]);
                }
                v = at[v];
            }
            if (c.edit == FlippedClockwise) {
                std::swap(t[1], t[2]);
            }
        }
        ASSERT_TRUE(TinSurface::CreateFromMesh(std::move(points), std::move(triangles), c.hidden, file));
        kvo::TinData data;
        std::wstring error;
        ASSERT_TRUE(kvo::TinFile::Read(file, data, error));
        switch (c.edit) {
        case CrossingLine:
            data.edges.push_back({at[0], at[24]});
            break;
        case NotchClosed:
            data.edges.push_back({at[14], at[22]});
            break;
        case EdgeRemoved: {
            const auto inner = std::find_if(data.edges.begin(), data.edges.end(), [&](const auto& e) {
                return std::minmax(e[0], e[1]) == std::minmax(at[6], at[7]);
            });
            ASSERT_NE(inner, data.edges.end());
            data.edges.erase(inner);
            break;
        }
        case EdgeTwice:
            data.edges.push_back({data.edges[3][1], data.edges[3][0]});
            break;
        case LonePoint:
            data.points.push_back({{995, 2005, 1}});
            break;
        case NoOutlineFlag:
            data.flags = 0;
            break;
        default:
            break;
        }
        ASSERT_TRUE(kvo::TinFile::Write(file, data));

        std::vector<P3> read{P3{{-1, -1, -1}}}; // appended to
        ASSERT_TRUE(TinSurface::ReadVisibleTriangles(file, read));
        ASSERT_EQ(read.size() % 3, 1u);
        read.erase(read.begin());
        for (size_t i = 0; i < read.size(); i += 3) {
            const P3 &a = read[i], &b = read[i + 1], &d = read[i + 2];
            EXPECT_GT((b[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (b[1] - a[1]), 0) << "clockwise";
        }
        const auto surface = TinSurface::Open(file, true);
        ASSERT_TRUE(surface);
        std::vector<P3> opened;
        for (int64_t i = 0; i < surface->TriangleCount(); ++i) {
            P3 t[3];
            ASSERT_TRUE(surface->GetTriangle(i, t[0], t[1], t[2]));
            if (!surface->IsTriangleHidden(i)) {
                opened.insert(opened.end(), {t[0], t[1], t[2]});
            }
        }
        EXPECT_EQ(sortedCorners(read), sortedCorners(opened));
        if (c.isMesh) {
            std::vector<P3> own;
            for (size_t k = 0; k < c.triangles.size(); ++k) {
                if (std::find(c.hidden.begin(), c.hidden.end(), k) == c.hidden.end()) {
                    for (uint32_t v : c.triangles[k]) {
                        own.push_back(block[v]);
                    }
                }
            }
            EXPECT_EQ(sortedCorners(read), sortedCorners(own));
        }
    }
    std::vector<P3> none;
    EXPECT_FALSE(TinSurface::ReadVisibleTriangles(path("missing.qcvl"), none));
    EXPECT_TRUE(none.empty());
}
