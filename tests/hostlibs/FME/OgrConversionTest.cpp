// KML and Shape data into model exchange files through GDAL/OGR.

#include "FmeFixture.h"

#include <fstream>

#include "QMX/DbObject.h"
#include "support/OgrFixtures.h"

namespace {

using fmetest::FmeFixture;

// One KML layer with three geometry kinds must be split over three tables: the point to POINTS,
// the line to ROADS and the polygon to COVERAGES. The Shape half checks typed attributes and a
// record without geometry.
TEST_F(FmeFixture, KmlAndShapeFeaturesGoToTheTableOfTheirGeometry)
{
    // wkbUnknown lets the layer hold mixed geometry kinds, which the split by table needs.
    ogrtest::Layer places{"places", 4326, wkbUnknown, {{"Name", OFTString}, {"Description", OFTString}}};
    places.features = {{"POINT (9.1 48.7)", {"Tower", "old"}},
                       {"LINESTRING (9.1 48.7, 9.2 48.8)", {"Lane", ""}},
                       {"POLYGON ((9 48, 9.1 48, 9.1 48.1, 9 48))", {"Park", ""}}};
    ASSERT_TRUE(ogrtest::write(root + "places.kml", "KML", {places}));
    ogrtest::Layer parcels{
        "parcels", 32632, wkbPolygon, {{"owner", OFTString}, {"area", OFTReal}, {"lots", OFTInteger}}};
    // The second parcel has an empty geometry text but full attributes, so it is the missing
    // geometry that decides whether it is converted.
    parcels.features = {
        {"POLYGON ((500000 5400000, 500010 5400000, 500010 5400010, 500000 5400000))", {"Ann", "50.5", "3"}},
        {"", {"Nobody", "1", "1"}}};
    ASSERT_TRUE(ogrtest::write(root + "parcels.shp", "ESRI Shapefile", {parcels}));

    // The source parameter keeps the name SourceDataset_CITYGML in the KML and Shape workspaces
    // too.
    fmetest::Outcome r = run("KML_To_QMX.fmw", {{"SourceDataset_CITYGML", root + "places.kml"},
                                                {"DestDataset_QMX", root + "places.qmx"}});
    ASSERT_EQ(r.result, 0) << r.error;
    auto kml = open(root + "places.qmx");
    ASSERT_TRUE(kml);
    EXPECT_EQ(count(*kml, L"POINTS"), 1);
    EXPECT_EQ(count(*kml, L"ROADS"), 1);
    EXPECT_EQ(count(*kml, L"COVERAGES"), 1);
    qmx::DbObject points(kml.get(), L"POINTS");
    // Query runs the selection and Next moves to the first row; the getters below read from that
    // row.
    ASSERT_TRUE(points.Query() && points.Next());
    EXPECT_EQ(points.GetText(L"NAME"), L"Tower");
    EXPECT_EQ(points.GetText(L"DESCRIPTION"), L"old");
    // KML coordinates are longitude and latitude in WGS 84, so the table has to carry that system.
    EXPECT_EQ(kml->Schema()[L"POINTS"]->Geom()->GetCoordSys().Code(), L"EPSG:4326");

    r = run("Shape_To_QMX.fmw",
            {{"SourceDataset_CITYGML", root + "parcels.shp"}, {"DestDataset_QMX", root + "parcels.qmx"}});
    ASSERT_EQ(r.result, 0) << r.error;
    auto shp = open(root + "parcels.qmx");
    ASSERT_TRUE(shp);
    EXPECT_EQ(count(*shp, L"COVERAGES"), 1) << "the parcel without geometry is left out";
    qmx::DbObject coverages(shp.get(), L"COVERAGES");
    ASSERT_TRUE(coverages.Query() && coverages.Next());
    EXPECT_EQ(coverages.GetText(L"owner"), L"Ann");
    // The fixture takes attribute values as text. Reading 50.5 as a real and 3 as an integer shows
    // that the column types came through the Shapefile.
    EXPECT_EQ(coverages.Get(L"area").AsReal(), 50.5);
    EXPECT_EQ(coverages.Get(L"lots").AsInt(), 3);
    // OGR numbers Shapefile records from 0, and the parcel that is kept is the first record.
    EXPECT_EQ(coverages.GetText(L"EXTERNAL_ID"), L"0");
}

TEST_F(FmeFixture, RemoteAndForeignSourcesAreRefused)
{
    // The extension promises KML but the content is HTML, so a check of the name alone would let
    // it through. The same file also serves as the false Shapefile.
    std::ofstream(root + "not.kml") << "<html>no kml</html>";
    struct Case
    {
        const char* name;
        std::string workspace, source;
        // The reasons differ on purpose: a path with GDAL's network prefix is answered like a
        // missing file, while a file that exists is refused for its content.
        const char* reason;
    } cases[] = {
        {"a remote KML", "KML_To_QMX.fmw", "/vsicurl/http://127.0.0.1:9/x.kml", "does not exist"},
        {"no KML", "KML_To_QMX.fmw", root + "not.kml", "cannot be read as KML"},
        {"no Shapefile", "Shape_To_QMX.fmw", root + "not.kml", "cannot be read as Shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fmetest::Outcome r =
            run(c.workspace, {{"SourceDataset_CITYGML", c.source}, {"DestDataset_QMX", root + "x.qmx"}});
        EXPECT_NE(r.result, 0);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // A refused source must not leave an empty or partial destination behind.
        EXPECT_FALSE(kvo::File::Exists(kvo::U2W(root + "x.qmx")));
    }
}

} // namespace
