// The converters of LandXML elements: clothoids against the Fresnel integrals, centre lines
// against their known arcs, surfaces to TIN files, pipes between structures.

#include "LandXMLTestFiles.h"

#include "support/LandXmlSample.h"

#include "YMR_Data/LandXML/Clothoid.h"
#include "YMR_Data/LandXML/LandXMLAlignmentConverter.h"
#include "YMR_Data/LandXML/LandXMLParser.h"
#include "YMR_Data/LandXML/LandXMLPipeConverter.h"
#include "YMR_Data/LandXML/LandXMLSurfaceConverter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using kvo::GeometryBuffer;
using testing::HasSubstr;
using ymrtest::landXml;

namespace {

// Angle limits in these tests are thought of in degrees; kPi / 180 turns them into the radians
// that atan2 returns and that Clothoid::sample takes.
constexpr double kPi = 3.14159265358979323846;

// Messages and names of the library are wide strings, while the matchers and trace output here
// work on narrow ones, so texts pass through QString to UTF-8 first.
std::string utf8(const std::wstring& s)
{
    return QString::fromStdWString(s).toStdString();
}

// The message of the LX::Exception that f throws; empty when it throws none.
template <class F> std::string exceptionOf(F f)
{
    // Only LX::Exception is caught. An exception of another type leaves the helper and fails the
    // test through gtest, so it cannot be mistaken for a refusal with a reason.
    try {
        f();
    } catch (const LX::Exception& e) {
        return utf8(e.message());
    }
    // With no throw the result is empty, and since an empty text contains none of the expected
    // reasons, the HasSubstr checks of the callers also fail when a refusal is missing.
    return {};
}

// gtest builds a new fixture for each test, so no parser state or converted line passes from one
// test to the next. Tests call load first, then look elements up in the parser's maps.
class LandXMLConvertersTest : public ::testing::Test
{
protected:
    void load(const std::string& text)
    {
        // ASSERT_TRUE needs a function returning void, and its failure leaves only load: the
        // failure is recorded, but the calling test goes on to its next statement.
        ASSERT_TRUE(parser.loadLandXMLFile(files.write(text))) << utf8(parser.lastError());
    }
    // Converts one alignment with a tolerance of one degree and hands out its first part. The
    // reference points into the buffer held by line, so it holds only until the next call, which
    // replaces that buffer; finish with one centre line before asking for another.
    const std::vector<GeometryBuffer::Point>& centreLine(const wchar_t* name)
    {
        line = kvo::LandXMLAlignmentConverter(1.0).convert(parser.getAlignmentMap()->at(name).get());
        return line->parts().front();
    }

    ymrtest::LandXmlFiles files;
    kvo::LandXMLParser parser;
    // Keeps the buffer of the last centreLine call alive after the converter, a temporary, is
    // gone, and lets a test ask the buffer itself, as with is3d.
    kvo::GeometryBufferPtr line;
};

} // namespace

TEST(Clothoid, PointsMatchTheFresnelIntegrals)
{
    // Reference values: the integrals of cos and sin of the heading, to 15 digits. The first
    // row is the textbook clothoid A = 100, L = 100 (X 97.529, Y 16.371).
    struct Case
    {
        // k0 and k1 are the curvatures at the two ends, changing evenly over length; s is the
        // distance at which x and y are expected. The spiral starts at the origin along the x
        // axis. In the third row the curvature goes from 0.0025 to 0.005 over 80, so the heading
        // at the end is 80 * 0.00375 = 0.3 radians.
        double k0, k1, length, s, x, y;
    } cases[] = {
        {0.0, 0.01, 100, 100, 97.5287688200345, 16.3714047375701},
        {0.0, 0.01, 100, 50, 49.9219314936603, 2.08100934017736},
        {0.0025, 0.005, 80, 80, 78.9910152009209, 10.5929768792843},
        {0.005, 0.0, 60, 60, 59.6405139621522, 5.98458544807373},
        {0.0, 0.02, 300, 300, 121.786504164382, 154.492852345661},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k0 << " -> " << c.k1 << " over " << c.length << " at " << c.s);
        const kvo::Clothoid clothoid(c.k0, c.k1, c.length);
        // s need not be the spiral's end: the second row asks half way along the first row's
        // spiral, where the curvature has reached 0.005 and the heading 0.125 radians.
        const auto p = clothoid.pointAt(c.s);
        EXPECT_NEAR(p[0], c.x, 1e-9);
        EXPECT_NEAR(p[1], c.y, 1e-9);
        // Samples end where the spiral ends, and no chord turns by more than asked.
        const auto samples = clothoid.sample(kPi / 180);
        EXPECT_NEAR(samples.back()[0], clothoid.pointAt(c.length)[0], 1e-9);
        // A turn needs two neighbouring chords, so three samples, and the loop starts at the
        // third.
        for (size_t i = 2; i < samples.size(); ++i) {
            const double a =
                std::atan2(samples[i - 1][1] - samples[i - 2][1], samples[i - 1][0] - samples[i - 2][0]);
            const double b = std::atan2(samples[i][1] - samples[i - 1][1], samples[i][0] - samples[i - 1][0]);
            // The plain difference of two atan2 results is enough because no case crosses the jump
            // at half a turn: curvatures are not negative, and the largest heading, 300 * 0.02 / 2
            // = 3 radians, stays below pi. A case that turns further would need the difference
            // wrapped.
            EXPECT_LE(std::abs(b - a), kPi / 180 + 1e-12);
        }
    }
}

TEST_F(LandXMLConvertersTest, CentreLinesFollowTheirLinesSpiralsAndCurves)
{
    load(ymrtest::landXmlSample());
    const auto& main = centreLine(L"CL-Main");
    EXPECT_FALSE(line->is3d());
    EXPECT_EQ(main.front().x, 1000000.0);
    EXPECT_EQ(main.front().y, 200000.0);
    EXPECT_NEAR(main.back().x, 1000497.743, 1e-9);
    EXPECT_NEAR(main.back().y, 200023.165, 1e-9);
    // The spiral's midpoint, from the Fresnel integrals; the file rounds the spiral's end to
    // a thousandth of a foot, which the fit spreads over the spiral.
    bool midpoint = false;
    // One vertex has to lie at the midpoint itself; a chord that merely passes near it does not
    // count. The test therefore also fails when the sampling puts no vertex half way along the
    // spiral.
    for (const auto& p : main) {
        midpoint =
            midpoint || (std::abs(p.x - 1000349.99687509) < 5e-4 && std::abs(p.y - 200000.416648066) < 5e-4);
    }
    EXPECT_TRUE(midpoint);
    // The curve: its points on the circle, its chords within the tolerance of one degree.
    const double cx = 1000349.983, cy = 200500.833, r = 500.0;
    // The largest gap between a chord and its arc is r * (1 - cos(half the angle)). For one degree
    // at a radius of 500 that is about 0.019.
    const double sagitta = r * (1 - std::cos(0.5 * kPi / 180));
    int onCurve = 0;
    for (size_t i = 1; i < main.size(); ++i) {
        // Chords with an end west of 1000399.9 belong to the line or the spiral, which do not lie
        // on this circle. The comparison is strict, so a vertex exactly at that easting still
        // counts as part of the curve.
        if (main[i - 1].x < 1000399.9 || main[i].x < 1000399.9) {
            continue;
        }
        ++onCurve;
        EXPECT_NEAR(std::hypot(main[i].x - cx, main[i].y - cy), r, 0.01);
        // The midpoint of a chord is its closest point to the centre, so the radius less that
        // distance is the chord's sagitta.
        const double mx = 0.5 * (main[i - 1].x + main[i].x), my = 0.5 * (main[i - 1].y + main[i].y);
        EXPECT_LE(r - std::hypot(mx - cx, my - cy), sagitta + 0.01);
    }
    // 0.2 radians are about 11.46 degrees, which one-degree chords cover with 12 and not with 11.
    EXPECT_EQ(onCurve, 12) << "0.2 radians in chords of at most one degree";

    // A curve given by its PI alone, turning right about its centre.
    const auto& ramp = centreLine(L"CL-Ramp");
    EXPECT_EQ(ramp.back().x, 1000300.0);
    EXPECT_EQ(ramp.back().y, 200200.0);
    for (size_t i = 2; i < ramp.size(); ++i) {
        EXPECT_NEAR(std::hypot(ramp[i].x - 1000200.0, ramp[i].y - 200200.0), 100.0, 1e-6);
        // The ramp ends due east of its centre, at 1000300 against 1000200, so a right turn from
        // the north only lowers the northing. A curve bent the other way would climb; the 1e-9
        // leaves room for rounding.
        EXPECT_LT(ramp[i].y, ramp[i - 1].y + 1e-9) << "clockwise from the north of the centre";
    }
    EXPECT_EQ(centreLine(L"CL-Spur").size(), 4u) << "irregular line: start, two points, end";
}

TEST_F(LandXMLConvertersTest, CentreLinesThatCannotBeDrawnSayWhy)
{
    // The alignment names double as the keys by which the table below finds them, so a renamed
    // alignment has to be renamed in both places.
    const auto alignment = [](const std::string& name, const std::string& geometry) {
        return "<Alignment name=\"" + name + "\"><CoordGeom>" + geometry + "</CoordGeom></Alignment>";
    };
    // Loading has to succeed for all five, even with a reference to an undefined point: the
    // refusal is the converter's. The spiral is 150 long and turns only 150 / (2 * 500) = 0.15
    // radians, yet its ends lie 100 apart. The lopsided curve starts 10 from its centre and ends
    // 20 from it.
    load(landXml("<Alignments>" + alignment("zero", "<Line><Start>10 20</Start><End>10 20</End></Line>") +
                 "<Alignment name=\"bare\"/>" +
                 alignment("unknown point", "<Line><Start>0 0</Start><End pntRef=\"nowhere\"/></Line>") +
                 alignment("long spiral", "<Spiral length=\"150\" radiusStart=\"INF\" radiusEnd=\"500\" "
                                          "rot=\"cw\"><Start>0 0</Start><End>0 100</End></Spiral>") +
                 alignment("lopsided curve", "<Curve rot=\"ccw\"><Start>0 0</Start><Center>0 10</Center>"
                                             "<End>0 30</End></Curve>") +
                 "</Alignments>"));
    const struct Case
    {
        const wchar_t* name;
        const char* reason;
    } cases[] = {
        {L"zero", "'zero' has zero length"},
        {L"bare", "'bare' has zero length"},
        {L"unknown point", "refers to the point 'nowhere', which the file does not define"},
        {L"long spiral", "length does not fit"},
        {L"lopsided curve", "not equally far from its centre"},
    };
    // One converter serves the whole table, so a conversion that throws must not disturb the next
    // one.
    const kvo::LandXMLAlignmentConverter converter(1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.name));
        EXPECT_THAT(exceptionOf([&] { converter.convert(parser.getAlignmentMap()->at(c.name).get()); }),
                    HasSubstr(c.reason));
    }
}

TEST_F(LandXMLConvertersTest, SurfacesBecomeTinFilesOfTheirOwnFaces)
{
    load(ymrtest::landXmlSample());
    // The references are passed in because a surface point may carry only the name of a CgPoint;
    // its coordinates are looked up there during conversion.
    const kvo::LandXMLSurfaceConverter converter(parser.getPointRefs());
    // A step of the import's transformation: 10 feet east.
    struct East : kvo::GeoTransform
    {
        bool apply(double& x, double&, double&) const override
        {
            x += 10;
            return true;
        }
    } east;
    const std::wstring path = files.path("ground.qcvl");
    // The transformation is applied to the points before they reach the TIN, so the box and
    // heights checked below are in shifted coordinates: the westernmost point goes from 1000000 to
    // 1000010.
    const auto tin = converter.convert(parser.getSurfaceMap()->at(L"Existing Ground").get(), &east, path);
    ASSERT_TRUE(tin);
    EXPECT_EQ(tin->TriangleCount(), 4);
    const ymr::BBox3d box = tin->GetBBox();
    EXPECT_EQ(box.min[0], 1000010.0);
    EXPECT_EQ(box.max[0], 1000210.0);
    EXPECT_EQ(box.min[2], 50.0);
    EXPECT_EQ(box.max[2], 55.0);
    double z = 0;
    // BM1 stands at easting 1000100 in the file and is met 10 further east, which shows that
    // referenced points are transformed like those written out.
    ASSERT_TRUE(tin->HeightAt(1000110.0, 200100.0, z));
    EXPECT_NEAR(z, 52.0, 1e-9) << "the point given by the CgPoint BM1";

    // Opening the path again checks what was written, not what the converter still holds in
    // memory: the triangles and the hidden flag must both have reached the file.
    const auto reopened = kvo::TinSurface::Open(path, true);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->TriangleCount(), 4);
    int hidden = 0;
    for (int64_t t = 0; t < reopened->TriangleCount(); ++t) {
        hidden += reopened->IsTriangleHidden(t) ? 1 : 0;
    }
    EXPECT_EQ(hidden, 1);
}

TEST_F(LandXMLConvertersTest, ASurfaceIsTheTrianglesOfItsFaces)
{
    // Six points around a seventh, points as "northing easting height"; five faces, one of them
    // clockwise, one hidden, and a notch where the sixth face would be, which a triangulation
    // of the points alone would fill.
    load(landXml(R"(<Surfaces><Surface name="notched"><Definition surfType="TIN"><Pnts>
        <P id="7">20 10 16</P><P id="1">0 0 10</P><P id="2">0 10 11</P><P id="3">0 20 12</P>
        <P id="4">10 0 13</P><P id="5">5 10 14</P><P id="6">10 20 15</P></Pnts>
        <Faces><F>1 2 5</F><F>5 3 2</F><F>3 6 5</F><F i="1">7 4 5</F><F>4 1 5</F></Faces>
        </Definition></Surface></Surfaces>)"));
    using Corner = std::array<double, 3>;
    // The expected corners are in the order easting, northing, height, the reverse of the file's
    // first two numbers: point 2, written as 0 10 11, is {10, 0, 11} here.
    const std::map<int, Corner> at{{1, {0, 0, 10}},  {2, {10, 0, 11}},  {3, {20, 0, 12}}, {4, {0, 10, 13}},
                                   {5, {10, 5, 14}}, {6, {20, 10, 15}}, {7, {10, 20, 16}}};
    std::set<std::array<Corner, 3>> faces;
    for (const auto& f : {std::array<int, 3>{1, 2, 5}, {5, 3, 2}, {3, 6, 5}, {7, 4, 5}, {4, 1, 5}}) {
        std::array<Corner, 3> t{at.at(f[0]), at.at(f[1]), at.at(f[2])};
        // Sorting the corners, and keeping the triangles in a set, makes the comparison blind to
        // winding, first corner and triangle order, which the TIN may change.
        std::sort(t.begin(), t.end());
        faces.insert(t);
    }

    const kvo::LandXMLSurfaceConverter converter(parser.getPointRefs());
    const auto tin =
        converter.convert(parser.getSurfaceMap()->at(L"notched").get(), nullptr, files.path("n.qcvl"));
    ASSERT_TRUE(tin);
    // The set would swallow a triangle stored twice, so the count is checked on its own.
    EXPECT_EQ(tin->TriangleCount(), 5);
    EXPECT_EQ(tin->PointCount(), 7);
    EXPECT_EQ(tin->GetBBox().max[2], 16.0);
    std::set<std::array<Corner, 3>> triangles;
    int hidden = 0;
    for (int64_t i = 0; i < tin->TriangleCount(); ++i) {
        kvo::TinSurface::Point3 a, b, c;
        ASSERT_TRUE(tin->GetTriangle(i, a, b, c));
        std::array<Corner, 3> t{Corner{a[0], a[1], a[2]}, Corner{b[0], b[1], b[2]}, Corner{c[0], c[1], c[2]}};
        std::sort(t.begin(), t.end());
        triangles.insert(t);
        hidden += tin->IsTriangleHidden(i) ? 1 : 0;
    }
    EXPECT_EQ(triangles, faces);
    EXPECT_EQ(hidden, 1);
    double z = 0;
    // The spot (15, 12) lies inside the triangle of points 5, 6 and 7, the one no face names, and
    // well within the outline of the seven points.
    EXPECT_FALSE(tin->HeightAt(15, 12, z)) << "the notch is no part of the surface";
}

TEST_F(LandXMLConvertersTest, SurfacesThatAreNoTinSayWhy)
{
    // The definition text begins inside the opening tag: it supplies the attributes, the closing
    // bracket and then the content.
    const auto surface = [](const std::string& name, const std::string& definition) {
        return "<Surface name=\"" + name + "\"><Definition " + definition + "</Definition></Surface>";
    };
    // Pnts is left open here so that the last surface can add a fourth point before closing it;
    // the others close it at once.
    const std::string points = "<Pnts><P id=\"1\">0 0 1</P><P id=\"2\">0 10 1</P><P id=\"3\">10 10 2</P>";
    load(landXml("<Surfaces>" +
                 surface("holed", "surfType=\"TIN\">" + points + "</Pnts><Faces><F>1 2 3</F>" +
                                      "<F>1 3 9</F></Faces>") +
                 surface("grid", "surfType=\"grid\">" + points + "</Pnts>") +
                 surface("empty", "surfType=\"TIN\">" + points + "</Pnts>") +
                 surface("ref", "surfType=\"TIN\">" + points +
                                    "<P id=\"4\" pntRef=\"gone\"/></Pnts><Faces><F>1 2 4</F></Faces>") +
                 "</Surfaces>"));
    const struct Case
    {
        const wchar_t* name;
        const char* reason;
    } cases[] = {
        {L"holed", "Face 2 of the surface 'holed' names the point 9, which the surface does not define"},
        {L"grid", "grid surface"},
        {L"empty", "has no faces"},
        {L"ref", "refers to the point 'gone'"},
    };
    const kvo::LandXMLSurfaceConverter converter(parser.getPointRefs());
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.name));
        // All cases share one path, which is only named here and not created, so a file found
        // below must come from a conversion.
        const std::wstring path = files.path("s.qcvl");
        EXPECT_THAT(
            exceptionOf([&] { converter.convert(parser.getSurfaceMap()->at(c.name).get(), nullptr, path); }),
            HasSubstr(c.reason));
        EXPECT_FALSE(QFile::exists(QString::fromStdWString(path))) << "no file is left behind";
    }
}

TEST(LandXMLPipeConverter, PipesRunBetweenTheWallsOfTheirStructures)
{
    using P3 = kvo::LandXMLPipeConverter::Point3;
    // Straight: 100 long, 2 and 3 inside the structures, falling from 10 to 9.
    auto straight = kvo::LandXMLPipeConverter::Convert(P3{{0, 0, 10}}, P3{{100, 0, 9}}, nullptr, 2.0, 3.0);
    ASSERT_TRUE(straight->is3d());
    const auto& s = straight->parts().front();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].x, 2.0, 1e-12);
    EXPECT_NEAR(s[0].z, 9.98, 1e-12);
    EXPECT_NEAR(s[1].x, 97.0, 1e-12);
    EXPECT_NEAR(s[1].z, 9.03, 1e-12);
    // Walls that leave nothing between them are not cut off.
    const auto short_ = kvo::LandXMLPipeConverter::Convert(P3{{0, 0, 0}}, P3{{4, 0, 0}}, nullptr, 2.5, 2.5);
    EXPECT_EQ(short_->parts().front().front().x, 0.0);
    EXPECT_EQ(short_->parts().front().back().x, 4.0);
    // Curved: a quarter circle of radius 50 about its centre, the shorter way round.
    LX::Center centre;
    centre.x = 0, centre.y = 0;
    const auto curved = kvo::LandXMLPipeConverter::Convert(P3{{50, 0, 5}}, P3{{0, 50, 4}}, &centre, 0, 0);
    const auto& arc = curved->parts().front();
    // A quarter circle in steps of two degrees has 45 chords, hence 46 points.
    EXPECT_GE(arc.size(), 46u) << "chords of at most two degrees";
    for (const auto& p : arc) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 50.0, 1e-9);
        // The shorter way from (50, 0) to (0, 50) stays in the first quadrant; the other way round
        // would pass through negative coordinates.
        EXPECT_GE(p.x, -1e-9);
        EXPECT_GE(p.y, -1e-9);
    }
    EXPECT_NEAR(arc.back().z, 4.0, 1e-12);
    // The ends differ in height but not in plan, and that is refused too: a vertical pipe has no
    // direction to run in.
    EXPECT_THAT(exceptionOf([] {
                    kvo::LandXMLPipeConverter::Convert(P3{{1, 1, 0}}, P3{{1, 1, 5}}, nullptr, 0, 0);
                }),
                HasSubstr("starts and ends at one point"));
}
