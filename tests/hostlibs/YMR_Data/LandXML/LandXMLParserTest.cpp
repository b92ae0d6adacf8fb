// Reading LandXML files: what the parser gives of a file as road-design tools write it, and the
// files it refuses (with where and why).

#include "LandXMLTestFiles.h"

#include "support/LandXmlSample.h"

#include "YMR_Data/LandXML/LandXMLParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using kvo::LandXMLParser;
using testing::ElementsAre;
using testing::HasSubstr;
using ymrtest::landXml;
using Names = std::vector<std::wstring>;

namespace {

// Each test gets a new parser and its own set of files. Within one test the parser may load
// several files in turn, and then what it holds after a refusal matters.
class LandXMLParserTest : public ::testing::Test
{
protected:
    ymrtest::LandXmlFiles files;
    LandXMLParser parser;
};

} // namespace

TEST_F(LandXMLParserTest, ReadsEveryElementOfAnExportedFile)
{
    const std::wstring path = files.write(ymrtest::landXmlSample());
    // The check runs on a parser that has loaded nothing yet, so it has to work from the path
    // alone.
    ASSERT_TRUE(parser.isLandXMLFileValid(path));
    ASSERT_TRUE(parser.loadLandXMLFile(path)) << parser.lastError();
    ASSERT_TRUE(parser.getLandXMLContent());

    EXPECT_EQ(parser.getSourceUnits(), kvo::Unit::USSurveyFoot);
    // Pipe and structure sizes have a unit of their own, inches here, apart from the linear unit
    // of the coordinates. The wall offsets below depend on the two being kept apart.
    EXPECT_EQ(parser.getSourceDiameterUnits(), kvo::Unit::Inch);
    const auto cs = parser.getCoordinateSystem();
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->GetUOM(), kvo::Unit::USSurveyFoot);

    const int all = kvo::Filter::All;
    EXPECT_THAT(parser.getTerrainSurfaceNames(all), ElementsAre(L"Existing Ground"));
    EXPECT_THAT(parser.getRoadwayNames(all), ElementsAre(L"Harbor Road", L"Spur Road"));
    // Block 7 holds two parcels of its own, checked further down; they are reached through it and
    // not listed by name here.
    EXPECT_THAT(parser.getParcelNames(all), ElementsAre(L"Block 7", L"Park")) << "top-level parcels";
    EXPECT_THAT(parser.getPipeNames(all), ElementsAre(L"P-1", L"P-2"));
    EXPECT_THAT(parser.getStructNames(all), ElementsAre(L"MH-1", L"MH-2", L"OUT-1"));
    EXPECT_THAT(parser.getAlignmentNames(all), ElementsAre(L"CL-Main", L"CL-Ramp", L"CL-Spur", L"CL-Unused"));
    EXPECT_THAT(parser.getAlignmentNames(kvo::Filter::Existing),
                ElementsAre(L"CL-Main", L"CL-Ramp", L"CL-Spur"))
        << "a proposed alignment is left out; one without a state is taken";
    EXPECT_THAT(parser.getParcelNames(kvo::Filter::Existing), ElementsAre(L"Block 7"));
    // Asking by roadway name gives that road's alignments with CL-Spur ahead of CL-Main, the
    // reverse of the listing by filter above. ElementsAre checks the order, so sorting this result
    // would fail.
    EXPECT_THAT(parser.getAlignmentNames(std::wstring(L"Spur Road")), ElementsAre(L"CL-Spur", L"CL-Main"));
    EXPECT_TRUE(parser.getAlignmentNames(std::wstring(L"No such road")).empty());

    const auto roadways = parser.getRoadwayMap();
    ASSERT_TRUE(roadways->at(L"Harbor Road")->surfaceRefs);
    EXPECT_THAT(*roadways->at(L"Harbor Road")->surfaceRefs, ElementsAre(L"Existing Ground"));
    EXPECT_FALSE(roadways->at(L"Spur Road")->surfaceRefs) << "an absent list is not an empty one";

    // The file writes northing before easting.
    const auto& surface = *parser.getSurfaceMap()->at(L"Existing Ground");
    EXPECT_EQ(surface.desc, L"Survey 2024");
    ASSERT_EQ(surface.points.size(), 5u);
    // Stored as easting, northing, height, so the file's first two numbers have changed places.
    EXPECT_EQ(surface.points[1], (std::array<double, 3>{1000200.0, 200000.0, 52.0}));
    EXPECT_THAT(surface.pointIds, ElementsAre(1u, 2u, 3u, 4u, 5u));
    ASSERT_EQ(surface.pointRefs.size(), 1u);
    // The fifth point gives only a name, so its place in the list, index 4, is kept with that
    // name. The surface itself keeps the reference; the coordinates are found through
    // getPointRefs.
    EXPECT_EQ(surface.pointRefs[0], std::make_pair(size_t(4), std::wstring(L"BM1")));
    ASSERT_EQ(surface.faces.size(), 4u);
    EXPECT_EQ(surface.faces[3], (std::array<uint32_t, 3>{3, 0, 4})) << "points 4 1 5, as indexes";
    EXPECT_FALSE(surface.unknownCorner);
    // Hidden faces are listed by their index in faces, so 3 is the fourth face, the one checked
    // above.
    EXPECT_THAT(surface.hiddenFaces, ElementsAre(3u));

    const auto& refs = parser.getPointRefs();
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs.at(L"BM1"), (LandXMLParser::Point3{{1000100.0, 200100.0, 52.0}}));
    // A point without height carries NaN there, not 0, so it cannot pass for a point at sea level.
    // NaN is unequal to itself, hence isnan in place of a comparison.
    EXPECT_TRUE(std::isnan(refs.at(L"PC1")[2])) << "nested CgPoints, without height";
    // A line end given by a CgPoint's name takes its coordinates.
    const auto& main = *parser.getAlignmentMap()->at(L"CL-Main");
    // std::get throws when the segment is of another kind, so these accesses also check the order
    // line, then spiral.
    const auto& line = std::get<LX::Line>(main.coordGeom->segments.at(0));
    EXPECT_EQ(line.end.x, 1000300.0);
    EXPECT_EQ(line.end.y, 200000.0);
    EXPECT_EQ(main.coordGeom->segments.size(), 3u);
    const auto& spiral = std::get<LX::Spiral>(main.coordGeom->segments.at(1));
    // A straight end of a spiral has an infinite radius, stored as infinity; its curvature 1 /
    // radius is then 0.
    EXPECT_TRUE(std::isinf(spiral.radiusStart));
    EXPECT_EQ(spiral.radiusEnd, 500.0);

    const auto& block = *parser.getParcelMap()->at(L"Block 7");
    ASSERT_TRUE(block.parcels);
    EXPECT_EQ(block.parcels->size(), 2u);
    EXPECT_FALSE(block.coordGeom);
    EXPECT_FALSE(parser.getParcelMap()->at(L"Park")->parcels);

    // Where pipes meet structures: invert heights, or the sump without an invert; the wall
    // offset is half the body's smaller size in the linear unit (inches to US survey feet).
    parser.derivePipesFromStructs();
    const auto& infos = parser.getStructInfos();
    // One inch in US survey feet: 0.0254 m over 1200 / 3937 m, about 0.08333317. Plain 1 / 12
    // would be off by some 4e-6 over 24 inches, far more than the 1e-9 allowed.
    const double inch = 0.0254 / (1200.0 / 3937.0);
    // The infos are keyed by structure, then by pipe, because a structure can meet several pipes
    // at different heights and offsets, as MH-2 does.
    EXPECT_EQ(infos.at(L"MH-1").at(L"P-1").point, (LandXMLParser::Point3{{1000050.0, 200050.0, 53.0}}));
    EXPECT_NEAR(infos.at(L"MH-1").at(L"P-1").value, 24 * inch, 1e-9);
    EXPECT_EQ(infos.at(L"MH-2").at(L"P-2").point[2], 52.0);
    EXPECT_NEAR(infos.at(L"MH-2").at(L"P-1").value, 18 * inch, 1e-9);
    EXPECT_EQ(infos.at(L"OUT-1").at(L"P-2").point[2], 49.0);
    EXPECT_EQ(infos.at(L"OUT-1").at(L"P-2").value, 0.0);

    // The extent is worked out on request, so this call must precede getSrcExtent.
    parser.computeBBox();
    const ymr::BBox3d box = parser.getSrcExtent();
    EXPECT_EQ(box.min[0], 1000000.0);
    // The east side is set by the end of the alignment CL-Main, beyond the surface's easternmost
    // point at 1000200: the box covers more than the surfaces.
    EXPECT_NEAR(box.max[0], 1000497.743, 1e-9);
    EXPECT_EQ(box.min[1], 200000.0);
    EXPECT_EQ(box.max[1], 200500.0);
    EXPECT_EQ(box.min[2], 49.0) << "the lowest sump";
    EXPECT_EQ(box.max[2], 60.0) << "the highest rim";
}

TEST_F(LandXMLParserTest, RefusesUnsafeBrokenAndMalformedFilesSayingWhereAndWhy)
{
    // Opens 32 parcels within 33 Parcels elements and closes none of them. The limit has to be
    // noticed on the way down, before the closing root tag would bring a complaint about
    // unbalanced tags instead. Building the text from MaxParcelDepth keeps it just past the limit
    // if that constant changes, but the number in the expected message must follow by hand.
    std::string nested = "<Parcels>";
    for (int i = 0; i < LandXMLParser::MaxParcelDepth; ++i) {
        nested += "<Parcel name=\"p" + std::to_string(i) + "\"><Parcels>";
    }
    std::string deep;
    for (int i = 0; i < LandXMLParser::MaxDepth; ++i) {
        // With the root element around them, 256 open elements make 257 levels, one more than
        // allowed.
        deep += "<Feature>";
    }
    const std::string sample = ymrtest::landXmlSample();
    struct Case
    {
        const char* name;
        std::string text;
        // A part of the expected message. Where the input offers one, it is the offending value
        // itself, such as 'x3' or 'furlong', so the user can find it in the file.
        const char* reason;
    } cases[] = {
        {"entity expansion through a DTD",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE LandXML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;\">]>\n"
         "<LandXML><Project name=\"&b;\"/></LandXML>",
         "DTD"},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE LandXML [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<LandXML><Project name=\"&x;\"/></LandXML>",
         "DTD"},
        {"entity never defined", landXml("<Project name=\"&secret;\"/>"), "secret"},
        {"truncated", sample.substr(0, sample.size() / 2), "truncated"},
        {"parcels nested too deep", landXml(nested), "parcels are nested deeper than 32"},
        {"elements nested too deep", landXml(deep), "deeper than 256"},
        {"another root", "<?xml version=\"1.0\"?><CityModel/>", "not LandXML"},
        {"not XML", "\x89PNG\r\n\x1a\n binary", "line 1"},
        {"coordinate no number",
         landXml("<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"1\">1 2 x3</P></Pnts></Definition>"
                 "</Surface></Surfaces>"),
         "'x3', which is not a number"},
        {"unknown unit", landXml("<Units><Metric linearUnit=\"furlong\"/></Units>"), "'furlong'"},
        {"face of two points",
         landXml("<Surfaces><Surface name=\"S\"><Definition><Faces><F>1 2</F></Faces></Definition></Surface>"
                 "</Surfaces>"),
         "needs three"},
        {"point id no number",
         landXml("<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"-1\">1 2 3</P></Pnts></Definition>"
                 "</Surface></Surfaces>"),
         "'-1' is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = files.write(c.text);
        EXPECT_FALSE(parser.loadLandXMLFile(path));
        // One parser goes through the whole table, so a refusal must leave it without content and
        // ready for the next file.
        EXPECT_FALSE(parser.getLandXMLContent()) << "nothing half read is kept";
        EXPECT_THAT(QString::fromStdWString(parser.lastError()).toStdString(), HasSubstr(c.reason));
        // Position is demanded in every case, including the file that is not XML and the one with
        // another root.
        EXPECT_THAT(QString::fromStdWString(parser.lastError()).toStdString(), HasSubstr("line "));
    }
    // The check must not be more lenient than the loading, or a file would be offered for import
    // and refused only later.
    EXPECT_FALSE(parser.isLandXMLFileValid(files.write(cases[0].text))) << "the check refuses a DTD too";
    // path only names a file and creates none, so the failure comes from opening it, before there
    // is any line to report.
    EXPECT_FALSE(parser.loadLandXMLFile(files.path("missing.xml")));
    EXPECT_THAT(QString::fromStdWString(parser.lastError()).toStdString(), HasSubstr("cannot open"));
}

// Face corners become indexes into the points wherever the points stand, whatever the size of
// their ids; the first corner naming no point is kept for the converter to report.
TEST_F(LandXMLParserTest, ResolvesFaceCornersToPointIndexes)
{
    // In S the faces stand before the points, so corners cannot be resolved as they are read. The
    // ids go past 32 bits, and 9999999999999999999 even past a signed 64-bit number, though not an
    // unsigned one. Id 7 occurs twice.
    const std::wstring path = files.write(landXml(
        "<Surfaces><Surface name=\"S\"><Definition><Faces><F>7 5000000000 9999999999999999999</F>"
        "<F>7 4294967295 8</F><F>7 9 4294967295</F></Faces><Pnts><P id=\"9999999999999999999\">0 0 0</P>"
        "<P id=\"7\">0 1 0</P><P id=\"5000000000\">1 1 0</P><P id=\"7\">5 5 5</P>"
        "<P id=\"4294967295\">1 0 0</P></Pnts></Definition></Surface>"
        "<Surface name=\"T\"><Definition><Pnts><P id=\"1\">0 0 0</P><P id=\"2\">0 1 0</P></Pnts>"
        "<Faces><F>1 2 3</F></Faces><Pnts><P id=\"3\">1 1 0</P></Pnts></Definition></Surface></Surfaces>"));
    ASSERT_TRUE(parser.loadLandXMLFile(path)) << parser.lastError();
    const auto& s = *parser.getSurfaceMap()->at(L"S");
    constexpr uint32_t none = LX::Surface::NoPoint;
    using F = std::array<uint32_t, 3>;
    // The points have the indexes 0 to 4 in file order: the long id, 7, 5000000000, 7 again,
    // 4294967295. So 7 4294967295 8 becomes 1, 4, none. The id 4294967295 is an ordinary id and
    // must not be confused with the marker for a missing point.
    EXPECT_THAT(s.faces, ElementsAre(F{1, 2, 0}, F{1, 4, none}, F{1, none, 4})) << "the first point of id 7";
    ASSERT_TRUE(s.unknownCorner);
    // Face index 1 names the absent point 8. The next face names 9, also absent, but the earlier
    // finding is not overwritten.
    EXPECT_EQ(s.unknownCorner->face, 1u);
    EXPECT_EQ(s.unknownCorner->id, 8u);
    const auto& t = *parser.getSurfaceMap()->at(L"T");
    // Point 3 comes in a second list behind the faces, so resolving must wait for the end of the
    // surface. Done at the end of the first list, it would report 3 as unknown.
    EXPECT_THAT(t.faces, ElementsAre(F{0, 1, 2})) << "points after the faces count too";
    EXPECT_FALSE(t.unknownCorner);
}

TEST_F(LandXMLParserTest, KeepsTheFirstOfTwoElementsWithOneName)
{
    const std::wstring path = files.write(landXml(R"(
        <Alignments>
          <Alignment name="A" desc="first"/><Alignment name="A" desc="second"/><Alignment desc="nameless"/>
        </Alignments>)"));
    ASSERT_TRUE(parser.loadLandXMLFile(path)) << parser.lastError();
    // The alignment without a name is left out and does not make the file invalid, as it could not
    // be looked up by name.
    EXPECT_THAT(parser.getAlignmentNames(kvo::Filter::All), ElementsAre(L"A"));
    EXPECT_EQ(parser.getAlignmentMap()->at(L"A")->desc, L"first");
}
