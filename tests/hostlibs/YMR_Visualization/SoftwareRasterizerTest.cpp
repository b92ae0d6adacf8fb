// The CPU renderer checked against pixels, depths and texels worked out by hand or by an
// independent point-in-triangle test.

#include "YMR_Visualization/SoftwareRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using kvo::SoftwareRasterizer;
using Vertex = SoftwareRasterizer::Vertex;

namespace {

Vertex vtx(double x, double y, double z, std::array<uint8_t, 4> c = {{255, 255, 255, 255}}, float u = 0,
           float v = 0)
{
    Vertex out;
    out.position = {{x, y, z}};
    out.color = c;
    out.u = u;
    out.v = v;
    return out;
}

bool drawn(const SoftwareRasterizer& r, int x, int y)
{
    return std::isfinite(r.depthImage().at(x, y));
}

int countDrawn(const SoftwareRasterizer& r)
{
    int n = 0;
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x) {
            n += drawn(r, x, y) ? 1 : 0;
        }
    }
    return n;
}

QRgb pixel(const SoftwareRasterizer& r, int x, int y)
{
    return r.colorImage().pixel(x, y);
}

const std::array<uint8_t, 4> Red{{255, 0, 0, 255}};
const std::array<uint8_t, 4> Green{{0, 255, 0, 255}};

} // namespace

// Pixel centres inside a triangle whose edges pass through no centre, against a sign test of
// the three edges written here; then the top-down frame: world y grows towards the image top.
TEST(SoftwareRasterizer, CoverageMatchesPointInTriangle)
{
    SoftwareRasterizer r(16, 12);
    r.setOrthographicTopDown(0, 0, -1, 16, 12, 1);
    const double ax = 0.3, ay = 0.2, bx = 15.1, by = 2.7, cx = 4.4, cy = 11.6;
    r.drawTriangles({vtx(ax, ay, 0, Red), vtx(bx, by, 0, Red), vtx(cx, cy, 0, Red)}, {0, 1, 2});

    const auto side = [](double x0, double y0, double x1, double y1, double px, double py) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    int expected = 0;
    for (int py = 0; py < 12; ++py) {
        for (int px = 0; px < 16; ++px) {
            const double x = px + 0.5, y = 12.0 - (py + 0.5);
            const bool inside = side(ax, ay, bx, by, x, y) > 0 && side(bx, by, cx, cy, x, y) > 0 &&
                                side(cx, cy, ax, ay, x, y) > 0;
            expected += inside ? 1 : 0;
            EXPECT_EQ(inside, drawn(r, px, py)) << px << "," << py;
            if (inside) {
                EXPECT_EQ(qRgba(255, 0, 0, 255), pixel(r, px, py));
            } else {
                EXPECT_EQ(0u, pixel(r, px, py));
            }
        }
    }
    EXPECT_GT(expected, 40);
    // World point (12.5, 2.5), low on the right, is image pixel (12, 9).
    EXPECT_TRUE(drawn(r, 12, 9));
    EXPECT_FALSE(drawn(r, 14, 2));
}

// Two triangles sharing a diagonal through pixel centres: each centre on it is drawn by exactly
// one of them, and together they cover the square without a gap.
TEST(SoftwareRasterizer, SharedEdgeDrawnOnce)
{
    const std::vector<Vertex> quad{vtx(0, 0, 0), vtx(8, 0, 0), vtx(8, 8, 0), vtx(0, 8, 0)};
    const auto count = [&](std::vector<uint32_t> idx) {
        SoftwareRasterizer r(8, 8);
        r.setOrthographicTopDown(0, 0, -1, 8, 8, 1);
        r.drawTriangles(quad, idx);
        return countDrawn(r);
    };
    // The diagonal (8,0)-(0,8) passes through the 8 centres with x + y = 8.
    const int lower = count({0, 1, 3});
    const int upper = count({1, 2, 3});
    EXPECT_EQ(64, lower + upper);
    EXPECT_EQ(64, count({0, 1, 3, 1, 2, 3}));
    EXPECT_GE(lower, 28);
    EXPECT_LE(lower, 36);
}

// Depth and height of a sloped plane z = 1 + 0.5x seen from above, at pixel centres.
TEST(SoftwareRasterizer, OrthographicHeightOfSlope)
{
    SoftwareRasterizer r(4, 2);
    r.setOrthographicTopDown(0, 0, 0, 4, 2, 10);
    const auto z = [](double x) { return 1.0 + 0.5 * x; };
    r.drawTriangles({vtx(0, 0, z(0)), vtx(4, 0, z(4)), vtx(4, 2, z(4)), vtx(0, 2, z(0))}, {0, 1, 2, 0, 2, 3});
    const kvo::FloatImage h = r.heightImage(-99.0f);
    for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(z(x + 0.5), h.at(x, 0), 1e-5);
        EXPECT_NEAR(z(x + 0.5), h.at(x, 1), 1e-5);
        EXPECT_NEAR(10.0 - z(x + 0.5), r.depthImage().at(x, 1), 1e-5);
    }
    SoftwareRasterizer empty(2, 2);
    empty.setOrthographicTopDown(0, 0, 0, 2, 2, 1);
    EXPECT_EQ(-99.0f, empty.heightImage(-99.0f).at(1, 1));
}

// The nearest surface wins whatever the drawing order; what lies outside the box's z range is
// not drawn.
TEST(SoftwareRasterizer, DepthTestAndDepthRange)
{
    const std::vector<Vertex> low{vtx(0, 0, 1, Red), vtx(4, 0, 1, Red), vtx(0, 4, 1, Red)};
    const std::vector<Vertex> high{vtx(0, 0, 3, Green), vtx(4, 0, 3, Green), vtx(0, 4, 3, Green)};
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        SoftwareRasterizer r(4, 4);
        r.setOrthographicTopDown(0, 0, 0, 4, 4, 5);
        r.drawTriangles(highFirst ? high : low, {0, 1, 2});
        r.drawTriangles(highFirst ? low : high, {0, 1, 2});
        EXPECT_EQ(qRgba(0, 255, 0, 255), pixel(r, 0, 3));
        EXPECT_NEAR(3.0, r.heightImage(0).at(0, 3), 1e-6);
    }
    SoftwareRasterizer r(4, 4);
    r.setOrthographicTopDown(0, 0, 0, 4, 4, 2);
    r.drawTriangles(high, {0, 1, 2});
    EXPECT_EQ(0, countDrawn(r));
}

// Perspective: an edge at x = 0 and x = 4 on the plane 10 in front of a 90 degree camera lands
// on columns 50 and 70 of 100; on a plane tilted away, depth and colour are interpolated in
// perspective (linear in the world, not on the screen).
TEST(SoftwareRasterizer, PerspectiveProjectionAndInterpolation)
{
    SoftwareRasterizer r(100, 100);
    ASSERT_TRUE(r.setPerspective({{0, 0, 10}}, {{0, 0, 0}}, {{0, 1, 0}}, 90.0, 0.1, 100.0));
    r.drawTriangles({vtx(0, -1, 0), vtx(4, -1, 0), vtx(4, 1, 0), vtx(0, 1, 0)}, {0, 1, 2, 0, 2, 3});
    EXPECT_FALSE(drawn(r, 49, 50));
    EXPECT_TRUE(drawn(r, 50, 50));
    EXPECT_TRUE(drawn(r, 69, 50));
    EXPECT_FALSE(drawn(r, 70, 50));
    EXPECT_FALSE(drawn(r, 60, 44)); // y = 1 lands on row 45
    EXPECT_TRUE(drawn(r, 60, 45));
    EXPECT_NEAR(10.0, r.depthImage().at(60, 50), 1e-4);

    // Plane depth = 10 + 0.5 x seen from the origin along -z; red at x = -8, blue at x = 8.
    SoftwareRasterizer t(100, 100);
    ASSERT_TRUE(t.setPerspective({{0, 0, 0}}, {{0, 0, -1}}, {{0, 1, 0}}, 90.0, 0.1, 100.0));
    const std::array<uint8_t, 4> blue{{0, 0, 255, 255}};
    t.drawTriangles(
        {vtx(-8, -20, -6, Red), vtx(8, -20, -14, blue), vtx(8, 20, -14, blue), vtx(-8, 20, -6, Red)},
        {0, 1, 2, 0, 2, 3});
    const double k = 75.5 / 50.0 - 1.0; // x / depth through the centre of column 75
    const double depth = 10.0 / (1.0 - 0.5 * k);
    const double worldX = depth * k;
    EXPECT_NEAR(depth, t.depthImage().at(75, 50), 1e-3);
    const double blueShare = (worldX + 8.0) / 16.0;
    const QRgb c = pixel(t, 75, 50);
    EXPECT_NEAR(255.0 * (1.0 - blueShare), qRed(c), 1.0);
    EXPECT_NEAR(255.0 * blueShare, qBlue(c), 1.0);
}

// A triangle reaching behind the eye is clipped at the near plane, not mirrored.
TEST(SoftwareRasterizer, NearPlaneClipping)
{
    SoftwareRasterizer r(20, 20);
    ASSERT_TRUE(r.setPerspective({{0, 0, 0}}, {{0, 0, -1}}, {{0, 1, 0}}, 90.0, 1.0, 100.0));
    // Floor below the eye, from behind it (z = +50) to well in front (z = -50).
    r.drawTriangles({vtx(-5, -1, 50), vtx(5, -1, 50), vtx(0, -1, -50)}, {0, 1, 2});
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 10; ++y) {
            EXPECT_FALSE(drawn(r, x, y)) << "floor drawn above the horizon at " << x << "," << y;
        }
    }
    EXPECT_TRUE(drawn(r, 10, 19));
    EXPECT_FALSE(r.setPerspective({{0, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}}, 60.0, 1.0, 10.0));
    EXPECT_FALSE(r.setPerspective({{0, 0, 0}}, {{0, 0, -1}}, {{0, 0, 1}}, 60.0, 1.0, 10.0));
    EXPECT_FALSE(r.setPerspective({{0, 0, 0}}, {{0, 0, -1}}, {{0, 1, 0}}, 180.0, 1.0, 10.0));
}

// Texture lookups on a 4 x 4 view of a quad mapped once onto a 2 x 2 texture (red, green / blue,
// white): nearest takes the texel under the centre, bilinear mixes the four nearest texel
// centres and wraps at the border; the vertex colour multiplies the texel; transparent texels
// are cut out.
TEST(SoftwareRasterizer, TextureLookup)
{
    QImage tex(2, 2, QImage::Format_ARGB32);
    tex.setPixel(0, 0, qRgba(255, 0, 0, 255));
    tex.setPixel(1, 0, qRgba(0, 255, 0, 255));
    tex.setPixel(0, 1, qRgba(0, 0, 255, 255));
    tex.setPixel(1, 1, qRgba(255, 255, 255, 255));
    const auto render = [&](SoftwareRasterizer::Filter f, std::array<uint8_t, 4> c, const QImage& t) {
        SoftwareRasterizer r(4, 4);
        r.setOrthographicTopDown(0, 0, -1, 4, 4, 1);
        r.drawTriangles(
            {vtx(0, 4, 0, c, 0, 0), vtx(4, 4, 0, c, 1, 0), vtx(4, 0, 0, c, 1, 1), vtx(0, 0, 0, c, 0, 1)},
            {0, 1, 2, 0, 2, 3}, &t, f);
        return r.colorImage();
    };
    const std::array<uint8_t, 4> white{{255, 255, 255, 255}};
    const QImage nearest = render(SoftwareRasterizer::Filter::Nearest, white, tex);
    EXPECT_EQ(QImage::Format_RGBA8888, nearest.format());
    EXPECT_EQ(qRgba(255, 0, 0, 255), nearest.pixel(1, 1));
    EXPECT_EQ(qRgba(0, 255, 0, 255), nearest.pixel(2, 0));
    EXPECT_EQ(qRgba(0, 0, 255, 255), nearest.pixel(0, 3));
    EXPECT_EQ(qRgba(255, 255, 255, 255), nearest.pixel(3, 2));

    // Centre of pixel (1, 1) is texel position 0.25 past the first texel's centre on both axes:
    // red .5625, green .1875, blue .1875, white .0625. Pixel (0, 0) reaches across the border
    // to the same four texels with the same weights.
    const QImage bilinear = render(SoftwareRasterizer::Filter::Bilinear, white, tex);
    EXPECT_EQ(qRgba(159, 64, 64, 255), bilinear.pixel(1, 1));
    EXPECT_EQ(qRgba(159, 64, 64, 255), bilinear.pixel(0, 0));

    const QImage tinted = render(SoftwareRasterizer::Filter::Nearest, {{255, 128, 0, 255}}, tex);
    EXPECT_EQ(qRgba(255, 128, 0, 255), tinted.pixel(3, 3));

    QImage clear = tex;
    clear.fill(qRgba(10, 20, 30, 0));
    const QImage cut = render(SoftwareRasterizer::Filter::Nearest, white, clear);
    EXPECT_EQ(0u, cut.pixel(2, 2));
}

// Without a colour image the depth is the same, also where fragments are cut out: by a
// texture's clear texels, by vertices below half alpha, and behind a near surface.
TEST(SoftwareRasterizer, DepthOnlyGivesTheSameDepths)
{
    QImage holes(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            holes.setPixel(x, y, qRgba(200, 100, 50, (x + y) % 2 ? 255 : 0));
        }
    }
    const std::array<uint8_t, 4> faint{{255, 255, 255, 100}};
    const auto render = [&](SoftwareRasterizer::Buffers buffers) {
        SoftwareRasterizer r(16, 12, buffers);
        r.setOrthographicTopDown(0, 0, -5, 16, 12, 5);
        r.drawTriangles({vtx(0, 0, 1), vtx(16, 0, -2), vtx(8, 12, 3)}, {0, 1, 2});
        r.drawTriangles({vtx(-1, -1, 2, Red, 0, 0), vtx(17, -1, 2, Red, 1, 0), vtx(17, 13, 2, Red, 1, 1),
                         vtx(-1, 13, 2, Red, 0, 1)},
                        {0, 1, 2, 0, 2, 3}, &holes, SoftwareRasterizer::Filter::Nearest);
        r.drawTriangles({vtx(0, 0, 4, faint), vtx(16, 12, 4, faint), vtx(0, 12, 4)}, {0, 1, 2});
        return r;
    };
    const SoftwareRasterizer full = render(SoftwareRasterizer::Buffers::ColourAndDepth);
    const SoftwareRasterizer depth = render(SoftwareRasterizer::Buffers::DepthOnly);
    EXPECT_TRUE(depth.colorImage().isNull());
    EXPECT_EQ(full.depthImage().values, depth.depthImage().values);
    // Each cut-out left some of what lies below it.
    std::set<float> depths(full.depthImage().values.begin(), full.depthImage().values.end());
    EXPECT_GT(depths.size(), 3u);
}
