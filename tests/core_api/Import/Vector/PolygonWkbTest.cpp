// Polygons oriented in their WKB bytes: the same bytes and box as a parse, orientation and
// encoding give, and every other kind of bytes left to that general way, in the function and
// through an import of a layer that mixes both.

#include "VectorFixture.h"

#include "core_api/Import/Vector/BaseFdoDataImporter.h"

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Data/CityObject.h"

#include <ogr_api.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ymrtest;
using kvo::GeometryBuffer;
using kvo::api::BaseFdoDataImporter;

namespace {

std::vector<uint8_t> wkbOf(const std::wstring& wkt)
{
    const auto g = GeometryBuffer::FromWkt(wkt);
    return g ? g->ToWkb() : std::vector<uint8_t>();
}

// What the general way makes of WKB: parsed, oriented, encoded; and the box of the result.
std::vector<uint8_t> general(const std::vector<uint8_t>& wkb, ymr::BBox2d& box)
{
    const auto g = GeometryBuffer::FromWkb(wkb);
    if (!g) {
        return {};
    }
    BaseFdoDataImporter::OrientPolygons(*g);
    box = g->GetBBox2d();
    return g->ToWkb();
}

// The bytes OGR writes of WKT (ISO codes) in the byte order asked.
std::vector<uint8_t> ogrWkb(const std::string& wkt, OGRwkbByteOrder order)
{
    OGRGeometryH g = nullptr;
    char* text = const_cast<char*>(wkt.c_str());
    if (OGR_G_CreateFromWkt(&text, nullptr, &g) != OGRERR_NONE || !g) {
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(OGR_G_WkbSize(g)));
    OGR_G_ExportToIsoWkb(g, order, bytes.data());
    OGR_G_DestroyGeometry(g);
    return bytes;
}

} // namespace

TEST(PolygonWkb, OrientsInPlaceExactlyAsTheGeneralWay)
{
    const std::wstring shapes[] = {
        // Clockwise outer ring (as Shapefiles write them): turned.
        L"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))",
        // Already counter-clockwise: kept.
        L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))",
        // A counter-clockwise hole in a clockwise ring: both turned; an odd count of points.
        L"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 2))",
        // A clockwise hole that stays, and a ring of two points (no area: kept).
        L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 2 2), (5 5, 6 6))",
        // Members oriented each on its own; the first ring of each is outer.
        L"MULTIPOLYGON (((0 0, 0 10, 10 10, 10 0, 0 0)), ((20 0, 30 0, 30 10, 20 0), (22 1, 25 1, 25 3, 22 "
        L"1)))",
        // Signed zeros and negative coordinates: the box takes them in the oriented order.
        L"POLYGON ((-0 0, 0 -0, -5 -5, -0 0))",
        L"POLYGON ((0 -0, -0 0, -5 5, 0 -0))",
        // A ring of one point.
        L"POLYGON ((7 7))",
    };
    for (const std::wstring& wkt : shapes) {
        SCOPED_TRACE(kvo::W2U(wkt));
        std::vector<uint8_t> bytes = wkbOf(wkt);
        ASSERT_FALSE(bytes.empty());
        ymr::BBox2d expectedBox;
        const std::vector<uint8_t> expected = general(bytes, expectedBox);
        ymr::BBox2d box;
        ASSERT_TRUE(BaseFdoDataImporter::OrientPolygonWkb(bytes, box));
        EXPECT_EQ(bytes, expected);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(std::signbit(box.min[i]), std::signbit(expectedBox.min[i]));
            EXPECT_EQ(std::signbit(box.max[i]), std::signbit(expectedBox.max[i]));
        }
        EXPECT_TRUE(box == expectedBox);
    }
}

TEST(PolygonWkb, LeavesEveryOtherKindOfBytesToTheGeneralWay)
{
    const std::vector<uint8_t> square = wkbOf(L"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
    ASSERT_EQ(square.size(), 93u);
    std::vector<std::vector<uint8_t>> others = {
        {},
        wkbOf(L"POLYGON Z ((0 0 1, 0 10 1, 10 10 1, 10 0 1, 0 0 1))"),
        ogrWkb("POLYGON M ((0 0 1, 0 10 1, 10 10 1, 10 0 1, 0 0 1))", wkbNDR),
        ogrWkb("POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", wkbXDR),
        wkbOf(L"LINESTRING (0 0, 0 10, 10 10)"),
        wkbOf(L"POINT (1 2)"),
        wkbOf(L"MULTILINESTRING ((0 0, 0 10), (5 5, 6 6))"),
        ogrWkb("GEOMETRYCOLLECTION (POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0)))", wkbNDR),
        wkbOf(L"POLYGON EMPTY"),
        wkbOf(L"MULTIPOLYGON EMPTY"),
    };
    // Cut short, and one byte too many.
    others.emplace_back(square.begin(), square.end() - 1);
    others.push_back(square);
    others.back().push_back(0);
    // A point that is not finite (the last y), and one that is infinite (the first x).
    others.push_back(square);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(others.back().data() + 85, &nan, 8);
    others.push_back(square);
    const double inf = std::numeric_limits<double>::infinity();
    std::memcpy(others.back().data() + 13, &inf, 8);
    // The extended code with a system id (PostGIS's form).
    {
        std::vector<uint8_t> ewkb(square.begin(), square.begin() + 5);
        const uint32_t code = 3u | 0x20000000u, srid = 32632;
        std::memcpy(ewkb.data() + 1, &code, 4);
        ewkb.insert(ewkb.end(), reinterpret_cast<const uint8_t*>(&srid),
                    reinterpret_cast<const uint8_t*>(&srid) + 4);
        ewkb.insert(ewkb.end(), square.begin() + 5, square.end());
        others.push_back(ewkb);
    }
    // A ring without points, a ring count past the end, a point count past the end.
    {
        std::vector<uint8_t> empty = square;
        const uint32_t rings = 2, none = 0;
        std::memcpy(empty.data() + 5, &rings, 4);
        empty.insert(empty.end(), reinterpret_cast<const uint8_t*>(&none),
                     reinterpret_cast<const uint8_t*>(&none) + 4);
        others.push_back(empty);
        std::vector<uint8_t> manyRings = square;
        const uint32_t many = 0xFFFFFFFFu;
        std::memcpy(manyRings.data() + 5, &many, 4);
        others.push_back(manyRings);
        std::vector<uint8_t> manyPoints = square;
        std::memcpy(manyPoints.data() + 9, &many, 4);
        others.push_back(manyPoints);
    }
    // A multi-polygon whose second member is big-endian, or a line, or a polygon without rings.
    for (const std::vector<uint8_t>& member : {ogrWkb("POLYGON ((20 0, 20 10, 30 10, 20 0))", wkbXDR),
                                               wkbOf(L"LINESTRING (0 0, 1 1)"), wkbOf(L"POLYGON EMPTY")}) {
        std::vector<uint8_t> multi = {1, 6, 0, 0, 0, 2, 0, 0, 0};
        multi.insert(multi.end(), square.begin(), square.end());
        multi.insert(multi.end(), member.begin(), member.end());
        others.push_back(multi);
    }
    for (size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> bytes = others[i];
        ymr::BBox2d box;
        EXPECT_FALSE(BaseFdoDataImporter::OrientPolygonWkb(bytes, box));
        EXPECT_EQ(bytes, others[i]);
    }
}

// A layer of polygons that take the bytes' way between geometry that does not: every row is
// written as the general way writes it, with its box.
TEST_F(VectorFixture, MixedGeometryImportsAsTheGeneralWayWritesIt)
{
    const std::vector<std::pair<std::string, std::wstring>> shapes = {
        {"cw", L"POLYGON ((500000 5000000, 500000 5000010, 500010 5000010, 500010 5000000, 500000 5000000))"},
        {"hole",
         L"POLYGON ((500020 5000000, 500030 5000000, 500030 5000010, 500020 5000010, 500020 5000000), "
         L"(500022 5000002, 500024 5000002, 500024 5000004, 500022 5000002))"},
        {"multi", L"MULTIPOLYGON (((500040 5000000, 500040 5000010, 500050 5000010, 500040 5000000)), "
                  L"((500060 5000000, 500060 5000010, 500070 5000000, 500060 5000000)))"},
        {"z", L"POLYGON Z ((500080 5000000 3, 500080 5000010 3, 500090 5000010 4, 500080 5000000 3))"},
        {"line", L"LINESTRING (500100 5000000, 500110 5000010)"},
        {"cw2", L"POLYGON ((500120 5000000, 500120 5000010, 500130 5000000, 500120 5000000))"},
    };
    ogrtest::Layer l{"mixed", 32632, wkbUnknown, {{"code", OFTString}}};
    for (const auto& [code, wkt] : shapes) {
        l.features.push_back({kvo::W2U(wkt), {code}});
    }
    const std::string gpkg = path("mixed.gpkg");
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {l}));
    auto c = connect(L"OGR: ", gpkg).at(0);
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    const Counts n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, shapes.size());

    for (const auto& [code, wkt] : shapes) {
        SCOPED_TRACE(code);
        const auto g = GeometryBuffer::FromWkt(wkt);
        ASSERT_TRUE(g);
        BaseFdoDataImporter::OrientPolygons(*g);
        kvo::CityObject o(model->Db(), L"Buildings");
        const fdo::Expression byId = kvo::CityObject::CreateFilterByExternalID(fdo::Value(kvo::U2W(code)));
        ASSERT_TRUE(o.querySequential(&byId) && o.readNext());
        EXPECT_EQ(o.getValue(L"Geometry").Blob(), g->ToWkb());
        const ymr::BBox2d box = g->GetBBox2d();
        EXPECT_EQ(o.getValue(L"MinX").AsReal(), box.min[0]);
        EXPECT_EQ(o.getValue(L"MinY").AsReal(), box.min[1]);
        EXPECT_EQ(o.getValue(L"MaxX").AsReal(), box.max[0]);
        EXPECT_EQ(o.getValue(L"MaxY").AsReal(), box.max[1]);
        o.endQuery();
    }
}
