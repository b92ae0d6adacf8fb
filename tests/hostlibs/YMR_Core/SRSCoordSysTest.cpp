#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/CoordSysCodes.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using kvo::SRSCoordSys;
using kvo::SRSTransform;

TEST(SRSCoordSys, CodesAndWktRoundTrip)
{
    struct Case
    {
        const wchar_t* input;
        const wchar_t* code;
        bool geographic;
        bool arbitrary;
        kvo::Unit unit;
    };
    const Case cases[] = {
        {L"LL84", L"LL84", true, false, kvo::Unit::Degree},
        {L" ll84 ", L"LL84", true, false, kvo::Unit::Degree},
        {L"EPSG:4326", L"LL84", true, false, kvo::Unit::Degree},
        {L"UTM84-32N", L"UTM84-32N", false, false, kvo::Unit::Meter},
        {L"EPSG:32734", L"UTM84-34S", false, false, kvo::Unit::Meter},
        {L"WGS84.PseudoMercator", L"WGS84.PseudoMercator", false, false, kvo::Unit::Meter},
        {L"EPSG:25832", L"EPSG:25832", false, false, kvo::Unit::Meter},
        {L"epsg:2263", L"EPSG:2263", false, false, kvo::Unit::USSurveyFoot},
        {L"ESRI:102003", L"ESRI:102003", false, false, kvo::Unit::Meter},
        {L"IGNF:LAMB93", L"IGNF:LAMB93", false, false, kvo::Unit::Meter},
        {L"XY-M", L"XY-M", false, true, kvo::Unit::Meter},
        {L"XY-FT", L"XY-FT", false, true, kvo::Unit::USSurveyFoot},
        {L"XY-IFT", L"XY-IFT", false, true, kvo::Unit::Foot},
        {L"XY-KM", L"XY-KM", false, true, kvo::Unit::Kilometer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.input));
        const auto cs = SRSCoordSys::Create(c.input);
        ASSERT_TRUE(cs);
        EXPECT_EQ(cs->GetCode(), c.code);
        EXPECT_EQ(cs->IsGeographic(), c.geographic);
        EXPECT_EQ(cs->IsArbitrary(), c.arbitrary);
        EXPECT_EQ(cs->GetUOM(), c.unit);
        // The WKT reads back to the same system, and the code is found again from it.
        const auto back = SRSCoordSys::Create(cs->GetWkt());
        ASSERT_TRUE(back) << kvo::W2U(cs->GetWkt());
        EXPECT_TRUE(back->IsSame(*cs));
        EXPECT_TRUE(cs->IsSame(*back));
        EXPECT_EQ(back->GetCode(), c.code);
        EXPECT_EQ(back->GetWkt(), cs->GetWkt());
    }
    const auto ll = SRSCoordSys::Create(L"LL84");
    EXPECT_EQ(ll->GetWkt().rfind(L"GEOGCS[\"WGS 84\"", 0), 0u) << kvo::W2U(ll->GetWkt());
    EXPECT_EQ(SRSCoordSys::Create(L"XY-M")->GetWkt().rfind(L"LOCAL_CS[", 0), 0u);
    EXPECT_NEAR(SRSCoordSys::Create(L"XY-FT")->GetUnitScale(), 1200.0 / 3937.0, 1e-15);
}

TEST(SRSCoordSys, WktWithoutIdentifierIsIdentified)
{
    const wchar_t* wkt = L"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                         L"PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
    const auto cs = SRSCoordSys::Create(wkt);
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->GetCode(), L"LL84");
    EXPECT_TRUE(cs->IsSame(*SRSCoordSys::Create(L"LL84")));
}

TEST(SRSCoordSys, WktIsIdentifiedOnlyWhenProjIsSure)
{
    // A .prj as other GIS software writes it (ESRI names, no identifier): the national grid.
    const wchar_t* bng = L"PROJCS[\"British_National_Grid\",GEOGCS[\"GCS_OSGB_1936\",DATUM[\"D_OSGB_1936\","
                         L"SPHEROID[\"Airy_1830\",6377563.396,299.3249646]],PRIMEM[\"Greenwich\",0.0],"
                         L"UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                         L"PARAMETER[\"False_Easting\",400000.0],PARAMETER[\"False_Northing\",-100000.0],"
                         L"PARAMETER[\"Central_Meridian\",-2.0],PARAMETER[\"Scale_Factor\",0.9996012717],"
                         L"PARAMETER[\"Latitude_Of_Origin\",49.0],UNIT[\"Meter\",1.0]]";
    const auto cs = SRSCoordSys::Create(bng);
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->GetCode(), L"EPSG:27700");
    EXPECT_EQ(cs->GetProjDefinition(), L"EPSG:27700");
    // The same grid with a false easting of its own is no system of the database: it keeps
    // its WKT, and transforms still work from it.
    std::wstring own = bng;
    own.replace(own.find(L"400000.0"), 8, L"400123.0");
    const auto custom = SRSCoordSys::Create(own);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->GetCode(), L"");
    EXPECT_EQ(custom->GetProjDefinition().rfind(L"PROJCRS[", 0), 0u);
    EXPECT_FALSE(custom->IsSame(*cs));
    const auto t = SRSTransform::Create(custom, cs);
    ASSERT_TRUE(t);
    double x = 500000, y = 200000;
    ASSERT_TRUE(t->Transform(x, y));
    EXPECT_NEAR(x, 500000 - 123, 1e-6);
    EXPECT_NEAR(y, 200000, 1e-6);
}

TEST(SRSCoordSys, DifferentSystemsAreNotSame)
{
    const auto ll = SRSCoordSys::Create(L"LL84");
    EXPECT_FALSE(ll->IsSame(*SRSCoordSys::Create(L"UTM84-32N")));
    EXPECT_FALSE(SRSCoordSys::Create(L"UTM84-32N")->IsSame(*SRSCoordSys::Create(L"UTM84-33N")));
    EXPECT_FALSE(SRSCoordSys::Create(L"XY-M")->IsSame(*SRSCoordSys::Create(L"XY-FT")));
    EXPECT_FALSE(SRSCoordSys::Create(L"XY-M")->IsSame(*SRSCoordSys::Create(L"UTM84-32N")));
    EXPECT_TRUE(SRSCoordSys::Create(L"XY-M")->IsSame(*SRSCoordSys::Create(L"XY-M")));
}

// Compound codes as GDAL's tools take them: the plane from the horizontal part, heights in the
// vertical part's unit; the code keeps both parts and reads back to the same system.
TEST(SRSCoordSys, CompoundCodes)
{
    struct Case
    {
        const wchar_t* input;
        const wchar_t* code;
        kvo::Unit unit, heightUnit;
        bool heightAxis;
    };
    const Case cases[] = {
        {L"EPSG:25832+5783", L"EPSG:25832+5783", kvo::Unit::Meter, kvo::Unit::Meter, true},
        {L" epsg:32632 + EPSG:6360 ", L"EPSG:32632+6360", kvo::Unit::Meter, kvo::Unit::USSurveyFoot, true},
        {L"EPSG:2227+5703", L"EPSG:2227+5703", kvo::Unit::USSurveyFoot, kvo::Unit::Meter, true},
        {L"EPSG:4326+5773", L"EPSG:4326+5773", kvo::Unit::Degree, kvo::Unit::Meter, true},
        {L"EPSG:7415", L"EPSG:7415", kvo::Unit::Meter, kvo::Unit::Meter,
         true}, // a compound system's own code
        {L"EPSG:5972", L"EPSG:5972", kvo::Unit::Meter, kvo::Unit::Meter, true},
        {L"EPSG:4979", L"EPSG:4979", kvo::Unit::Degree, kvo::Unit::Meter, true}, // 3D
        {L"EPSG:2227", L"EPSG:2227", kvo::Unit::USSurveyFoot, kvo::Unit::USSurveyFoot, false},
        {L"LL84", L"LL84", kvo::Unit::Degree, kvo::Unit::Meter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.input));
        std::wstring why = L"untouched";
        const auto cs = SRSCoordSys::Create(c.input, &why);
        ASSERT_TRUE(cs) << kvo::W2U(why);
        EXPECT_EQ(cs->GetCode(), c.code);
        EXPECT_EQ(cs->GetUOM(), c.unit);
        EXPECT_EQ(cs->GetHeightUOM(), c.heightUnit);
        EXPECT_EQ(cs->HasHeightAxis(), c.heightAxis);
        const auto again = SRSCoordSys::Create(cs->GetCode());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->IsSame(*cs));
        EXPECT_TRUE(SRSCoordSys::Create(cs->GetWkt())->IsSame(*cs));
    }
    // The plane of a compound system is its horizontal part's.
    const auto utm = SRSCoordSys::Create(L"EPSG:25832");
    const auto t = SRSTransform::Create(SRSCoordSys::Create(L"EPSG:25832+5783"), utm);
    ASSERT_TRUE(t);
    double x = 500123.25, y = 5400456.5, z = 12;
    ASSERT_TRUE(t->Transform(x, y, z));
    EXPECT_NEAR(x, 500123.25, 1e-6);
    EXPECT_NEAR(y, 5400456.5, 1e-6);

    const struct Refused
    {
        const wchar_t* input;
        const wchar_t* why;
    } refused[] = {
        {L"EPSG:5783+25832", L"the part before \"+\" must be a horizontal system"},
        {L"EPSG:25832+4326", L"the part after \"+\" must be a vertical system; EPSG:4326 (WGS 84) is not"},
        {L"EPSG:25832+999999", L"EPSG:999999 is no coordinate system PROJ knows"},
        {L"EPSG:999999+5783", L"EPSG:999999 is no coordinate system PROJ knows"},
        {L"EPSG:25832+5783+5783", L"no code"},
        {L"EPSG:25832+", L"no code"},
        {L"+5783", L"no code"},
        {L"EPSG:25832+5783; DROP", L"no code"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(kvo::W2U(r.input));
        std::wstring why;
        EXPECT_FALSE(SRSCoordSys::Create(r.input, &why));
        EXPECT_NE(why.find(r.why), std::wstring::npos) << kvo::W2U(why);
    }
}

// The second part of a compound code takes the first's authority unless it names its own; the
// spelling leaves out that authority only when it is the first's.
TEST(SRSCoordSys, CompoundCodeParts)
{
    struct Case
    {
        const char* code;
        const char* horizontal;
        const char* vertical;
        const char* spelt;
    };
    const Case cases[] = {
        {"EPSG:25832+5783", "EPSG:25832", "EPSG:5783", "EPSG:25832+5783"},
        {" EPSG:25832 + EPSG:5783 ", "EPSG:25832", "EPSG:5783", "EPSG:25832+5783"},
        {"ESRI:102003+EPSG:5703", "ESRI:102003", "EPSG:5703", "ESRI:102003+EPSG:5703"},
        {"IGNF:LAMB93+IGNF:IGN69", "IGNF:LAMB93", "IGNF:IGN69", "IGNF:LAMB93+IGN69"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string h, v;
        ASSERT_TRUE(kvo::coordsys::splitCompoundCode(c.code, h, v));
        EXPECT_EQ(h, c.horizontal);
        EXPECT_EQ(v, c.vertical);
        EXPECT_EQ(kvo::coordsys::joinCompoundCode(h, v), c.spelt);
    }
    for (const char* single : {"EPSG:25832", "EPSG:25832+", "+5783", " + "}) {
        std::string h, v;
        EXPECT_FALSE(kvo::coordsys::splitCompoundCode(single, h, v)) << single;
    }
}

TEST(SRSCoordSys, GarbageIsRefused)
{
    const wchar_t* inputs[] = {
        L"",
        L"   ",
        L"LL85",
        L"XY-",
        L"XY-PARSEC",
        L"UTM84-0N",
        L"UTM84-61N",
        L"UTM84-32X",
        L"UTM84-N",
        L"EPSG:",
        L"EPSG:abc",
        L"EPSG:999999",
        L"EPSG:4326; DROP TABLE x",
        L"+proj=longlat",
        L"GEOGCS[",
        L"PROJCS[\"broken\"]",
        L"LOCAL_CS[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
        L"/etc/passwd",
    };
    for (const wchar_t* input : inputs) {
        EXPECT_FALSE(SRSCoordSys::Create(input)) << kvo::W2U(input);
    }
    // An operation that is not a coordinate system.
    EXPECT_FALSE(SRSCoordSys::Create(L"EPSG:1149"));
}

TEST(SRSCoordSys, BestFittingUtmZone)
{
    struct Case
    {
        double lon0, lat0, lon1, lat1;
        const wchar_t* code;
    };
    const Case cases[] = {
        {9.0, 48.0, 9.2, 48.2, L"UTM84-32N"},     {-74.1, 40.6, -73.9, 40.8, L"UTM84-18N"},
        {18.3, -34.0, 18.5, -33.8, L"UTM84-34S"}, {-180.0, 10.0, -179.0, 11.0, L"UTM84-1N"},
        {179.5, 10.0, 180.0, 11.0, L"UTM84-60N"}, {5.0, -1.0, 7.0, 2.0, L"UTM84-32N"}, // centre decides
    };
    const auto ll = SRSCoordSys::Create(L"LL84");
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.code));
        EXPECT_EQ(kvo::BestFittingUtm84Code(ymr::makeBox2d(c.lon0, c.lat0, c.lon1, c.lat1)), c.code);
        const auto utm = ll->GetBestFittingUTM84Projection(ymr::makeBox2d(c.lon0, c.lat0, c.lon1, c.lat1));
        ASSERT_TRUE(utm);
        EXPECT_EQ(utm->GetCode(), c.code);
    }
    EXPECT_EQ(kvo::BestFittingUtm84Code(ymr::BBox2d()), L"");
    EXPECT_EQ(kvo::BestFittingUtm84Code(ymr::makeBox2d(200, 0, 201, 1)), L"");
    // A box in a projected system is taken to longitude, latitude first.
    const auto merc = SRSCoordSys::Create(L"WGS84.PseudoMercator");
    const auto utm = merc->GetBestFittingUTM84Projection(ymr::makeBox2d(1113000, 6106000, 1114000, 6107000));
    ASSERT_TRUE(utm);
    EXPECT_EQ(utm->GetCode(), L"UTM84-32N");
    EXPECT_FALSE(SRSCoordSys::Create(L"XY-M")->GetBestFittingUTM84Projection(ymr::makeBox2d(0, 0, 1, 1)));
}

TEST(SRSCoordSys, Boundary)
{
    const auto utm = SRSCoordSys::Create(L"UTM84-32N");
    const auto b = utm->GetBoundary();
    // Zone 32N is valid from 6 to 12 degrees east, 0 to 84 north: around 500 km of easting.
    EXPECT_LT(b.min[0], 300000);
    EXPECT_GT(b.max[0], 700000);
    EXPECT_NEAR(b.min[1], 0, 1);
    EXPECT_GT(b.max[1], 9000000);
    const auto ll = SRSCoordSys::Create(L"LL84")->GetBoundary();
    EXPECT_EQ(ll.min[0], -180);
    EXPECT_EQ(ll.max[1], 90);
    const auto xy = SRSCoordSys::Create(L"XY-M")->GetBoundary();
    EXPECT_TRUE(std::isinf(xy.min[0]) && xy.min[0] < 0 && std::isinf(xy.max[1]));
}

TEST(SRSTransform, KnownPoints)
{
    // Reference values from PROJ's cs2cs (EPSG:4326 input given as latitude, longitude there).
    struct Case
    {
        const wchar_t* to;
        double lon, lat, x, y;
    };
    const Case cases[] = {
        {L"UTM84-32N", 9.0, 48.0, 500000.000, 5316300.224},
        {L"UTM84-32N", 10.0, 48.0, 574595.1125, 5316784.0092},
        {L"WGS84.PseudoMercator", 10.0, 48.0, 1113194.9079, 6106854.8349},
        {L"EPSG:32734", 18.4, -33.9, 259583.2217, 6245888.0454},
    };
    const auto ll = SRSCoordSys::Create(L"LL84");
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.to));
        const auto to = SRSCoordSys::Create(c.to);
        const auto t = SRSTransform::Create(ll, to);
        ASSERT_TRUE(t);
        double x = c.lon, y = c.lat;
        ASSERT_TRUE(t->Transform(x, y));
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(y, c.y, 1e-3);
        // And back.
        const auto back = SRSTransform::Create(to, ll);
        ASSERT_TRUE(back->Transform(x, y));
        EXPECT_NEAR(x, c.lon, 1e-9);
        EXPECT_NEAR(y, c.lat, 1e-9);
    }
}

TEST(SRSTransform, BoxesArbitraryAndFailures)
{
    const auto ll = SRSCoordSys::Create(L"LL84");
    const auto utm = SRSCoordSys::Create(L"UTM84-32N");
    const auto t = SRSTransform::Create(ll, utm);
    ymr::BBox2d b = ymr::makeBox2d(9, 48, 10, 49);
    ASSERT_TRUE(t->Transform(b));
    EXPECT_NEAR(b.min[0], 500000, 1e-3); // the west edge is the central meridian
    EXPECT_GT(b.max[0], 574000);
    EXPECT_NEAR(b.min[1], 5316300.224, 1e-3);
    ymr::BBox2d empty;
    EXPECT_FALSE(t->Transform(empty));
    EXPECT_TRUE(empty.isEmpty());

    // Arbitrary systems scale by their units, and never meet a georeferenced one.
    const auto m = SRSCoordSys::Create(L"XY-M");
    const auto ift = SRSCoordSys::Create(L"XY-IFT");
    double x = 0.3048, y = 3.048;
    ASSERT_TRUE(SRSTransform::Create(m, ift)->Transform(x, y));
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 10.0, 1e-12);
    EXPECT_FALSE(SRSTransform::Create(m, utm));
    EXPECT_FALSE(SRSTransform::Create(ll, m));
    EXPECT_FALSE(SRSTransform::Create(nullptr, ll));

    // Only a system to itself leaves every point as it is (callers then skip the points).
    EXPECT_TRUE(SRSTransform::Create(utm, SRSCoordSys::Create(L"UTM84-32N"))->IsIdentity());
    EXPECT_TRUE(SRSTransform::Create(m, m)->IsIdentity());
    EXPECT_FALSE(SRSTransform::Create(m, ift)->IsIdentity());
    EXPECT_FALSE(t->IsIdentity());

    // A point outside what the projection can take fails and stays unchanged.
    const auto back = SRSTransform::Create(utm, ll);
    double bx = 1e30, by = 1e30;
    EXPECT_FALSE(back->Transform(bx, by));
    EXPECT_EQ(bx, 1e30);
}

TEST(SRSTransform, SharedObjectsAcrossThreads)
{
    const auto ll = SRSCoordSys::Create(L"LL84");
    const auto utm = SRSCoordSys::Create(L"UTM84-32N");
    const auto t = SRSTransform::Create(ll, utm);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) {
                double x = 9.0, y = 48.0;
                if (!t->Transform(x, y) || std::abs(x - 500000) > 1e-3 || !utm->IsSame(*utm) ||
                    ll->IsSame(*utm)) {
                    ++failures[i];
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
