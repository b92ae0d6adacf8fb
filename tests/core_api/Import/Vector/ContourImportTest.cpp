// Contour lines -> the TIN file and one terrain-surface row.

#include "VectorFixture.h"

#include "YMR_Core/File.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"

using namespace ymrtest;

namespace {

// Closed contour rings around (9.0, 48.0) in degrees, heights in metres.
ogrtest::Layer contours()
{
    ogrtest::Layer l{"contours", 4326, wkbLineString25D, {{"elev", OFTReal}}};
    for (int i = 0; i < 3; ++i) {
        const double r = 0.01 * (3 - i), z = 400 + 10 * i;
        std::string wkt = "LINESTRING Z (";
        for (int k = 0; k <= 8; ++k) {
            const double a = (k % 8) * 3.14159265358979 / 4;
            wkt += (k ? ", " : "") + std::to_string(9.0 + r * std::cos(a)) + " " +
                   std::to_string(48.0 + r * std::sin(a)) + " " + std::to_string(z);
        }
        l.features.push_back({wkt + ")", {std::to_string(z)}});
    }
    return l;
}

struct Surface
{
    int64_t count = 0;
    std::wstring uri, cs, externalId;
    double minZ = 0, maxZ = 0;
    int64_t triangles = 0;
};

Surface surface(kvo::Database* db)
{
    Surface s;
    kvo::TerrainSurface t(db);
    t.querySequential();
    while (t.readNext()) {
        ++s.count;
        s.uri = t.getUri();
        s.cs = t.getCSCode();
        s.externalId = t.getExternalID();
        s.minZ = t.getDouble(kvo::TerrainSurface::_MinZ());
        s.maxZ = t.getDouble(kvo::TerrainSurface::_MaxZ());
        s.triangles = t.getInt(kvo::TerrainSurface::_NumberOfTriangles());
    }
    t.endQuery();
    return s;
}

} // namespace

TEST_F(VectorFixture, LL84ContoursBecomeATinInTheBestUtmZone)
{
    const std::string gpkg = path("contours.gpkg");
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {contours()}));
    auto c = connect(L"OGR: ", gpkg).at(0);
    EXPECT_EQ(c->sourceCoordSys, L"LL84");
    c->targetClassName = kvo::TerrainSurface::ClassName();
    ASSERT_TRUE(c->isContourData());
    Counts n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 1u);

    Surface s = surface(model->Db());
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.externalId, L"tin.qcvl");
    EXPECT_EQ(s.cs, L"UTM84-32N");
    EXPECT_DOUBLE_EQ(s.minZ, 400.0);
    EXPECT_DOUBLE_EQ(s.maxZ, 420.0);
    EXPECT_EQ(s.uri, std::wstring(c->getResourcePath()) + L"tin.qcvl");
    const std::wstring file = std::wstring(c->getAbsResourcePath()) + L"tin.qcvl";
    auto tin = kvo::TinSurface::Open(file, true);
    ASSERT_TRUE(tin);
    EXPECT_EQ(tin->TriangleCount(), s.triangles);
    EXPECT_GT(s.triangles, 0);
    // The TIN lies in UTM metres near 9E 48N.
    EXPECT_NEAR(tin->GetBBox().min[0], 500000 - 2300, 200);
    tin.reset();

    // Re-import updates the one row; a failing import (nothing selected) keeps it and its file.
    n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.updated, 1u);
    EXPECT_EQ(n.inserted, 0u);
    c->sourceFdoFilterExpression = L"elev > 1000";
    EXPECT_FALSE(run(*c).ok);
    EXPECT_EQ(surface(model->Db()).count, 1);
    EXPECT_TRUE(kvo::File::IsFile(file));

    // Heights from an expression.
    c->sourceFdoFilterExpression.clear();
    c->zHandling = 2;
    c->sourceGeometryZFdoExpression = L"elev + 100";
    ASSERT_TRUE(run(*c).ok);
    EXPECT_DOUBLE_EQ(surface(model->Db()).maxZ, 520.0);

    // A compound system typed for the source: the plane as before, heights in its vertical
    // part's unit (US survey feet).
    c->zHandling = 0;
    c->sourceCoordSys = L"EPSG:4326+6360";
    ASSERT_TRUE(run(*c).ok) << kvo::W2U(c->importError());
    s = surface(model->Db());
    EXPECT_NEAR(s.minZ, 400.0 * 1200 / 3937, 1e-9);
    EXPECT_NEAR(s.maxZ, 420.0 * 1200 / 3937, 1e-9);
    EXPECT_EQ(s.cs, L"UTM84-32N");
}
