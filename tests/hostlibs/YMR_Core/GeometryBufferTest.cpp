/*
 * Checks GeometryBuffer, which holds a geometry and converts it from and to WKT and WKB, and to
 * GeoJSON. WKT serves as the readable form throughout: a geometry is made from a text or from
 * bytes given in hex, and its ToWkt is compared with the expected text. Input that is not well
 * formed must yield a null pointer, and FaultOfWkb then names the kind of fault. Boxes and
 * equality are covered as well.
 */
#include "YMR_Core/GeometryBuffer.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

using kvo::GeometryBuffer;

namespace {

// Two digits make one byte. The bound i + 1 keeps substr from taking half a pair, so an odd last
// digit would be dropped.
std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes the high four bits first and in capitals, the form of the hex tables below, so the
// strings can be compared directly.
std::string toHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

TEST(GeometryBuffer, WktRoundTripsThroughWkb)
{
    // Each text is the writer's own form, so WKT -> geometry -> WKT is the identity.
    const wchar_t* texts[] = {
        L"POINT (1 2)",
        L"POINT Z (1 2 3)",
        L"POINT EMPTY",
        L"LINESTRING (0 0, 1.5 -2, 1e+20 3)",
        L"LINESTRING Z (0 0 0, 1 1 1)",
        L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))",
        L"MULTIPOINT ((1 2), (3 4))",
        L"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 4))",
        L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5), (5.1 5.1, 5.2 5.1, 5.2 5.2, 5.1 "
        L"5.1)))",
        L"MULTIPOLYGON Z (((0 0 1, 1 0 1, 1 1 1, 0 0 1)))",
        L"MULTIPOINT EMPTY",
        // Empty rings are written as WKT has them, never as "()".
        L"POLYGON (EMPTY, EMPTY)",
        L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0), EMPTY))",
    };
    // Goes from text to geometry to bytes and back. Comparing the geometries as well as the texts
    // finds a difference that the text form might hide.
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(kvo::W2U(text));
        const auto g = GeometryBuffer::FromWkt(text);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->ToWkt(), text);
        const auto back = GeometryBuffer::FromWkb(g->ToWkb());
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == *g);
        EXPECT_EQ(back->ToWkt(), text);
    }
}

TEST(GeometryBuffer, WktDialects)
{
    struct Case
    {
        const wchar_t* input;
        const wchar_t* written;
    };
    // Case, blanks, a plus sign and exponents do not matter on input. A third number makes the
    // geometry Z even without the word. M values are read and dropped: in LINESTRING ZM the point
    // 0 0 1 9 becomes 0 0 1, while POINT M (1 2 9) stays flat because its third number is the M.
    const Case cases[] = {
        {L"point(1 2)", L"POINT (1 2)"},
        {L"  POINT ( +1.0   2e0 ) ", L"POINT (1 2)"},
        {L"POINT(1 2 3)", L"POINT Z (1 2 3)"},
        {L"POINTZ(1 2 3)", L"POINT Z (1 2 3)"},
        {L"POINT M (1 2 9)", L"POINT (1 2)"},
        {L"LINESTRING ZM (0 0 1 9, 1 1 2 9)", L"LINESTRING Z (0 0 1, 1 1 2)"},
        {L"MULTIPOINT (1 2, 3 4)", L"MULTIPOINT ((1 2), (3 4))"},
    };
    for (const auto& c : cases) {
        const auto g = GeometryBuffer::FromWkt(c.input);
        ASSERT_TRUE(g) << kvo::W2U(c.input);
        EXPECT_EQ(g->ToWkt(), c.written);
    }
    // Refused among others are a mix of two and three numbers within one line, a Z type with only
    // two numbers, numbers that are not finite, text after the end, and brackets nested too deep
    // or too shallow for the type.
    const wchar_t* bad[] = {
        L"",
        L"POINT",
        L"POINT (1)",
        L"POINT (1 2",
        L"POINT (1 2) x",
        L"POINT (1 2, 3 4)",
        L"CIRCLE (1 2)",
        L"LINESTRING (0 0, 1 1 1)",
        L"POINT Z (1 2)",
        L"POINT (nan 2)",
        L"POINT (inf 2)",
        L"POINTQ (1 2)",
        L"POLYGON (0 0, 1 1)",
        L"GEOMETRYCOLLECTION (POINT (1 2))",
        L"MULTIPOLYGON ((((0 0, 1 1))))",
    };
    for (const wchar_t* text : bad) {
        EXPECT_FALSE(GeometryBuffer::FromWkt(text)) << kvo::W2U(text);
    }
}

TEST(GeometryBuffer, WkbKnownBytes)
{
    // Published encodings: ISO little-endian, big-endian, ISO Z (1001) and EWKB Z with SRID.
    struct Case
    {
        const char* hex;
        const wchar_t* wkt;
    };
    // The first row reads as 01 for little-endian, 01000000 for type 1, then the doubles 1 and 2.
    // E9030000 is 0x3E9 = 1001, and B90B0000 is 0xBB9 = 3001, a point ZM whose fourth number is
    // dropped. In the EWKB row the type is 0xA0000001, with one flag bit for Z and one for the
    // SRID, and the four bytes after it are the SRID, which is skipped. A point of two NaNs stands
    // for the empty point.
    const Case cases[] = {
        {"0101000000000000000000F03F0000000000000040", L"POINT (1 2)"},
        {"00000000013FF00000000000004000000000000000", L"POINT (1 2)"},
        {"01E9030000000000000000F03F00000000000000400000000000000840", L"POINT Z (1 2 3)"},
        {"01010000A0E6100000000000000000F03F00000000000000400000000000000840", L"POINT Z (1 2 3)"},
        {"01B90B0000000000000000F03F000000000000004000000000000008400000000000001040", L"POINT Z (1 2 3)"},
        {"0101000000000000000000F87F000000000000F87F", L"POINT EMPTY"},
        {"0103000000020000000000000000000000", L"POLYGON (EMPTY, EMPTY)"},
    };
    for (const auto& c : cases) {
        const auto g = GeometryBuffer::FromWkb(fromHex(c.hex));
        ASSERT_TRUE(g) << c.hex;
        EXPECT_EQ(g->ToWkt(), c.wkt);
    }
    // A polygon reads the same in either byte order, and is written back as the little-endian one.
    const char* polygon[] = {"0103000000010000000400000000000000000000000000000000000000000000000000F03F00000"
                             "00000000000000000000000F03F"
                             "000000000000F03F00000000000000000000000000000000",
                             "00000000030000000100000004000000000000000000000000000000003FF000000000000000000"
                             "000000000003FF00000000000003F"
                             "F000000000000000000000000000000000000000000000"};
    for (const char* hex : polygon) {
        const auto g = GeometryBuffer::FromWkb(fromHex(hex));
        ASSERT_TRUE(g) << hex;
        EXPECT_EQ(g->ToWkt(), L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
        // Both inputs are compared with the first string, so the big-endian one must come out
        // converted.
        EXPECT_EQ(toHex(g->ToWkb()), std::string(polygon[0]));
    }
    // The writer gives ISO little-endian.
    EXPECT_EQ(toHex(GeometryBuffer::FromWkt(L"POINT Z (1 2 3)")->ToWkb()), cases[2].hex);
    EXPECT_EQ(toHex(GeometryBuffer::FromWkt(L"POINT (1 2)")->ToWkb()), cases[0].hex);
}

TEST(GeometryBuffer, TruncatedAndHostileWkbIsRefused)
{
    const auto g = GeometryBuffer::FromWkt(
        L"MULTIPOLYGON Z (((0 0 1, 1 0 1, 1 1 1, 0 0 1)), ((5 5 0, 6 5 0, 6 6 0, 5 5 0)))");
    const std::vector<uint8_t> wkb = g->ToWkb();
    // Cuts the bytes at every length, so a missing bounds check in any header, count or coordinate
    // shows up here.
    for (size_t n = 0; n < wkb.size(); ++n) {
        EXPECT_FALSE(GeometryBuffer::FromWkb(std::vector<uint8_t>(wkb.begin(), wkb.begin() + n))) << n;
    }
    std::vector<uint8_t> trailing = wkb;
    trailing.push_back(0);
    // One byte too many is refused as well: the geometry has to end exactly where the bytes do.
    EXPECT_FALSE(GeometryBuffer::FromWkb(trailing));

    using F = GeometryBuffer::WkbFault;
    for (size_t n = 0; n < wkb.size(); ++n) {
        // The first five bytes are the byte order and the four-byte type. With fewer the input
        // cannot be recognised as WKB at all; from five on it is WKB that is broken.
        EXPECT_EQ(GeometryBuffer::FaultOfWkb(std::vector<uint8_t>(wkb.begin(), wkb.begin() + n)),
                  n < 5 ? F::NotWkb : F::Broken)
            << n;
    }
    EXPECT_EQ(GeometryBuffer::FaultOfWkb(trailing), F::Broken);
    EXPECT_EQ(GeometryBuffer::FaultOfWkb(wkb), F::None);

    const struct
    {
        const char* hex;
        F fault;
    } hostile[] = {
        {"02010000000000000000000000000000000000000000", F::NotWkb},   // byte order 2
        {"0100000000", F::NotWkb},                                     // type 0
        {"01D2040000", F::NotWkb},                                     // type 1234
        {"0107000000FFFFFFFF", F::Collection},                         // geometry collection
        {"0000000007000000020101000000", F::Collection},               // the same, big-endian
        {"01EF03000000000000", F::Collection},                         // geometry collection Z
        {"01070000A0E610000000000000", F::Collection},                 // EWKB, Z and SRID
        {"0108000000000000000000", F::OtherType},                      // circular string
        {"01F203000000000000", F::OtherType},                          // curve polygon Z
        {"0111000000000000000000", F::OtherType},                      // triangle
        {"0102000000FFFFFFFF00000000", F::Broken},                     // 4 billion points promised
        {"0103000000FFFFFF7F", F::Broken},                             // 2 billion rings promised
        {"0106000000FFFFFFFF0103000000", F::Broken},                   // 4 billion polygons promised
        {"0104000000010000000102000000000000000000", F::Broken},       // a line inside a multi-point
        {"0104000000010000000104000000010000000101000000", F::Broken}, // multi inside multi
        {"01060000000100000001070000000000000000", F::Broken},         // a collection inside
        {"010100000000000000000000000000000000F07F", F::Broken},       // infinite y
        // An empty point inside a line, an infinite z in a line Z.
        {"010200000002000000000000000000F03F0000000000000040000000000000F87F000000000000F87F", F::Broken},
        {"01EA03000001000000000000000000F03F0000000000000040000000000000F07F", F::Broken},
    };
    for (const auto& h : hostile) {
        // FromWkb and FaultOfWkb must agree: where one gives a null pointer, the other gives a
        // fault other than None.
        EXPECT_FALSE(GeometryBuffer::FromWkb(fromHex(h.hex))) << h.hex;
        EXPECT_EQ(GeometryBuffer::FaultOfWkb(fromHex(h.hex)), h.fault) << h.hex;
    }
}

TEST(GeometryBuffer, BoxesAndEquality)
{
    const ymr::BBox2d box = ymr::makeBox2d(1, 2, 4, 6);
    const auto rect = GeometryBuffer::FromBBox(box);
    // The ring starts at the minimum corner, runs along x first and repeats its first point to
    // close.
    EXPECT_EQ(rect->ToWkt(), L"POLYGON ((1 2, 4 2, 4 6, 1 6, 1 2))");
    EXPECT_TRUE(rect->GetBBox2d() == box);
    // An empty box still gives a geometry and not a null pointer, and that geometry's own box is
    // empty again.
    EXPECT_TRUE(GeometryBuffer::FromBBox(ymr::BBox2d())->GetBBox2d().isEmpty());

    // The least y comes from the second point and the least z from the first, so each axis has to
    // be searched on its own.
    const auto line = GeometryBuffer::FromWkt(L"LINESTRING Z (0 5 -1, 3 -2 7)");
    const auto b3 = line->GetBBox3d();
    EXPECT_EQ(b3.min[0], 0);
    EXPECT_EQ(b3.min[1], -2);
    EXPECT_EQ(b3.min[2], -1);
    EXPECT_EQ(b3.max[2], 7);

    // The dimension counts, so a z of 0 does not equal no z at all. The type counts too: a point
    // differs from a multi-point that holds only that point.
    EXPECT_FALSE(*GeometryBuffer::FromWkt(L"POINT (1 2)") == *GeometryBuffer::FromWkt(L"POINT Z (1 2 0)"));
    EXPECT_FALSE(*GeometryBuffer::FromWkt(L"POINT (1 2)") == *GeometryBuffer::FromWkt(L"MULTIPOINT (1 2)"));
    // Two polygons are not one polygon with a hole.
    EXPECT_FALSE(*GeometryBuffer::FromWkt(L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((2 2, 3 2, 3 3, 2 2)))") ==
                 *GeometryBuffer::FromWkt(L"MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0), (2 2, 3 2, 3 3, 2 2)))"));
}

// The model JSON gives the model's boundary in this form; a multi-polygon's rings must stay with
// their own polygon, holes included.
TEST(GeometryBuffer, GeoJsonOfEachType)
{
    // The depth of the brackets follows the type: one level for a point, two for a line or
    // multi-point, three for a polygon or multi-line, four for a multi-polygon. An empty point has
    // an empty array.
    const struct
    {
        const wchar_t* wkt;
        const wchar_t* json;
    } cases[] = {
        {L"POINT (1 2)", LR"({"type":"Point","coordinates":[1.0,2.0]})"},
        {L"POINT Z (1 2 3)", LR"({"type":"Point","coordinates":[1.0,2.0,3.0]})"},
        {L"POINT EMPTY", LR"({"type":"Point","coordinates":[]})"},
        {L"LINESTRING (0 0, 1 0.5)", LR"({"type":"LineString","coordinates":[[0.0,0.0],[1.0,0.5]]})"},
        {L"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))",
         LR"({"type":"Polygon","coordinates":[[[0.0,0.0],[4.0,0.0],[4.0,4.0],[0.0,0.0]],)"
         LR"([[1.0,1.0],[2.0,1.0],[2.0,2.0],[1.0,1.0]]]})"},
        {L"MULTIPOINT ((1 2), (3 4))", LR"({"type":"MultiPoint","coordinates":[[1.0,2.0],[3.0,4.0]]})"},
        {L"MULTILINESTRING Z ((0 0 1, 1 1 2), (2 2 3, 3 3 4))",
         LR"({"type":"MultiLineString","coordinates":[[[0.0,0.0,1.0],[1.0,1.0,2.0]],)"
         LR"([[2.0,2.0,3.0],[3.0,3.0,4.0]]]})"},
        {L"MULTIPOLYGON (((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1)), ((5 5, 6 5, 6 6, 5 5)))",
         LR"({"type":"MultiPolygon","coordinates":[[[[0.0,0.0],[4.0,0.0],[4.0,4.0],[0.0,0.0]],)"
         LR"([[1.0,1.0],[2.0,1.0],[2.0,2.0],[1.0,1.0]]],[[[5.0,5.0],[6.0,5.0],[6.0,6.0],[5.0,5.0]]]]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.wkt));
        const auto g = GeometryBuffer::FromWkt(c.wkt);
        ASSERT_TRUE(g);
        // Compares the written text, so the order of type before coordinates and the form 1.0 for
        // whole numbers are fixed too.
        EXPECT_EQ(kvo::DomWriterJson::ToString(g->ToGeoJson()), c.json);
    }
}
