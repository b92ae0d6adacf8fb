/*
 * Each test builds a ThemingConfig, hands it to a TerrainShading and compares the colours, lookup
 * image and matrix that come out with values worked out by hand. The order is fixed: configure()
 * takes the record, refresh() builds the buckets, and then the colours and the image are read. The
 * shading() helper runs that order for the good cases, and the last test runs it by hand where a
 * step has to fail.
 */
#include "core_api/Theming/TerrainShading.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using kvo::TerrainShading;

namespace {

// The four colours differ from one another, so the colour of a pixel tells which bucket it fell
// into.
const ymr::Color kColors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

// EXPECT is used because ASSERT needs a function that returns void; a failed step is reported and
// the half-built theme is still returned. Fields not set here, such as HorizontalSlope, keep their
// defaults.
TerrainShading shading(kvo::TerrainAnalysisType analysis, double min, double max, uint16_t transparency = 0)
{
    kvo::ThemingConfig c;
    c.ThemeName = L"Terrain";
    c.NumBuckets = 4;
    c.Priority = 1;
    c.Palette.assign(kColors, kColors + 4);
    c.Type = kvo::DistributionEqualInterval;
    c.AnalysisType = analysis;
    c.Min = min;
    c.Max = max;
    c.TransparencyPercent = transparency;
    TerrainShading t;
    EXPECT_TRUE(t.configure(c));
    EXPECT_TRUE(t.refresh());
    return t;
}

// x is added to the row pointer unscaled, so row() must point at 4-byte pixels, stored in the
// order r, g, b, a. Nothing is range checked: the image must be non-null and x and y inside it.
ymr::Color pixel(const kvo::IImagePtr& image, unsigned x, unsigned y)
{
    uint8_t b[4];
    std::memcpy(b, image->row(y) + x, 4);
    return {b[0], b[1], b[2], b[3]};
}

} // namespace

TEST(TerrainShading, ElevationRampAndImage)
{
    // Four buckets over 0 to 100 are 25 wide. A bucket owns its lower bound and not its upper one:
    // 24.999 is still bucket 0, 25 is already bucket 1.
    const TerrainShading t = shading(kvo::TerrainElevation, 0, 100);
    EXPECT_TRUE(t.validateCurrentConfig());
    EXPECT_EQ(t.getColor(120), ymr::Color{});
    EXPECT_EQ(t.getColor(60), kColors[2]);
    EXPECT_EQ(t.rampColor(0), kColors[0]);
    EXPECT_EQ(t.rampColor(24.999), kColors[0]);
    EXPECT_EQ(t.rampColor(25), kColors[1]);
    EXPECT_EQ(t.rampColor(-0.5), ymr::Color{});
    // The top bucket runs to the maximum itself: its last 0.001 is not the outside colour.
    EXPECT_EQ(t.rampColor(99.9995), kColors[3]);
    EXPECT_EQ(t.rampColor(100), kColors[3]);
    EXPECT_EQ(t.rampColor(100.01), ymr::Color{});

    const kvo::IImagePtr image = t.colorTableImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 512u);
    EXPECT_EQ(image->height(), 4u);
    EXPECT_EQ(pixel(image, 0, 0), kColors[0]);
    EXPECT_EQ(pixel(image, 511, 3), kColors[3]);
    // The value of a column is taken at its centre: (300 + 0.5) / 512 * 100 = 58.7, which lies in
    // bucket 2 (50 to 75).
    EXPECT_EQ(pixel(image, 300, 2), kColors[2]); // 58.7

    // u = (s - low) / (high - low), v = 0.5, for the row vector (s, t, r, 1).
    const ymr::Mat4d m = t.colorTableMatrix();
    // 1 / (100 - 0) = 0.01 is the scale. The offsets stand in row 3 because the vector is
    // multiplied from the left.
    EXPECT_DOUBLE_EQ(m(0, 0), 0.01);
    EXPECT_DOUBLE_EQ(m(3, 0), 0.0);
    EXPECT_DOUBLE_EQ(m(3, 1), 0.5);
    EXPECT_DOUBLE_EQ(m(3, 3), 1.0);
    const kvo::EffectDefinition::TextureSampler s = t.colorTableSampler();
    EXPECT_EQ(s.minFilter, 3u);
    EXPECT_EQ(s.magFilter, 3u);
    EXPECT_EQ(s.borderColor, 0u);
    EXPECT_EQ(s.maxAnisotropy, 16u);
}

TEST(TerrainShading, TransparencyPremultipliesTheRamp)
{
    const TerrainShading t = shading(kvo::TerrainElevation, 0, 100, 50);
    // Half of 255 is 127.5. The ramp multiplies the colour by the alpha and ends at 127 in both,
    // while getColor() leaves red at 255 and carries the transparency in alpha alone, as 128.
    EXPECT_EQ(t.rampColor(0), (ymr::Color{127, 0, 0, 127}));
    EXPECT_EQ(t.getColor(10), (ymr::Color{255, 0, 0, 128}));
}

TEST(TerrainShading, AspectImage)
{
    const TerrainShading t = shading(kvo::TerrainAspect, 0, 360);
    const kvo::IImagePtr image = t.colorTableImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 512u);
    EXPECT_EQ(image->height(), 512u);
    // Flat terrain near the centre: the outside colour.
    EXPECT_EQ(pixel(image, 255, 255), ymr::Color{});
    EXPECT_EQ(pixel(image, 256, 256), ymr::Color{});
    // 0 degrees along +y (the last row), 90 along +x (the last column), 180 along -y.
    EXPECT_EQ(pixel(image, 256, 511), kColors[0]);
    EXPECT_EQ(pixel(image, 511, 250), kColors[1]);
    EXPECT_EQ(pixel(image, 250, 0), kColors[2]);
    EXPECT_EQ(pixel(image, 0, 260), kColors[3]);
    // sin 5 degrees = 0.0872: 23 pixels from the centre along x is sloped terrain.
    EXPECT_NE(pixel(image, 256 + 23, 255), ymr::Color{});
    const ymr::Mat4d m = t.colorTableMatrix();
    // A scale and an offset of 0.5 bring the components of a unit normal from -1..1 to 0..1.
    EXPECT_DOUBLE_EQ(m(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(m(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(m(3, 0), 0.5);
    EXPECT_DOUBLE_EQ(m(3, 1), 0.5);
}

TEST(TerrainShading, SlopeImage)
{
    // Four buckets over 0 to 90 are 22.5 degrees wide, so the last one starts at 67.5.
    const TerrainShading t = shading(kvo::TerrainSlope, 0, 90);
    const kvo::IImagePtr image = t.colorTableImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 512u);
    EXPECT_EQ(image->height(), 4u);
    EXPECT_EQ(pixel(image, 2, 0), kColors[0]);   // a horizontal normal: slope near 0
    EXPECT_EQ(pixel(image, 256, 1), kColors[3]); // normal straight up: 89.9 degrees
    // Row 2 belongs to r, the third component of the vector: here it drives u, where the aspect
    // image uses the first two.
    EXPECT_DOUBLE_EQ(t.colorTableMatrix()(2, 0), 0.5);
}

TEST(TerrainShading, OnlyEqualIntervalsAndKnownAnalyses)
{
    // The capture has to exist before refresh() runs, as the refusal is logged there.
    ymrtest::LogCapture log;
    kvo::ThemingConfig c;
    c.ThemeName = L"T";
    c.NumBuckets = 2;
    c.Palette = {kColors[0], kColors[1]};
    c.Type = kvo::DistributionQuantile;
    c.Min = 0;
    c.Max = 1;
    TerrainShading t;
    t.configure(c);
    EXPECT_FALSE(t.refresh());
    EXPECT_TRUE(t.outdated());
    EXPECT_TRUE(log.contains(30000, "Currently only equal theming supported for raster data."));

    // Configuring and refreshing still succeed for this value, which the helper checks; the image
    // comes back null and the matrix as identity.
    TerrainShading unknown = shading(static_cast<kvo::TerrainAnalysisType>(3), 0, 1);
    EXPECT_FALSE(unknown.colorTableImage());
    EXPECT_EQ(unknown.colorTableMatrix(), ymr::Mat4d::identity());

    // Name, bucket count and palette are filled in, but Min and Max keep their NaN defaults, and
    // without a range the configuration does not validate.
    kvo::ThemingConfig noRange;
    noRange.ThemeName = L"T";
    noRange.Priority = 1;
    noRange.NumBuckets = 1;
    noRange.Palette = {kColors[0]};
    TerrainShading unset;
    unset.configure(noRange);
    EXPECT_FALSE(unset.validateCurrentConfig());
}
