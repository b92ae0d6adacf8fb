// Provider -> configurations -> import -> rows, on files written with GDAL in the test.

#include "VectorFixture.h"

#include "core_api/Import/DataProviderRegistry.h"
#include "core_api/Import/Vector/BaseFdoDataImporter.h"

#include "YMR_Core/Log.h"

#include "YMR_Data/CityObject.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace ymrtest;
using kvo::api::FdoDataImportConfig;

namespace {

// Houses in UTM 32N: code (external id), height in feet, a label.
ogrtest::Layer houses(const std::vector<std::pair<std::string, double>>& codes, bool withNullGeometry = false)
{
    ogrtest::Layer l{
        "houses", 32632, wkbPolygon, {{"code", OFTString}, {"height_ft", OFTReal}, {"label", OFTString}}};
    double x = 500000;
    for (const auto& [code, height] : codes) {
        // Clockwise rings: the import turns them counter-clockwise.
        const std::string ring = std::to_string(x) + " 5000000, " + std::to_string(x) + " 5000010, " +
                                 std::to_string(x + 10) + " 5000010, " + std::to_string(x + 10) +
                                 " 5000000, " + std::to_string(x) + " 5000000";
        l.features.push_back({"POLYGON ((" + ring + "))", {code, std::to_string(height), "house " + code}});
        x += 20;
    }
    if (withNullGeometry) {
        l.features.push_back({"", {"nogeom", "1", "no geometry"}});
    }
    return l;
}

// Houses h0 ... h<n - 1>, 10 ft high.
ogrtest::Layer manyHouses(int n)
{
    std::vector<std::pair<std::string, double>> codes;
    for (int i = 0; i < n; ++i) {
        codes.emplace_back("h" + std::to_string(i), 10);
    }
    return houses(codes);
}

double signedArea(const kvo::GeometryBuffer& g)
{
    const auto& r = g.parts().at(0);
    double a = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i) {
        a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    }
    return a / 2;
}

} // namespace

TEST_F(VectorFixture, SqliteFilesOfOtherWritersGoToTheOgrReader)
{
    // GDAL's own SQLite layout, SpatiaLite's, and one under another SQLite extension.
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {{"gdal.sqlite", {}}, {"spatialite.sqlite", {"SPATIALITE=YES"}}, {"gdal.db", {}}};
    const auto& registry = kvo::api::DataProviderRegistry::Instance();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string file = path(k.name);
        ASSERT_TRUE(ogrtest::write(file, "SQLite", {houses({{"a", 10}, {"b", 20}, {"c", 30}})}, k.options));
        std::wstring why;
        const auto chosen = registry.ForFile(kvo::U2W(file), L"", why);
        ASSERT_TRUE(chosen) << kvo::W2U(why);
        EXPECT_EQ(std::wstring(chosen->getName()), L"OGR: ");
        EXPECT_EQ(registry.ForFile(kvo::U2W(file), L"OGR", why), chosen) << "named, it is taken too";

        // What GDAL itself counts in the file is what the import brings.
        GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        ASSERT_TRUE(ds);
        const GIntBig expected = OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds, 0), TRUE);
        GDALClose(ds);
        MessageList messages;
        auto configs = connect(L"OGR: ", file, &messages);
        ASSERT_EQ(configs.size(), 1u);
        configs[0]->targetClassName = L"Buildings";
        const Counts n = run(*configs[0]);
        ASSERT_TRUE(n.ok) << kvo::W2U(configs[0]->importError());
        EXPECT_EQ(n.inserted, static_cast<uint64_t>(expected));
        for (const std::wstring& m : messages.messages) {
            EXPECT_EQ(m.find(L"no geometry"), std::wstring::npos) << kvo::W2U(m);
            EXPECT_EQ(m.find(L"no coordinate system"), std::wstring::npos) << kvo::W2U(m);
        }
    }
    // A store of the model's own kind stays with the SQLite provider.
    std::wstring why;
    const auto own = registry.ForFile(modelPath(), L"", why);
    ASSERT_TRUE(own) << kvo::W2U(why);
    EXPECT_EQ(std::wstring(own->getName()), L"OSGeo.SQLite");
}

TEST_F(VectorFixture, ShapefileImportsWithIdsUnitsAndReimportCounts)
{
    const std::string shp = path("houses.shp");
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {houses({{"a", 10}, {"b", 20}, {"c", 30}}, true)}));

    auto configs = connect(L"OSGeo.SHP", shp);
    ASSERT_EQ(configs.size(), 1u);
    auto c = configs[0];
    EXPECT_EQ(c->name, L"houses");
    EXPECT_EQ(c->sourceFdoFeatureClassName, L"Default:houses");
    EXPECT_EQ(c->sourceFdoProviderName, L"OSGeo.SHP");
    EXPECT_EQ(c->sourceCoordSys, L"UTM84-32N");
    ASSERT_EQ(c->propertyMappings.size(), 1u); // the identity column as external id
    EXPECT_EQ(c->propertyMappings.begin()->first, L"ExternalID");

    // Identity as external id, then the "code" attribute; heights in feet into metres.
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"RoofHeight"] = FdoDataImportConfig::SrcExpr(L"height_ft", kvo::Unit::Foot);
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    ASSERT_TRUE(c->isComplete());
    Counts n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 3u); // the row without geometry is reported and skipped
    EXPECT_TRUE(log.contains(kvo::log::Info, "No source geometry found: #4 / 4"));
    const auto heights = rows(L"Buildings", L"RoofHeight");
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_NEAR(std::stod(kvo::W2U(heights.at(L"b"))), 20 * 0.3048, 1e-9);

    kvo::CityObject o(model->Db(), L"Buildings");
    const fdo::Expression byA = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"a"));
    ASSERT_TRUE(o.querySequential(&byA) && o.readNext());
    EXPECT_GT(signedArea(*o.getGeometry()), 0.0);
    EXPECT_EQ(o.getDataSourceID(), c->guid());
    o.endQuery();

    // Edit the source: a changed, b removed, d new.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        std::remove(path(std::string("houses") + ext).c_str());
    }
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {houses({{"a", 15}, {"c", 30}, {"d", 40}})}));
    n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 1u);
    EXPECT_EQ(n.updated, 2u);
    EXPECT_EQ(n.removed, 1u);
    const auto after = rows(L"Buildings", L"RoofHeight");
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(after.count(L"b"), 0u);
    EXPECT_NEAR(std::stod(kvo::W2U(after.at(L"a"))), 15 * 0.3048, 1e-9);
}

TEST_F(VectorFixture, FilteredGeoPackageImportAndIdentityAsExternalId)
{
    const std::string gpkg = path("houses.gpkg");
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {houses({{"a", 10}, {"b", 25}, {"c", 30}})}));
    auto configs = connect(L"OGR: ", gpkg);
    ASSERT_EQ(configs.size(), 1u);
    auto c = configs[0];
    c->targetClassName = L"Buildings";
    c->sourceFdoFilterExpression = L"height_ft > 20 AND label <> 'house c'";
    Counts n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 1u);
    // The source's identity (fid 2) is the external id.
    EXPECT_EQ(rows(L"Buildings", L"ExternalID").count(L"2"), 1u);

    // A filter that does not parse imports nothing (it never widens to every row).
    c->sourceFdoFilterExpression = L"height_ft >";
    n = run(*c);
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(rows(L"Buildings", L"ExternalID").size(), 1u);
}

TEST_F(VectorFixture, ClosedLinesAndHeightModes)
{
    const std::string gpkg = path("walls.gpkg");
    ogrtest::Layer l{"walls", 32632, wkbLineString25D, {{"code", OFTString}, {"elev", OFTReal}}};
    l.features.push_back(
        {"LINESTRING Z (500000 5000000 5, 500010 5000000 6, 500010 5000010 7, 500000 5000000 5)",
         {"closed", "100"}});
    l.features.push_back({"LINESTRING Z (500020 5000000 5, 500030 5000000 6)", {"open", "200"}});
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {l}));
    auto c = connect(L"OGR: ", gpkg).at(0);
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    c->closedLinesToPolygons = true;

    struct Mode
    {
        int zHandling;
        std::wstring zExpression;
        bool is3d;
        double firstZ;
    };
    for (const Mode& m :
         {Mode{0, L"", true, 5.0}, Mode{1, L"", false, 0.0}, Mode{2, L"elev * 2", true, 200.0}}) {
        SCOPED_TRACE(m.zHandling);
        c->zHandling = m.zHandling;
        c->sourceGeometryZFdoExpression = m.zExpression;
        ASSERT_TRUE(run(*c).ok);
        kvo::CityObject o(model->Db(), L"Buildings");
        const fdo::Expression closed = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"closed"));
        ASSERT_TRUE(o.querySequential(&closed) && o.readNext());
        const auto g = o.getGeometry();
        o.endQuery();
        EXPECT_EQ(g->type(), kvo::GeometryBuffer::Type::Polygon);
        EXPECT_EQ(g->is3d(), m.is3d);
        EXPECT_DOUBLE_EQ(g->parts()[0][0].z, m.firstZ);
        const fdo::Expression open = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"open"));
        ASSERT_TRUE(o.querySequential(&open) && o.readNext());
        EXPECT_EQ(o.getGeometry()->type(), kvo::GeometryBuffer::Type::LineString);
        o.endQuery();
    }

    // A multi line with one open line stays a multi line.
    kvo::GeometryBuffer multi;
    multi.setType(kvo::GeometryBuffer::Type::MultiLineString, false);
    multi.addPart({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, 0);
    multi.addPart({{5, 5, 0}, {6, 5, 0}}, 1);
    kvo::api::BaseFdoDataImporter::ClosedLinesToPolygons(multi);
    EXPECT_EQ(multi.type(), kvo::GeometryBuffer::Type::MultiLineString);
}

TEST_F(VectorFixture, MappingScriptsRunSandboxedWithATimeLimit)
{
    ensureApplication();
    const std::string json = path("houses.geojson");
    ASSERT_TRUE(ogrtest::write(json, "GeoJSON", {houses({{"a", 10}, {"b", 20}})}));
    auto c = connect(L"OGR: ", json).at(0);
    c->targetClassName = L"Buildings";
    // Only the two rows are reachable; a value set for one row does not remain for the next.
    c->propertyMappingJavaScript =
        L"target.ExternalID = source.code;\n"
        L"if (source.code == 'a') target.RoofHeight = source.height_ft * 2;\n"
        L"target.RoofType = (typeof print) + (typeof gc) == 'undefinedundefined' ? 1 : 0;\n"
        L"try { source.code = 'x'; } catch (e) {}\n"
        L"target.ModelUri = source.code;";
    ASSERT_TRUE(run(*c).ok);
    EXPECT_EQ(rows(L"Buildings", L"RoofHeight"),
              (std::map<std::wstring, std::wstring>{{L"a", L"20"}, {L"b", L""}}));
    EXPECT_EQ(rows(L"Buildings", L"RoofType"),
              (std::map<std::wstring, std::wstring>{{L"a", L"1"}, {L"b", L"1"}}));
    EXPECT_EQ(rows(L"Buildings", L"ModelUri"),
              (std::map<std::wstring, std::wstring>{{L"a", L"a"}, {L"b", L"b"}}));

    // A script that never ends, or does not parse, fails the import: the model stays as it was.
    for (const wchar_t* script : {L"while (true) {}", L"for (;;) { var x = 1; }", L"target.ExternalID = ("}) {
        SCOPED_TRACE(kvo::W2U(script));
        c->propertyMappingJavaScript = script;
        EXPECT_FALSE(run(*c).ok);
        EXPECT_EQ(rows(L"Buildings", L"ModelUri").size(), 2u);
    }
    // A script that throws, or sets what the target cannot take, refuses its rows.
    for (const wchar_t* script : {L"function f() { return f(); } f();", L"target.NoSuchColumn = 1;",
                                  L"target.Geometry = 'POINT (1 2)';"}) {
        SCOPED_TRACE(kvo::W2U(script));
        c->propertyMappingJavaScript = script;
        const Counts n = run(*c);
        EXPECT_TRUE(n.ok);
        EXPECT_EQ(n.inserted + n.updated, 0u);
        c->propertyMappingJavaScript = L"target.ExternalID = source.code;";
        ASSERT_TRUE(run(*c).ok);
    }
    EXPECT_TRUE(log.contains(kvo::log::Error, "The mapping script ran out of time"));
}

// A mapped text goes into a number column as a number when it reads as one; one that does not
// refuses its row, which the import's messages name, where SQLite would store the text.
TEST_F(VectorFixture, MappedValuesThatDoNotFitTheirColumnRefuseTheirRow)
{
    const std::string json = path("heights.geojson");
    ogrtest::Layer l = houses({{"a", 10}, {"b", 20}, {"c", 30}});
    l.features[0].values[2] = "12.5";
    l.features[1].values[2] = "abc";
    ASSERT_TRUE(ogrtest::write(json, "GeoJSON", {l}));
    auto c = connect(L"OGR: ", json).at(0);
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    c->propertyMappings[L"RoofHeight"] = FdoDataImportConfig::SrcExpr(L"label");
    const Counts n = run(*c);
    ASSERT_TRUE(n.ok) << kvo::W2U(c->importError());
    EXPECT_EQ(n.inserted, 1u);
    EXPECT_EQ(rows(L"Buildings", L"RoofHeight"), (std::map<std::wstring, std::wstring>{{L"a", L"12.5"}}));
    // Stored as a number, not as the text "12.5".
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kvo::W2U(modelPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(RoofHeight) FROM Buildings", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "real");
    sqlite3_finalize(st);
    sqlite3_close(db);

    std::wstring notes;
    for (const std::wstring& note : c->importNotes()) {
        notes += note + L"\n";
    }
    EXPECT_NE(notes.find(L"was skipped: its mapping refused it (The value \"abc\" does not fit the column "
                         L"'RoofHeight', which holds numbers.)"),
              std::wstring::npos)
        << kvo::W2U(notes);
    EXPECT_NE(notes.find(L"The value \"house c\" does not fit"), std::wstring::npos) << kvo::W2U(notes);
}

TEST_F(VectorFixture, BadSourcesGiveMessagesAndLeaveTheModelAsItWas)
{
    // A good import first, to see that failures leave it alone.
    const std::string shp = path("houses.shp");
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {houses({{"a", 10}, {"b", 20}})}));
    auto c = connect(L"OSGeo.SHP", shp).at(0);
    c->targetClassName = L"Buildings";
    ASSERT_TRUE(run(*c).ok);
    const auto before = rows(L"Buildings", L"DataSourceID");
    ASSERT_EQ(before.size(), 2u);

    // Truncated shape file: the provider reports it, the import fails and changes nothing.
    {
        std::ifstream in(shp, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        std::ofstream(shp, std::ios::binary | std::ios::trunc) << bytes.substr(0, 60);
    }
    MessageList messages;
    EXPECT_TRUE(connect(L"OSGeo.SHP", shp, &messages).empty());
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_FALSE(run(*c).ok);
    EXPECT_EQ(rows(L"Buildings", L"DataSourceID"), before);

    // Missing .dbf; a file that is no shape file at all.
    ASSERT_TRUE(ogrtest::write(path("other.shp"), "ESRI Shapefile", {houses({{"x", 1}})}));
    std::remove(path("other.dbf").c_str());
    messages.messages.clear();
    const auto noDbf = connect(L"OSGeo.SHP", path("other.shp"), &messages);
    EXPECT_TRUE(noDbf.empty() || noDbf[0]->srcTable()->ColumnCount() > 0); // GDAL may read geometry only
    writeFile(root + L"garbage.shp", "this is not a shape file");
    messages.messages.clear();
    EXPECT_TRUE(connect(L"OSGeo.SHP", path("garbage.shp"), &messages).empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find(L"could not be opened"), std::wstring::npos);

    // No feature classes with geometry: a message, no configuration, one WARN per class.
    writeFile(root + L"table.csv", "a,b\n1,2\n");
    messages.messages.clear();
    EXPECT_TRUE(connect(L"OGR: ", path("table.csv"), &messages).empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(log.contains(kvo::log::Warn, "No geometry found for feature class table"));

    // Mixed geometry types and null geometries in one GeoJSON: every row with a geometry
    // arrives with its own type, the null ones are reported.
    writeFile(root + L"mixed.geojson",
              R"({"type": "FeatureCollection", "features": [
                {"type": "Feature", "properties": {"code": "p"}, "geometry": {"type": "Point", "coordinates": [500000, 5000000]}},
                {"type": "Feature", "properties": {"code": "n"}, "geometry": null},
                {"type": "Feature", "properties": {"code": "l"}, "geometry": {"type": "LineString", "coordinates": [[500000, 5000000], [500010, 5000000]]}}]})");
    auto mixed = connect(L"OGR: ", path("mixed.geojson"));
    ASSERT_EQ(mixed.size(), 1u);
    mixed[0]->targetClassName = L"Points";
    mixed[0]->sourceCoordSys = L"UTM84-32N"; // GeoJSON states WGS 84; these numbers are UTM
    mixed[0]->propertyMappings[L"ExternalID"].setAttribute(L"code");
    const Counts n = run(*mixed[0]);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 2u);
    EXPECT_TRUE(log.contains(kvo::log::Info, "No source geometry found: #2 / 3"));
}

TEST_F(VectorFixture, NoMapperFailsTheImportWithoutChanges)
{
    const std::string json = path("houses.geojson");
    ASSERT_TRUE(ogrtest::write(json, "GeoJSON", {houses({{"a", 10}})}));
    auto c = connect(L"OGR: ", json).at(0);
    c->targetClassName = L"Buildings";
    kvo::api::PropertyMappingRegistry::RegisterMapper(
        [] { return std::shared_ptr<kvo::api::IPropertyMapping>(); });
    EXPECT_FALSE(run(*c).ok);
    kvo::api::PropertyMappingRegistry::RegisterMapper({});
    EXPECT_THROW(run(*c), std::bad_function_call);
    EXPECT_TRUE(rows(L"Buildings", L"ExternalID").empty());
}

// A class of many objects is read on two threads to decide whether a re-import may skip the
// source: an edit of an object in either half must make the run read the source and write the
// object back.
TEST_F(VectorFixture, EditsInEitherHalfOfALargeClassAreSeenByTheSkipCheck)
{
    const int n = 20002;
    const std::string shp = path("many.shp");
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {manyHouses(n)}));
    auto configs = connect(L"OSGeo.SHP", shp);
    ASSERT_EQ(configs.size(), 1u);
    auto c = configs[0];
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    c->propertyMappings[L"Name"] = FdoDataImportConfig::SrcExpr(L"label");
    ASSERT_EQ(run(*c).inserted, static_cast<uint64_t>(n));
    const auto name = [&](const std::wstring& id) {
        kvo::CityObject o(model->Db(), L"Buildings");
        const fdo::Expression f = kvo::CityObject::CreateFilterByExternalID(fdo::Value(id));
        EXPECT_TRUE(o.querySequential(&f) && o.readNext());
        const std::wstring text = o.getText(L"Name");
        o.endQuery();
        return text;
    };
    const auto edit = [&](const std::wstring& id) {
        kvo::CityObject o(model->Db(), L"Buildings");
        o.setText(L"Name", L"edited");
        const fdo::Expression f = kvo::CityObject::CreateFilterByExternalID(fdo::Value(id));
        EXPECT_EQ(o.update(&f), 1);
    };
    for (const std::wstring edited : {L"", L"h19990", L"", L"h3"}) {
        SCOPED_TRACE(edited.empty() ? "unchanged" : kvo::W2U(edited));
        if (!edited.empty()) {
            edit(edited);
        }
        log.clear();
        const Counts counts = run(*c);
        ASSERT_TRUE(counts.ok);
        EXPECT_EQ(log.contains(kvo::log::Info, "unchanged since the last import"), edited.empty());
        EXPECT_EQ(counts.updated, static_cast<uint64_t>(n));
        if (!edited.empty()) {
            EXPECT_EQ(name(edited), L"house " + edited);
        }
    }
}

// A re-import of an unchanged Shapefile does not read its rows again; a change in one row's
// geometry, in one attribute of one row, in the source's coordinate system or in the model's
// objects makes the run read the source, and every run leaves the rows a full run leaves.
TEST_F(VectorFixture, UnchangedReimportsSkipTheSourceAndChangesDoNot)
{
    const std::string shp = path("houses.shp");
    ogrtest::Layer layer = houses({{"a", 10}, {"b", 20}, {"c", 30}});
    const auto write = [&] {
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
            std::remove(path(std::string("houses") + ext).c_str());
        }
        ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {layer}));
    };
    write();
    auto configs = connect(L"OSGeo.SHP", shp);
    ASSERT_EQ(configs.size(), 1u);
    auto c = configs[0];
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    c->propertyMappings[L"Name"] = FdoDataImportConfig::SrcExpr(L"label");
    ASSERT_EQ(run(*c).inserted, 3u);

    const auto minX = [&](const wchar_t* id) {
        kvo::CityObject o(model->Db(), L"Buildings");
        const fdo::Expression f = kvo::CityObject::CreateFilterByExternalID(fdo::Value(id));
        EXPECT_TRUE(o.querySequential(&f) && o.readNext());
        const double x = o.getValue(L"MinX").AsReal();
        o.endQuery();
        return x;
    };
    const double aX = minX(L"a");
    const std::string file = kvo::W2U(model->Db()->Path());
    // Runs SQL on its own connection to the model file; with generated, runs the statements the
    // query gives.
    const auto otherProgram = [&](const std::string& sql, bool generated = false) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::string statements = sql;
        if (generated) {
            statements.clear();
            sqlite3_stmt* query = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK);
            while (sqlite3_step(query) == SQLITE_ROW) {
                statements += reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            }
            sqlite3_finalize(query);
            EXPECT_EQ(std::count(statements.begin(), statements.end(), ';'), 3);
        }
        EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        EXPECT_TRUE(generated || sqlite3_total_changes(db) > 0);
        sqlite3_close(db);
    };
    // Another program rebuilds the class's table as SQLite's own advice for schema changes goes
    // (copy, drop, make again, put back its indexes and triggers), changing an object's name on
    // the way: no trigger sees that change.
    const auto rebuild = [&] {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::string table, later;
        sqlite3_stmt* query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT type, sql FROM sqlite_master WHERE tbl_name = 'Buildings' AND "
                                     "sql IS NOT NULL ORDER BY type = 'table' DESC",
                                     -1, &query, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(query) == SQLITE_ROW) {
            const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
            (std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))) == "table" ? table
                                                                                                  : later) +=
                sql + ";";
        }
        sqlite3_finalize(query);
        ASSERT_NE(later.find("ymr_local"), std::string::npos);
        const std::string sql =
            "BEGIN; CREATE TEMP TABLE kept AS SELECT * FROM Buildings; DROP TABLE Buildings;" + table +
            "INSERT INTO Buildings SELECT * FROM kept; UPDATE Buildings SET Name = 'rebuilt' "
            "WHERE ExternalID = 'b';" +
            later + "DROP TABLE kept; COMMIT;";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // The plan box of the class's rows, read on a connection of its own.
    const auto extent = [&] {
        sqlite3* db = nullptr;
        sqlite3_stmt* query = nullptr;
        ymr::BBox2d box;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT min(MinX), min(MinY), max(MaxX), max(MaxY) FROM Buildings", -1,
                               &query, nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW) {
            box = ymr::makeBox2d(sqlite3_column_double(query, 0), sqlite3_column_double(query, 1),
                                 sqlite3_column_double(query, 2), sqlite3_column_double(query, 3));
        }
        sqlite3_finalize(query);
        sqlite3_close(db);
        return box;
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool skipped;
        std::function<void()> check = [] {};
        uint64_t inserted = 0;
    };
    const Step steps[] = {
        {"unchanged", [] {}, true},
        {"rewritten with the same rows", [&] { write(); }, true},
        {"one row moved",
         [&] {
             layer.features[1].wkt =
                 "POLYGON ((600 5000000, 600 5000010, 610 5000010, 610 5000000, 600 5000000))";
             write();
         },
         false, [&] { EXPECT_DOUBLE_EQ(minX(L"b"), 600.0); }},
        {"unchanged after the move", [] {}, true},
        {"one attribute of one row",
         [&] {
             layer.features[2].values[2] = "house c, renamed";
             write();
         },
         false},
        {"the source's coordinate system", [&] { c->sourceCoordSys = L"UTM84-33N"; }, false,
         [&] { EXPECT_GT(std::abs(minX(L"a") - aX), 1000.0); }},
        {"unchanged after the new system", [] {}, true},
        {"an object edited in the model",
         [&] {
             kvo::CityObject o(model->Db(), L"Buildings");
             o.setText(L"Name", L"edited");
             const fdo::Expression f = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"a"));
             EXPECT_EQ(o.update(&f), 1);
         },
         false},
        {"unchanged after the edit", [] {}, true},
        {"an object edited by another program",
         [&] { otherProgram("UPDATE Buildings SET Name = 'edited' WHERE ExternalID = 'b'"); }, false},
        {"an object removed by another program",
         [&] { otherProgram("DELETE FROM Buildings WHERE ExternalID = 'c'"); }, false, [] {}, 1},
        {"the watch on the class removed, then an object edited",
         [&] {
             otherProgram("SELECT 'DROP TRIGGER \"' || name || '\";' FROM sqlite_master WHERE type = "
                          "'trigger' AND tbl_name = 'Buildings' AND name LIKE 'ymr_local%'",
                          true);
             otherProgram("UPDATE Buildings SET Name = 'edited' WHERE ExternalID = 'a'");
         },
         false},
        {"the table rebuilt by another program, an object changed on the way", [&] { rebuild(); }, false},
        {"unchanged after the rebuild", [] {}, true},
        {"recorded without the class's stamp", [&] { c->importDigest.resize(c->importDigest.rfind('|')); },
         true},
        {"unchanged after a run without the stamp", [] {}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        log.clear();
        ymr::BBox2d area;
        Counts n;
        n.ok = c->import(&area, &n.inserted, &n.updated, &n.removed, true);
        ASSERT_TRUE(n.ok);
        EXPECT_EQ(log.contains(kvo::log::Info, "unchanged since the last import"), step.skipped);
        if (step.skipped) {
            EXPECT_EQ(area, extent());
        }
        EXPECT_EQ(n.inserted, step.inserted);
        EXPECT_EQ(n.updated, 3u - step.inserted);
        EXPECT_EQ(n.removed, 0u);
        const auto names = rows(L"Buildings", L"Name");
        EXPECT_EQ(names,
                  (std::map<std::wstring, std::wstring>{{L"a", L"house a"},
                                                        {L"b", L"house b"},
                                                        {L"c", kvo::U2W(layer.features[2].values[2])}}));
        step.check();
    }
}

// A first import digests the source's files while it reads the rows: a file written meanwhile
// must not be recorded as read, and the next run reads the source again.
TEST_F(VectorFixture, ASourceWrittenDuringItsImportIsReadAgainByTheNextRun)
{
    const std::string shp = path("houses.shp");
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {houses({{"a", 10}, {"b", 20}})}));
    // Maps as the default mapping does; its first row appends to a side file of the source.
    class WritingMapping : public kvo::api::DefaultPropertyMapping
    {
    public:
        WritingMapping(std::string file, std::shared_ptr<bool> written)
            : m_file(std::move(file)), m_written(std::move(written))
        {
        }
        bool mapRow(const fdo::Row* source, fdo::Row* target) override
        {
            if (!*m_written) {
                *m_written = true;
                std::ofstream(m_file, std::ios::app) << "\n";
            }
            return DefaultPropertyMapping::mapRow(source, target);
        }

    private:
        std::string m_file;
        std::shared_ptr<bool> m_written;
    };
    const std::string prj = path("houses.prj");
    auto written = std::make_shared<bool>(false);
    kvo::api::PropertyMappingRegistry::RegisterMapper([prj, written] {
        return std::shared_ptr<kvo::api::IPropertyMapping>(std::make_shared<WritingMapping>(prj, written));
    });
    auto c = connect(L"OSGeo.SHP", shp).at(0);
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"code");
    EXPECT_EQ(run(*c).inserted, 2u);
    EXPECT_TRUE(log.contains(kvo::log::Info, "changed during the import"));
    log.clear();
    const Counts again = run(*c);
    EXPECT_EQ(again.updated, 2u);
    EXPECT_FALSE(log.contains(kvo::log::Info, "unchanged since the last import"));
    // Read through once with the files as they are now, the next run may skip them.
    log.clear();
    EXPECT_EQ(run(*c).updated, 2u);
    EXPECT_TRUE(log.contains(kvo::log::Info, "unchanged since the last import"));
}

// Two sources import into one class: each run of one source changes the class under the other's
// record, and an edit of one source's object is still seen by that source's next run only.
TEST_F(VectorFixture, TwoSourcesInOneClassSeeOnlyTheirOwnEdits)
{
    std::vector<std::shared_ptr<FdoDataImportConfig>> sources;
    for (const char* name : {"north", "south"}) {
        const std::string shp = path(std::string(name) + ".shp");
        const std::string prefix = std::string(name, 1);
        ASSERT_TRUE(
            ogrtest::write(shp, "ESRI Shapefile", {houses({{prefix + "1", 10}, {prefix + "2", 20}})}));
        auto configs = connect(L"OSGeo.SHP", shp);
        ASSERT_EQ(configs.size(), 1u);
        configs[0]->targetClassName = L"Buildings";
        configs[0]->propertyMappings[L"ExternalID"].setAttribute(L"code");
        configs[0]->propertyMappings[L"Name"] = FdoDataImportConfig::SrcExpr(L"label");
        ASSERT_EQ(run(*configs[0]).inserted, 2u);
        sources.push_back(configs[0]);
    }
    const auto edit = [&](const wchar_t* id) {
        kvo::CityObject o(model->Db(), L"Buildings");
        o.setText(L"Name", L"edited");
        const fdo::Expression f = kvo::CityObject::CreateFilterByExternalID(fdo::Value(id));
        EXPECT_EQ(o.update(&f), 1);
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        size_t source;
        bool skipped;
    };
    const Step steps[] = {
        {"north after south's import", [] {}, 0, true},
        {"south after north's run", [] {}, 1, true},
        {"north after an edit of south's object", [&] { edit(L"s1"); }, 0, true},
        {"south after that edit and north's run", [] {}, 1, false},
        {"north after south's repair", [] {}, 0, true},
        {"north after an edit of its own object", [&] { edit(L"n2"); }, 0, false},
        {"south after north's repair", [] {}, 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        log.clear();
        const Counts n = run(*sources[step.source]);
        ASSERT_TRUE(n.ok);
        EXPECT_EQ(log.contains(kvo::log::Info, "unchanged since the last import"), step.skipped);
        EXPECT_EQ(n.updated, 2u);
        if (!step.skipped) {
            EXPECT_EQ(
                rows(L"Buildings", L"Name"),
                (std::map<std::wstring, std::wstring>{
                    {L"n1", L"house n1"}, {L"n2", L"house n2"}, {L"s1", L"house s1"}, {L"s2", L"house s2"}}));
        }
    }
}

TEST_F(VectorFixture, AFirstImportIndexesTheClassOnceAndStillRefusesAGuidTwice)
{
    const std::string shp = path("houses.shp");
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {houses({{"a", 10}, {"a", 20}, {"c", 30}})}));
    auto c = connect(L"OSGeo.SHP", shp).at(0);
    c->targetClassName = L"Buildings";
    // The model file's indexes of the class and its rows, read on a connection of their own.
    const std::string file = kvo::W2U(model->Db()->Path());
    const auto stored = [&file](const char* sql) {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        sqlite3_stmt* query = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
                out.emplace_back(text ? text : "(null)");
            }
        }
        sqlite3_finalize(query);
        sqlite3_close(db);
        return out;
    };
    const char* const indexes =
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Buildings' "
        "ORDER BY name";
    const std::vector<std::string> before = stored(indexes);
    ASSERT_FALSE(before.empty());

    // Two rows with one GUID: the run fails, with the class empty and indexed as before.
    c->propertyMappings[L"GUID"] = FdoDataImportConfig::SrcExpr(L"code");
    EXPECT_FALSE(run(*c).ok);
    EXPECT_TRUE(stored("SELECT GUID FROM Buildings").empty());
    EXPECT_EQ(stored(indexes), before);

    // Fresh GUIDs: every row, the indexes as they were, and the unique one holds.
    c->propertyMappings.erase(L"GUID");
    const Counts n = run(*c);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 3u);
    EXPECT_EQ(stored(indexes), before);
    EXPECT_EQ(stored("SELECT count(DISTINCT GUID) FROM Buildings"), std::vector<std::string>{"3"});
    EXPECT_EQ(
        stored("SELECT count(*) FROM pragma_index_list('Buildings') il JOIN pragma_index_info(il.name) ii "
               "WHERE il.\"unique\" AND ii.name = 'GUID'"),
        std::vector<std::string>{"1"});
}

namespace {

// The default mapping that kills its process at a given row: a crash in the middle of an import.
class KillingMapping : public kvo::api::DefaultPropertyMapping
{
public:
    explicit KillingMapping(int row) : m_left(row) {}
    bool mapRow(const fdo::Row* source, fdo::Row* target) override
    {
        if (--m_left == 0) {
            std::raise(SIGKILL);
        }
        return DefaultPropertyMapping::mapRow(source, target);
    }

private:
    int m_left;
};

} // namespace

// A process killed in the middle of a first import (after pages of it reached the model file)
// leaves the model as before the import: the next open finds the class empty, and the next import
// writes every row.
TEST_F(VectorFixture, AFirstImportKilledMidwayLeavesTheModelAsBefore)
{
    const int n = 15000;
    const std::string shp = path("many.shp");
    ASSERT_TRUE(ogrtest::write(shp, "ESRI Shapefile", {manyHouses(n)}));
    const std::wstring file = model->Db()->Path();
    const qint64 sizeBefore = QFileInfo(kvo::toQ(file)).size();
    // The import runs in a child process and needs the model file to itself.
    model.reset();
    const auto configure = [&] {
        auto c = connect(L"OSGeo.SHP", shp).at(0);
        c->targetClassName = L"Buildings";
        c->propertyMappings[L"ExternalID"].setAttribute(L"code");
        c->propertyMappings[L"Name"] = FdoDataImportConfig::SrcExpr(L"label");
        return c;
    };
    EXPECT_EXIT(
        {
            model = manager.openCityModel(file.c_str(), nullptr);
            kvo::api::PropertyMappingRegistry::RegisterMapper(
                [] { return std::make_shared<KillingMapping>(n - 1000); });
            if (model) {
                run(*configure());
            }
            std::_Exit(1);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_GT(QFileInfo(kvo::toQ(file)).size(), sizeBefore) << "no page of the import reached the file";

    model = manager.openCityModel(file.c_str(), nullptr);
    ASSERT_TRUE(model);
    EXPECT_TRUE(rows(L"Buildings", L"Name").empty());
    const Counts counts = run(*configure());
    ASSERT_TRUE(counts.ok);
    EXPECT_EQ(counts.inserted, static_cast<uint64_t>(n));
    const auto names = rows(L"Buildings", L"Name");
    ASSERT_EQ(names.size(), static_cast<size_t>(n));
    EXPECT_EQ(names.at(L"h14999"), L"house h14999");
}
