#include "YMR_Core/GlobeTransforms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Known answers on the WGS 84 ellipsoid: a = 6378137 m, b = 6356752.314245 m. UTM zone 32 has
// its central meridian at 9 degrees east, and the equator at northing 0.
TEST(GlobeTransformsTest, KnownPointsGoToAndFromGeocentric)
{
    const double a = 6378137.0, b = 6356752.314245;
    const double c9 = std::cos(9.0 * M_PI / 180.0), s9 = std::sin(9.0 * M_PI / 180.0);
    struct Case
    {
        const wchar_t* system;
        double x, y, z;
        double ex, ey, ez;
    } cases[] = {
        {L"LL84", 0.0, 0.0, 0.0, a, 0.0, 0.0},
        {L"LL84", 90.0, 0.0, 100.0, 0.0, a + 100.0, 0.0},
        {L"LL84", 0.0, 90.0, 0.0, 0.0, 0.0, b},
        {L"UTM84-32N", 500000.0, 0.0, 25.0, (a + 25.0) * c9, (a + 25.0) * s9, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        const kvo::SRSCoordSysPtr system = kvo::SRSCoordSys::Create(c.system);
        ASSERT_TRUE(system);
        const kvo::ITransformPtr to = kvo::GlobeTransforms::CreateTransformToGeocentric(system);
        const kvo::ITransformPtr from = kvo::GlobeTransforms::CreateTransformFromGeocentric(system);
        ASSERT_TRUE(to && from);
        double p[3] = {c.x, c.y, c.z};
        ASSERT_TRUE(to->Transform(p));
        EXPECT_NEAR(p[0], c.ex, 1e-3);
        EXPECT_NEAR(p[1], c.ey, 1e-3);
        EXPECT_NEAR(p[2], c.ez, 1e-3);
        ASSERT_TRUE(from->Transform(p));
        EXPECT_NEAR(p[0], c.x, c.system[0] == L'L' ? 1e-9 : 1e-4);
        EXPECT_NEAR(p[1], c.y, c.system[0] == L'L' ? 1e-9 : 1e-4);
        EXPECT_NEAR(p[2], c.z, 1e-4);
    }
}

TEST(GlobeTransformsTest, ArbitrarySystemStaysInPlaceAndNoSystemHasNoTransform)
{
    const kvo::ITransformPtr to =
        kvo::GlobeTransforms::CreateTransformToGeocentric(kvo::SRSCoordSys::Create(L"XY-M"));
    ASSERT_TRUE(to);
    double p[3] = {12.5, -3.0, 7.0};
    ASSERT_TRUE(to->Transform(p));
    EXPECT_EQ(p[0], 12.5);
    EXPECT_EQ(p[1], -3.0);
    EXPECT_EQ(p[2], 7.0);
    EXPECT_FALSE(kvo::GlobeTransforms::CreateTransformToGeocentric(nullptr));
    EXPECT_FALSE(kvo::GlobeTransforms::CreateTransformFromGeocentric(nullptr));
}

} // namespace
