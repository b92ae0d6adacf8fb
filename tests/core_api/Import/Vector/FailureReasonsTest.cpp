// Every import that fails says why: a table of broken sources and configurations, each with
// the reason the caller is given, and a model left as it was.

#include "VectorFixture.h"

#include "FdoBridge/ConnectionString.h"

#include <functional>

using namespace ymrtest;
using kvo::api::FdoDataImportConfig;

namespace {

// Three houses in UTM 32N (the fixture model's system); "b" and "c" share a label.
ogrtest::Layer houses()
{
    // The houses are squares of 10 by 10 set 20 apart, so they do not touch: the second runs from
    // x = 500020 to 500030.
    ogrtest::Layer l{"houses", 32632, wkbPolygon, {{"code", OFTString}, {"label", OFTString}}};
    const char* codes[] = {"a", "b", "c"};
    const char* labels[] = {"one", "two", "two"};
    for (int i = 0; i < 3; ++i) {
        const std::string x = std::to_string(500000 + 20 * i);
        const std::string x1 = std::to_string(500010 + 20 * i);
        // The ring ends on its starting point, as a WKT polygon ring must.
        l.features.push_back({"POLYGON ((" + x + " 5000000, " + x1 + " 5000000, " + x1 + " 5000010, " + x +
                                  " 5000010, " + x + " 5000000))",
                              {codes[i], labels[i]}});
    }
    return l;
}

} // namespace

// Each case starts from a configuration set up the same way and changes one thing through breakIt.
// The import must then fail, its error must hold all the listed texts, and the model must contain
// no building.
TEST_F(VectorFixture, EveryFailedImportSaysWhy)
{
    const std::string gpkg = path("houses.gpkg");
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {houses()}));
    // Latitude 95: no point on earth, so it has no place in the model's UTM zone.
    writeFile(root + L"beyond.geojson",
              R"({"type": "FeatureCollection", "features": [
                {"type": "Feature", "properties": {"code": "ok"}, "geometry": {"type": "Point", "coordinates": [9, 48]}},
                {"type": "Feature", "properties": {"code": "pole"}, "geometry": {"type": "Point", "coordinates": [9, 95]}}]})");

    struct Case
    {
        const char* name;
        const char* file;
        // A std::function, since one of the cases captures the fixture to reach its root folder
        // and a plain function pointer could not hold that.
        std::function<void(FdoDataImportConfig&)> breakIt;
        std::vector<std::wstring> reason; // texts the reason holds
    };
    // Two cases fail only after an earlier feature was in order. With label mapped to GUID the
    // values are one, two, two, so the third house, 'c', breaks the unique constraint. In
    // beyond.geojson the point at latitude 48 is good and the one at 95 is not; the message calls
    // it Feature 1 because it counts from zero.
    const Case cases[] = {
        {"a mapping reads a column the source lacks",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.propertyMappings[L"RoofHeight"].setAttribute(L"height_m"); },
         {L"The mapping of 'RoofHeight' does not parse", L"height_m"}},
        {"a mapping writes a column the model lacks",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.propertyMappings[L"Storeys"].setAttribute(L"code"); },
         {L"The target class has no column 'Storeys'"}},
        {"the model refuses a value",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.propertyMappings[L"GUID"].setAttribute(L"label"); },
         {L"UNIQUE constraint failed: Buildings.GUID", L"Could not write the imported object 'c'"}},
        {"the file is gone",
         "houses.gpkg",
         [this](FdoDataImportConfig& c) {
             // The path is swapped after connect has opened the real file, so the missing file is
             // met by the import itself and not while connecting.
             c.connectionString = fdo::MakeConnectionString(c.sourceFdoProviderName, root + L"gone.gpkg");
         },
         {L"Cannot open vector source", L"gone.gpkg", L"does not exist", L"Failed to access source data"}},
        {"the layer is gone",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.sourceFdoFeatureClassName = L"Default:sheds"; },
         {L"The source has no feature class 'Default:sheds'"}},
        {"the filter does not parse",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.sourceFdoFilterExpression = L"code = "; },
         {L"The source filter does not parse"}},
        {"an unknown coordinate system",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.sourceCoordSys = L"EPSG:999999"; },
         {L"The source coordinate system is unknown: EPSG:999999"}},
        {"a coordinate system of another planet",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.sourceCoordSys = L"IAU_2015:49900"; },
         {L"There is no transformation from the coordinate system IAU_2015:49900 into the model's "
          L"coordinate system UTM84-32N"}},
        {"a point beyond the pole",
         "beyond.geojson",
         [](FdoDataImportConfig&) {},
         {L"Feature 1 of Default:beyond: its geometry does not transform",
          L"its point (9, 95) is read as longitude first, then latitude, in LL84",
          L"\"urn:ogc:def:crs:EPSG::4326\""}},
        {"a class the model does not have",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.targetClassName = L"Castles"; },
         {L"The target class 'Castles' is not a class of the model"}},
        {"no target class",
         "houses.gpkg",
         [](FdoDataImportConfig& c) { c.targetClassName.clear(); },
         {L"The configuration names no target class of the model; the classes that can take", L"Buildings",
          L"Coverages"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Connecting anew gives every case its own configuration, so what an earlier breakIt
        // changed is not carried over. The model, in contrast, is shared by all cases.
        auto configs = connect(L"OGR: ", path(c.file));
        // Must stop the test on failure, since configs[0] on an empty list would be undefined
        // behaviour.
        ASSERT_EQ(configs.size(), 1u);
        auto config = configs[0];
        // The defaults are set before breakIt runs, because some cases replace or clear the target
        // class; in the other order the damage would be overwritten.
        config->targetClassName = L"Buildings";
        config->propertyMappings[L"ExternalID"].setAttribute(L"code");
        c.breakIt(*config);
        EXPECT_FALSE(run(*config).ok);
        for (const auto& text : c.reason) {
            // All texts are looked for separately, so their order and the words between them are
            // free. The wanted and the actual message are both printed on a mismatch.
            EXPECT_NE(config->importError().find(text), std::wstring::npos)
                << "wanted: " << kvo::W2U(text) << "\ngot: " << kvo::W2U(config->importError());
        }
        // Checked after every case, so rows left behind are reported under the case that left
        // them. For the duplicate GUID this means that houses 'a' and 'b', which had no conflict
        // of their own, must not stay in the model either.
        EXPECT_TRUE(rows(L"Buildings", L"ExternalID").empty());
    }
}

// A layer of mixed geometry (a GeoPackage layer of any type) into an area class: everything is
// imported, and the points and lines, which the class does not draw, are counted by kind in the
// import's notes.
TEST_F(VectorFixture, PointsAndLinesOfAMixedLayerInAnAreaClassAreNamed)
{
    // wkbUnknown is OGR's type for a layer that may hold any geometry, which lets polygons, points
    // and a line share it.
    ogrtest::Layer mixed{"plan", 32632, wkbUnknown, {{"code", OFTString}}};
    mixed.features = {
        {"POLYGON ((500000 5000000, 500010 5000000, 500010 5000010, 500000 5000010, 500000 5000000))",
         {"lawn"}},
        {"POINT (500020 5000000)", {"lamp1"}},
        {"POINT (500030 5000000)", {"lamp2"}},
        {"LINESTRING (500000 5000020, 500040 5000020)", {"kerb"}},
    };
    const std::string gpkg = path("plan.gpkg");
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {mixed}));
    auto configs = connect(L"OGR: ", gpkg);
    ASSERT_EQ(configs.size(), 1u);
    auto config = configs[0];
    config->targetClassName = L"Coverages";
    config->propertyMappings[L"ExternalID"].setAttribute(L"code");
    // The capture has to be ended by GetCapturedStdout straight after the run. If the ASSERT on
    // n.ok came first and failed, the test would return with stdout still captured.
    testing::internal::CaptureStdout();
    const Counts n = run(*config);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "")
        << "the import's timing is the developer's, not the user's";
    ASSERT_TRUE(n.ok) << kvo::W2U(config->importError());
    // One polygon, two points and one line: features that the class does not draw still count as
    // inserted.
    EXPECT_EQ(n.inserted, 4u);
    // The notes are joined into one text so that the searches below do not depend on how the
    // import splits its remarks into notes.
    std::string notes;
    for (const std::wstring& note : config->importNotes()) {
        notes += kvo::W2U(note) + "\n";
    }
    EXPECT_NE(notes.find("2 point feature(s) of"), std::string::npos) << notes;
    EXPECT_NE(notes.find("1 line feature(s) of"), std::string::npos) << notes;
    EXPECT_NE(notes.find("went into the class Coverages, which draws areas (polygons) only"),
              std::string::npos)
        << notes;
    // Compares the first \"polygon\" in the text with the place of \"polygons) only\". They are
    // equal only if nothing earlier mentions a polygon, such as a count of polygon features. If
    // both were missing the positions would be equal too, but the check before this one already
    // requires the phrase to be there.
    EXPECT_EQ(notes.find("polygon"), notes.find("polygons) only")) << "the area is not named";
}
