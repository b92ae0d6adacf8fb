/*
 * Reads small vector files through the OGR providers and compares classes, rows and refusals with
 * what was written. The tests put their sources into the fixture's temporary folder, open them
 * with DbPool::GetConnection under a provider name, and read rows between Table's Query and
 * EndQuery. A source that cannot be opened gives an empty handle, and the reason is looked for in
 * the log. The last test points sources at local listeners that count connections, which shows
 * whether opening or reading went out to a server without a NetworkConsent in scope.
 */
#include "support/LogCapture.h"
#include "support/NetworkListeners.h"
#include "support/OgrFixtures.h"

#include "FdoBridge/DbHandle.h"
#include "FdoBridge/DbPool.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/NetworkConsent.h"
#include "FdoBridge/ProviderRegistry.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fdo;
using ymrtest::LogCapture;

namespace {

// gtest builds a new fixture object for each test, so every test has an empty folder of its own;
// QTemporaryDir deletes it with its files when the test ends.
class OgrProviderTest : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    static std::wstring wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

    // Writes three rows that differ where the checks need it: b has no geometry and a height of 3,
    // c has an empty FLOORS, and only a has a height, a floor count and a shape that are all
    // usable.
    std::string buildings()
    {
        const std::string file = path("buildings.shp");
        ogrtest::Layer layer{"buildings",
                             32632,
                             wkbPolygon25D,
                             {{"NAME", OFTString}, {"HEIGHT", OFTReal}, {"FLOORS", OFTInteger}},
                             {{"POLYGON Z ((0 0 1,10 0 1,10 10 1,0 0 1))", {"a", "12.5", "4"}},
                              {"", {"b", "3", "1"}},
                              {"POLYGON Z ((20 0 2,30 0 2,30 10 2,20 0 2))", {"c", "30", ""}}}};
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns one.
        EXPECT_TRUE(ogrtest::write(file, "ESRI Shapefile", {layer}));
        return file;
    }

    QTemporaryDir dir;
};

} // namespace

// The steps share one table and one filter, so state left behind by a query, a fetch or a column
// selection would disturb the step after it.
TEST_F(OgrProviderTest, ShapefileReadsAsOneClassWithIdentityGeometryAndFilter)
{
    const std::string file = buildings();
    DbHandle db(
        DbPool::GetConnection(MakeConnectionString(L"OSGeo.SHP", wide(file)), L"OSGeo.SHP", L"", true));
    ASSERT_TRUE(db);
    ASSERT_EQ(db->Count(), 1);
    const TableDef& def = db->Schema()[0];
    EXPECT_EQ(def.Name(), L"buildings");
    EXPECT_EQ(def.SchemaName(), L"Default");
    // Fatal on failure, since the index is used to look up the column on the next line; the
    // geometry index below is guarded for the same reason.
    ASSERT_GE(def.ID(), 0);
    EXPECT_EQ(def[def.ID()].Name(), L"FeatId");
    ASSERT_GE(def.IndexOfGeom(), 0);
    EXPECT_NE(def.Geom()->GetCoordSys().Wkt().find(L"UTM zone 32N"), std::wstring::npos);
    // The field was written as OFTInteger, but the class gives it as a 64-bit integer.
    EXPECT_EQ(def[def.IndexOf(L"FLOORS")].Type(), DataType::Int64);

    Table* table = db->GetTable(0);
    EXPECT_EQ(table->Count(nullptr), 3);
    Expression filter;
    ASSERT_TRUE(filter.FromString(L"HEIGHT > 10", &def));
    // Heights are 12.5, 3 and 30, so a and c pass and b does not.
    EXPECT_EQ(table->Count(&filter), 2);
    ASSERT_TRUE(table->Query(&filter));
    std::vector<std::wstring> names;
    while (const Row* row = table->Next()) {
        names.push_back((*row)[L"NAME"].AsText());
        ASSERT_TRUE(row->Geom());
        EXPECT_TRUE(row->Geom()->is3d());
    }
    table->EndQuery();
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"c"}));

    // Identities of a shapefile start at 0, so 1 is the second feature written, b, which the
    // filter above left out. It also has no geometry, and the row must say so with a null pointer
    // rather than an empty shape.
    const Row* second = table->GetRow(1);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[L"NAME"].AsText(), L"b");
    EXPECT_FALSE(second->Geom());
    Value min, max;
    // FLOORS holds 4, 1 and nothing. The minimum is 1, so the empty value of c is passed over and
    // not counted as 0.
    ASSERT_TRUE(table->MinMax(def.IndexOf(L"FLOORS"), nullptr, min, max));
    EXPECT_EQ(min.AsInt(), 1);
    EXPECT_EQ(max.AsInt(), 4);
    // A refused insert is reported by -1 in place of an identity.
    EXPECT_EQ(table->Insert(Row(&def)), -1);

    // With some columns selected, OGR skips the other fields; a filter or an aggregate on one
    // of them still reads it.
    const int name = def.IndexOf(L"NAME");
    const int floors = def.IndexOf(L"FLOORS");
    // Only NAME is selected, while the filter needs HEIGHT: the same two names must still come
    // back.
    table->SelectColumns(&name, 1);
    ASSERT_TRUE(table->Query(&filter));
    names.clear();
    while (const Row* row = table->Next()) {
        names.push_back((*row)[L"NAME"].AsText());
        EXPECT_TRUE(row->Get(floors).IsEmpty()) << "not selected";
    }
    table->EndQuery();
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(table->Count(&filter), 2);
    ASSERT_TRUE(table->MinMax(floors, nullptr, min, max));
    EXPECT_EQ(max.AsInt(), 4);
    // A null list with a count of 0 lifts the selection, so FLOORS has its value again in the next
    // query.
    table->SelectColumns(nullptr, 0);
    ASSERT_TRUE(table->Query(nullptr));
    const Row* all = table->Next();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Get(floors).AsInt(), 4);
    table->EndQuery();
}

// A query reads the layer ahead on a thread of its own: rows still come whole and in identity
// order over many batches, a query left early ends its reading, and a row fetched by identity
// while a query is open is the one asked for.
TEST_F(OgrProviderTest, QueriesReadAheadInOrderAndStopWhenLeft)
{
    // Large enough that the early stops below, at 500 rows at most, leave a good part of the layer
    // unread.
    const int n = 1000;
    ogrtest::Layer layer{"parcels", 32632, wkbPolygon, {{"NAME", OFTString}, {"AREA", OFTReal}}, {}};
    for (int i = 0; i < n; ++i) {
        const std::string x = std::to_string(i * 10);
        // The name carries the index, so a row can be checked against its identity: for i = 2 the
        // ring is 20 0, 20 5, 5 5, 20 0 and the name is p2.
        layer.features.push_back({"POLYGON ((" + x + " 0," + x + " 5,5 5," + x + " 0))",
                                  {"p" + std::to_string(i), std::to_string(i * 0.5)}});
    }
    const std::string file = path("parcels.shp");
    ASSERT_TRUE(ogrtest::write(file, "ESRI Shapefile", {layer}));
    DbHandle db(
        DbPool::GetConnection(MakeConnectionString(L"OSGeo.SHP", wide(file)), L"OSGeo.SHP", L"", true));
    ASSERT_TRUE(db);
    Table* table = db->GetTable(0);
    const TableDef& def = table->Def();

    // Leaves a query before its first row, after one row and further in. The next Query on the
    // same table must start cleanly each time, which works only if EndQuery has finished with the
    // reading before.
    for (int stopAfter : {0, 1, 70, 500}) {
        ASSERT_TRUE(table->Query(nullptr));
        for (int i = 0; i < stopAfter; ++i) {
            ASSERT_TRUE(table->Next());
        }
        table->EndQuery();
    }

    ASSERT_TRUE(table->Query(nullptr));
    int read = 0;
    bool fetched = false;
    while (const Row* row = table->Next()) {
        ASSERT_EQ(row->ID(), read) << "rows in identity order, none lost or repeated";
        ASSERT_EQ(row->Get(def.IndexOf(L"NAME")).AsText(), L"p" + std::to_wstring(read));
        ASSERT_TRUE(row->Geom());
        ++read;
        // Row 299 has just been read, so identity 7 lies far behind the reading position; a row
        // taken from the wrong place would carry another name.
        if (read == 300 && !fetched) {
            // Reading by identity restarts the layer: the rest of this query is not asked for.
            const Row* one = table->GetRow(7);
            ASSERT_TRUE(one);
            EXPECT_EQ((*one)[L"NAME"].AsText(), L"p7");
            fetched = true;
            break;
        }
    }
    table->EndQuery();
    // After the interrupted query a new one must begin again at identity 0 and reach the end.
    ASSERT_TRUE(table->Query(nullptr));
    read = 0;
    while (const Row* row = table->Next()) {
        ASSERT_EQ(row->ID(), read);
        ++read;
    }
    // Next gives null when no more rows come, which alone does not tell an end from a failure; the
    // error text does, and it is asked for before the query is ended.
    EXPECT_TRUE(table->QueryError().empty());
    table->EndQuery();
    EXPECT_EQ(read, n);
}

TEST_F(OgrProviderTest, GeoPackageAndGeoJsonThroughOgrNames)
{
    const std::string gpkg = path("city.gpkg");
    ASSERT_TRUE(ogrtest::write(
        gpkg, "GPKG",
        {{"roads", 4326, wkbLineString, {{"kind", OFTString}}, {{"LINESTRING (7 50,8 51)", {"x"}}}},
         {"trees", 4326, wkbPoint, {}, {{"POINT (7 50)", {}}, {"POINT (7.1 50)", {}}}}}));
    // Nothing follows the prefix in the provider name, so no driver is named here; further down
    // GeoJSON and CSV are.
    DbHandle db(DbPool::GetConnection(MakeConnectionString(L"OGR: ", wide(gpkg)), L"OGR: ", L"", false));
    ASSERT_TRUE(db);
    // Each layer of the file becomes a class, in the order written: roads is 0 and trees is 1.
    ASSERT_EQ(db->Count(), 2);
    EXPECT_EQ(db->Schema()[1].Name(), L"trees");
    EXPECT_EQ(db->Schema()[1][db->Schema()[1].ID()].Name(), L"fid");
    EXPECT_EQ(db->GetTable(L"trees")->Count(nullptr), 2);
    EXPECT_EQ(db->Schema()[0].Geom()->GetCoordSys().Code(), L"EPSG:4326");

    // Mixed geometry types in one GeoJSON layer, read with the driver named.
    const std::string json = path("mixed.geojson");
    ASSERT_TRUE(ogrtest::write(json, "GeoJSON",
                               {{"mixed",
                                 4326,
                                 wkbUnknown,
                                 {{"n", OFTInteger}},
                                 {{"POINT (1 2)", {"1"}}, {"LINESTRING (0 0,1 1)", {"2"}}, {"", {"3"}}}}}));
    DbHandle js(DbPool::GetConnection(MakeConnectionString(L"OGR: GeoJSON", wide(json)), L"OGR: GeoJSON", L"",
                                      false));
    ASSERT_TRUE(js);
    Table* t = js->GetTable(0);
    ASSERT_TRUE(t->Query(nullptr));
    int withGeometry = 0, rows = 0;
    while (const Row* row = t->Next()) {
        ++rows;
        // The comparison adds 1 or 0. The third feature has no geometry and must still arrive as a
        // row, hence 3 rows but 2 geometries.
        withGeometry += row->Geom() != nullptr;
    }
    t->EndQuery();
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(withGeometry, 2);

    // A driver name that does not read the file opens nothing.
    LogCapture log;
    EXPECT_FALSE(
        DbPool::GetConnection(MakeConnectionString(L"OGR: CSV", wide(gpkg)), L"OGR: CSV", L"", false));
}

TEST_F(OgrProviderTest, BadSourcesOpenNothingAndSayWhy)
{
    const std::string shp = buildings();
    QFile::copy(QString::fromStdString(shp), QString::fromStdString(path("cut.shp")));
    {
        // The block closes the shortened file before the cases open it.
        QFile cut(QString::fromStdString(path("cut.shp")));
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        cut.resize(60); // inside the 100-byte header
    }
    // Pairs a source with a part of the message its refusal must log. The nested case has the
    // network prefix in the middle of the path, where a look at the beginning alone would miss it.
    struct Case
    {
        const char* name;
        std::wstring provider;
        std::wstring connection;
        const char* message;
    } cases[] = {
        {"missing file", L"OSGeo.SHP", MakeConnectionString(L"", wide(path("none.shp"))), "Cannot open"},
        {"truncated shapefile", L"OSGeo.SHP", MakeConnectionString(L"", wide(path("cut.shp"))),
         "Cannot open"},
        {"no file named", L"OSGeo.SHP", L"Other=1", "names no source"},
        {"remote url", L"OGR: ", L"File=https://example.com/a.geojson", "did not confirm"},
        {"nested vsicurl", L"OSGeo.SHP", L"File=/vsizip//vsicurl/http://example.com/a.zip",
         "did not confirm"},
        {"remote wfs", L"OSGeo.WFS", L"FeatureServer=http://example.com/wfs", "did not confirm"},
        {"sdf", L"OSGeo.SDF", L"File=/tmp/a.sdf", "not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message logged by an earlier one cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_FALSE(DbPool::GetConnection(c.connection, c.provider, L"", false));
        EXPECT_TRUE(log.contains(kvo::log::Error, c.message));
    }
    // The provider is found, but it creates no new store.
    EXPECT_FALSE(ProviderRegistry::Instance().Find(L"OSGeo.SHP")->CreateStore(wide(path("new.shp"))));
}

TEST_F(OgrProviderTest, ShapefileWithoutItsDbfHasNoAttributes)
{
    const std::string shp = buildings();
    // A shapefile keeps its attributes in the .dbf beside it, so NAME, HEIGHT and FLOORS go with
    // this file while the three shapes stay.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path("buildings.dbf"))));
    LogCapture log;
    DbHandle db(DbPool::GetConnection(MakeConnectionString(L"", wide(shp)), L"OSGeo.SHP", L"", false));
    // GDAL reads the shapes alone; the class has its identity and geometry only.
    ASSERT_TRUE(db);
    EXPECT_EQ(db->Schema()[0].ColumnCount(), 2);
    EXPECT_EQ(db->GetTable(0)->Count(nullptr), 3);
}

TEST_F(OgrProviderTest, UnconfirmedSourcesReachNoServerWhateverTheyName)
{
    const std::string town = R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {"code": "a"}, "geometry": {"type": "Point", "coordinates": [7, 50]}}]})";
    // Serves the one-feature collection, so a source that did get through would find something to
    // read; the other listener stands in for a database server.
    ymrtest::Listener web(town);
    ymrtest::Listener bare;
    ASSERT_GT(web.port(), 0);
    ASSERT_GT(bare.port(), 0);
    const std::string pg = "PG:host=127.0.0.1 port=" + std::to_string(bare.port()) + " dbname=town user=u";
    // Writes a local VRT file whose only layer takes its data from the given source, and returns
    // the path. The file itself is local, so only what it names can lead to a server.
    const auto vrt = [&](const char* name, const std::string& source) {
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("<OGRVRTDataSource><OGRVRTLayer name=\"town\"><SrcDataSource>" + source +
                 "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>")
                    .c_str());
        return wide(path(name));
    };
    {
        // The feature is in the file itself and only its schema location points to the listener,
        // so the file can be read without fetching anything.
        QFile gml(QString::fromStdString(path("town.gml")));
        ASSERT_TRUE(gml.open(QIODevice::WriteOnly));
        gml.write(("<ogr:FeatureCollection xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   "xsi:schemaLocation=\"http://ogr.maptools.org/ " +
                   web.url("/town.xsd") +
                   "\" xmlns:ogr=\"http://ogr.maptools.org/\" xmlns:gml=\"http://www.opengis.net/gml\">"
                   "<gml:featureMember><ogr:town fid=\"town.0\"><ogr:geometryProperty><gml:Point>"
                   "<gml:coordinates>7,50</gml:coordinates></gml:Point></ogr:geometryProperty>"
                   "<ogr:code>a</ogr:code></ogr:town></gml:featureMember></ogr:FeatureCollection>")
                      .c_str());
    }
    struct Case
    {
        const char* name;
        std::wstring provider;
        std::wstring connection;
        bool opens; // a local file that needs nothing from a server
    } cases[] = {
        {"url as the file", L"OGR: ", L"File=" + wide(web.url("/town.geojson")), false},
        {"network file system, any extension", L"OGR: ",
         L"File=/vsicurl/" + wide(web.url("/evil.ymr-network-blocked")), false},
        {"url inside a zip path", L"OGR: ", L"File=/vsizip//vsicurl/" + wide(web.url("/a.zip")) + L"/a.shp",
         false},
        {"local VRT reading a url", L"OGR: ",
         L"File=" + vrt("curl.vrt", "/vsicurl/" + web.url("/evil.geojson")), false},
        {"local VRT reading a database", L"OGR: ", L"File=" + vrt("pg.vrt", pg), false},
        {"database connection", L"OGR: PostgreSQL", L"File=" + wide(pg), false},
        {"database url", L"OGR: ",
         L"File=postgresql://u@127.0.0.1:" + std::to_wstring(bare.port()) + L"/town", false},
        {"web feature service", L"OSGeo.WFS", L"FeatureServer=" + wide(web.url("/wfs")), false},
        {"GML whose schema is on a server", L"OGR: ", L"File=" + wide(path("town.gml")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        DbHandle db(DbPool::GetConnection(c.connection, c.provider, L"", false));
        std::wstring readError;
        // Reads the rows as well, since a driver may turn to its source only then. With an empty
        // handle the loop does not run.
        for (int i = 0; db && i < db->Count(); ++i) {
            Table* table = db->GetTable(i);
            ASSERT_TRUE(table->Query(nullptr));
            while (table->Next()) {
            }
            readError += table->QueryError();
            table->EndQuery();
        }
        EXPECT_EQ(static_cast<bool>(db), c.opens);
        if (!db) {
            EXPECT_TRUE(log.contains(kvo::log::Error, "did not confirm")) << "no message that says why";
        } else {
            EXPECT_TRUE(readError.empty()) << kvo::W2U(readError);
        }
    }
    // Checked once after the loop: the counts add up over the cases, so one connection from any of
    // them fails here.
    EXPECT_EQ(web.connections(), 0);
    EXPECT_EQ(bare.connections(), 0);
    EXPECT_EQ(web.bytes() + bare.bytes(), 0);

    // With the caller's consent the server is asked, and the source reads.
    {
        // Consent lasts as long as this object, so the open and the reading both have to happen
        // inside the block.
        NetworkConsent consent;
        DbHandle db(DbPool::GetConnection(L"File=" + wide(web.url("/town.geojson")), L"OGR: ", L"", false));
        ASSERT_TRUE(db);
        EXPECT_EQ(db->GetTable(0)->Count(nullptr), 1);
    }
    // Shows that the listener does count connections, which gives the zeros above their meaning.
    EXPECT_GT(web.connections(), 0);
    // The consent ended with its scope.
    LogCapture log;
    // The same address opened a moment ago, so neither the consent nor that earlier success may
    // carry over.
    EXPECT_FALSE(DbPool::GetConnection(L"File=" + wide(web.url("/town.geojson")), L"OGR: ", L"", false));
}
