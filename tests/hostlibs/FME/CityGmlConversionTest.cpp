// CityGML into model exchange files: content, batches, levels of detail, refused and broken files.

#include "FmeFixture.h"

#include "FME/QmxWriter.h"
#include "QMX/DbObject.h"
#include "QMX/Models.h"
#include "QMX/Textures.h"
#include "QMX/TinSurface.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Fbx/SffFile.h"
#include "support/CityGmlFiles.h"

#include <QColor>
#include <QImage>
#include <QTcpServer>

#include <ogr_srs_api.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using fmetest::FmeFixture;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every row of every table of an SQLite file, read with SQLite itself: values as text, blobs
// whole, in table and row order.
std::string dumpRows(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    for (const std::string& table : tables) {
        out += "table " + table + "\n";
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const void* blob = sqlite3_column_blob(st, i);
                out += std::string(sqlite3_column_name(st, i)) + "=" +
                       (blob ? std::string(static_cast<const char*>(blob),
                                           static_cast<size_t>(sqlite3_column_bytes(st, i)))
                             : std::string("NULL")) +
                       ";";
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

TEST(CoordSysFromSrsName, EveryFormOfTheNameGivesTheHorizontalSystem)
{
    struct Case
    {
        const char* srsName;
        const wchar_t* code; // empty: none
    } cases[] = {
        {"EPSG:25832", L"EPSG:25832"},
        {"urn:ogc:def:crs:EPSG::25832", L"EPSG:25832"},
        {"urn:ogc:def:crs:EPSG:6.12:25832", L"EPSG:25832"},
        {"urn:x-ogc:def:crs:EPSG:31467", L"EPSG:31467"},
        {"urn:ogc:def:crs,crs:EPSG:6.12:25833,crs:EPSG:6.12:5783", L"EPSG:25833"},
        {"urn:ogc:def:crs,crs:EPSG::4258,crs:EPSG::7837", L"EPSG:4258"},
        {"http://www.opengis.net/def/crs/EPSG/0/25832", L"EPSG:25832"},
        {"https://www.opengis.net/def/crs/EPSG/0/3857", L"EPSG:3857"},
        {"http://www.opengis.net/def/crs-compound?1=http://www.opengis.net/def/crs/EPSG/0/25832&2="
         "http://www.opengis.net/def/crs/EPSG/0/7837",
         L"EPSG:25832"},
        {"http://www.opengis.net/gml/srs/epsg.xml#25832", L"EPSG:25832"},
        {"urn:adv:crs:ETRS89_UTM32*DE_DHHN2016_NH", L"EPSG:25832"},
        {"urn:adv:crs:DE_DHDN_3GK3*DE_DHHN92_NH", L"EPSG:31467"},
        {" EPSG:2056 ", L"EPSG:2056"},
        {"local", L""},
        {"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.srsName);
        const fdo::CoordSys cs = fme::QmxWriter::CoordSysFromSrsName(c.srsName);
        EXPECT_EQ(cs.Code(), c.code);
        if (*c.code) {
            // The WKT names the same system for GDAL.
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            ASSERT_EQ(OSRSetFromUserInput(srs, kvo::W2U(cs.Wkt()).c_str()), OGRERR_NONE);
            OSRAutoIdentifyEPSG(srs);
            EXPECT_EQ(std::wstring(L"EPSG:") + kvo::U2W(OSRGetAuthorityCode(srs, nullptr)), c.code);
            OSRDestroySpatialReference(srs);
        }
    }
}

TEST(CoordSysFromSrsName, AProjectedSystemWithoutAnEpsgCodeKeepsItsOwnDefinition)
{
    // Its base system's EPSG code would read the file's metres as degrees.
    OGRSpatialReferenceH own = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRSetFromUserInput(own, "ESRI:102100"), OGRERR_NONE);
    for (const char* srsName :
         {"urn:ogc:def:crs:ESRI::102100", "urn:ogc:def:crs,crs:ESRI::102100,crs:EPSG::5783"}) {
        SCOPED_TRACE(srsName);
        const fdo::CoordSys cs = fme::QmxWriter::CoordSysFromSrsName(srsName);
        EXPECT_EQ(cs.Code(), L"ESRI:102100");
        OGRSpatialReferenceH read = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRSetFromUserInput(read, kvo::W2U(cs.Wkt()).c_str()), OGRERR_NONE);
        EXPECT_TRUE(OSRIsProjected(read));
        EXPECT_FALSE(OSRIsCompound(read)) << "heights stay numbers of the file";
        EXPECT_TRUE(OSRIsSame(read, own));
        OSRDestroySpatialReference(read);
    }
    OSRDestroySpatialReference(own);
}

TEST_F(FmeFixture, AnLod2CityBecomesFeaturesModelsTexturesAndASurface)
{
    kvo::File::CheckCreateDirectory(kvo::U2W(root + "tex"));
    QImage wall(2, 2, QImage::Format_RGB32);
    wall.fill(Qt::gray);
    ASSERT_TRUE(wall.save(QString::fromStdString(root + "tex/wall.png")));
    ymrtest::CityOptions o;
    o.buildings = 3;
    o.texture = "tex/wall.png";
    o.relief = true;
    ASSERT_TRUE(ymrtest::writeCity(root + "city.gml", o));

    const fmetest::Outcome r = convertCity(root + "city.gml", root + "city.qmx");
    ASSERT_EQ(r.result, 0) << r.error;
    auto db = open(root + "city.qmx");
    ASSERT_TRUE(db);
    qmx::DbObject version(db.get(), L"QMX_VERSION");
    ASSERT_TRUE(version.Query() && version.Next());
    EXPECT_EQ(version.GetText(L"VERSION"), L"2.0");

    const fdo::TableDef* def = db->Schema()[L"BUILDINGS"];
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Geom()->GetCoordSys().Code(), L"EPSG:32632");
    EXPECT_EQ(count(*db, L"BUILDINGS"), 3);
    qmx::DbObject buildings(db.get(), L"BUILDINGS");
    ASSERT_TRUE(buildings.Query() && buildings.Next());
    EXPECT_EQ(buildings.GetText(L"EXTERNAL_ID"), L"house0");
    EXPECT_EQ(buildings.GetText(L"NAME"), L"House 0");
    EXPECT_EQ(buildings.Get(L"ROOFHEIGHT").AsReal(), 9.0);
    EXPECT_EQ(buildings.GetText(L"owner"), L"city & county");
    EXPECT_EQ(buildings.Get(L"floors").AsInt(), 2);
    EXPECT_EQ(buildings.GetText(L"MODEL_URI"), L"house0.sff");
    EXPECT_EQ(buildings.GetText(L"MODEL_XFORM"), L"1,0,0,500000,0,1,0,5400000,0,0,1,0,0,0,0,1");
    const kvo::GeometryBufferPtr footprint = kvo::GeometryBuffer::FromWkb(buildings.Get(L"GEOMETRY").Blob());
    ASSERT_TRUE(footprint);
    EXPECT_EQ(footprint->type(), kvo::GeometryBuffer::Type::Polygon);
    const ymr::BBox2d box = footprint->GetBBox2d();
    EXPECT_EQ(box.min[0], 500000);
    EXPECT_EQ(box.max[0], 500010);
    EXPECT_EQ(box.max[1], 5400008);
    buildings.EndQuery();

    qmx::Models models(db.get());
    const fdo::Expression house0 = qmx::DbObject::Equals(L"NAME", fdo::Value(L"house0.sff"));
    ASSERT_TRUE(models.Query(&house0) && models.Next());
    kvo::SffFile sff;
    ASSERT_TRUE(kvo::SffFile::FromBytes(models.Data(), sff));
    // Ground 2, four walls 8, two gables 4, roof 2; relative to the lowest corner.
    EXPECT_EQ(sff.triangleCount(), 16u);
    EXPECT_EQ(sff.bounds().max[2], 9.0);
    EXPECT_EQ(sff.bounds().min[0], 0.0);
    bool textured = false;
    for (const auto& m : sff.materials) {
        textured = textured || m.texture == L"tex/wall.png";
    }
    EXPECT_TRUE(textured);
    models.EndQuery();
    EXPECT_EQ(count(*db, L"MODELS"), 3);
    qmx::Textures textures(db.get());
    ASSERT_TRUE(textures.Query() && textures.Next());
    EXPECT_EQ(textures.Name(), L"tex/wall.png");
    EXPECT_EQ(textures.Data().size(), readAll(root + "tex/wall.png").size());
    EXPECT_FALSE(textures.Next()) << "each texture once";
    textures.EndQuery();

    EXPECT_EQ(count(*db, L"SURFACES"), 1);
    qmx::DbObject surfaces(db.get(), L"SURFACES");
    ASSERT_TRUE(surfaces.Query() && surfaces.Next());
    qmx::TinSurface tin(db.get());
    ASSERT_TRUE(tin.Init(surfaces.GetText(L"NAME")));
    EXPECT_EQ(tin.GetNumPoints(), 4);
    EXPECT_EQ(tin.GetNumTriangles(), 2);
}

TEST_F(FmeFixture, ManyBatchesKeepTheFileOrder)
{
    ymrtest::CityOptions o;
    o.buildings = 700;
    ASSERT_TRUE(ymrtest::writeCity(root + "city.gml", o));
    const fmetest::Outcome r = convertCity(root + "city.gml", root + "city.qmx");
    ASSERT_EQ(r.result, 0) << r.error;
    auto db = open(root + "city.qmx");
    ASSERT_TRUE(db);
    qmx::DbObject buildings(db.get(), L"BUILDINGS");
    ASSERT_TRUE(buildings.Query());
    int n = 0;
    while (buildings.Next()) {
        ASSERT_EQ(buildings.GetText(L"EXTERNAL_ID"), L"house" + std::to_wstring(n));
        ++n;
    }
    EXPECT_EQ(n, 700);
}

TEST_F(FmeFixture, UnusualMarkupConvertsAsTheSameCityInAnotherEncoding)
{
    // UTF-8 files are cut into batches as they stand, others are read and written again: both
    // must give the parser the same city, texts whole.
    ymrtest::CityOptions o;
    o.buildings = 300;
    o.texture = "tex/wall.png";
    o.relief = true;
    o.rootAttributes = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    o.extraMember =
        "<!-- before --><bldg:Building gml:id='odd' xmlns:x=\"urn:x\" x:note=\"a > b\">"
        "<gml:name>Caf&#xe9; &lt;M&#252;ller&gt; <![CDATA[& <Co>]]> <!-- inside -->Ltd</gml:name>"
        "<gml:description>one\r\ntwo &quot;q&quot; &apos;a&apos;</gml:description>"
        "<gen:stringAttribute name=\"n&amp;m\"><gen:value>v&#x20AC;</gen:value></gen:stringAttribute>"
        "<?note an instruction?><x:empty/>"
        "<bldg:lod2Solid><gml:Solid><gml:exterior><gml:CompositeSurface><gml:surfaceMember>"
        "<gml:Polygon gml:id=\"odd1\"><gml:exterior><gml:LinearRing>"
        "<gml:posList srsDimension='3'>500000 5400000 0 500010 5400000 0 500010 5400010 0 500000 "
        "5400000 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>"
        "</gml:CompositeSurface></gml:exterior></gml:Solid></bldg:lod2Solid></bldg:Building>";
    kvo::File::CheckCreateDirectory(kvo::U2W(root + "tex"));
    QImage wall(2, 2, QImage::Format_RGB32);
    wall.fill(Qt::gray);
    ASSERT_TRUE(wall.save(QString::fromStdString(root + "tex/wall.png")));
    ASSERT_TRUE(ymrtest::writeCity(root + "utf8.gml", o));
    const QString text = QString::fromUtf8(QByteArray::fromStdString(readAll(root + "utf8.gml")));
    QString latin = text;
    latin.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"ISO-8859-1\""));
    std::ofstream(root + "latin1.gml", std::ios::binary) << latin.toLatin1().toStdString();

    for (const std::string name : {"utf8", "latin1"}) {
        const fmetest::Outcome r = convertCity(root + name + ".gml", root + name + ".qmx");
        ASSERT_EQ(r.result, 0) << name << ": " << r.error;
    }
    const std::string rows = dumpRows(root + "utf8.qmx");
    EXPECT_EQ(rows, dumpRows(root + "latin1.qmx"));
    EXPECT_NE(rows.find("NAME=House 299;"), std::string::npos);
    auto db = open(root + "utf8.qmx");
    qmx::DbObject buildings(db.get(), L"BUILDINGS");
    const fdo::Expression odd = qmx::DbObject::Equals(L"EXTERNAL_ID", fdo::Value(L"odd"));
    ASSERT_TRUE(buildings.Query(&odd) && buildings.Next());
    EXPECT_EQ(buildings.GetText(L"NAME"), L"Caf\u00e9 <M\u00fcller> & <Co> Ltd");
    EXPECT_EQ(buildings.GetText(L"DESCRIPTION"), L"one\ntwo \"q\" 'a'");
    EXPECT_EQ(buildings.GetText(L"n_m"), L"v\u20ac");
}

TEST_F(FmeFixture, TheLevelOfDetailChoosesTheGeometry)
{
    ASSERT_TRUE(ymrtest::writeCity(root + "city.gml"));
    struct Case
    {
        const char* lod;
        int64_t buildings;
    } cases[] = {{"2", 4}, {"MAX", 4}, {"1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lod);
        const std::string out = root + "city" + c.lod + ".qmx";
        const fmetest::Outcome r = convertCity(root + "city.gml", out, c.lod);
        ASSERT_EQ(r.result, 0) << r.error;
        auto db = open(out);
        EXPECT_EQ(count(*db, L"BUILDINGS"), c.buildings);
    }
    EXPECT_NE(readAll(root + "fme.log").find("no geometry at the level of detail 1"), std::string::npos);
}

TEST_F(FmeFixture, RefusedAndBrokenFilesReadNothingOutsideAndKeepTheEarlierResult)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort());
    std::ofstream(root + "secret.txt") << "secret";
    ASSERT_TRUE(ymrtest::writeCity(root + "good.gml"));
    const std::string good = readAll(root + "good.gml");

    struct Case
    {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE core:CityModel [<!ENTITY x SYSTEM \"" + url + "/e\">]>" +
             good.substr(good.find("<core:CityModel")),
         "DTD"},
        {"an external DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE core:CityModel SYSTEM \"" + url + "/d.dtd\">" +
             good.substr(good.find("<core:CityModel")),
         "DTD"},
        {"a local entity",
         "<?xml version=\"1.0\"?><!DOCTYPE core:CityModel [<!ENTITY s SYSTEM \"" + root + "secret.txt\">]>" +
             good.substr(good.find("<core:CityModel")),
         "DTD"},
        {"a truncated file", good.substr(0, good.size() * 2 / 3), "not well formed (line"},
        {"no CityGML", "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"/>",
         "no CityGML"},
        {"no XML", "not xml at all", "not well formed"},
        {"tags that do not nest",
         good.substr(0, good.rfind("</bldg:Building>")) + "</bldg:BuildingPart>" +
             good.substr(good.rfind("</bldg:Building>") + 16),
         "not well formed (line"},
        {"an undeclared entity",
         good.substr(0, good.find("House 0")) + "&secret;" + good.substr(good.find("House 0")),
         "not declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(root + "bad.gml", std::ios::trunc) << c.text;
        std::ofstream(root + "bad.qmx", std::ios::trunc) << "earlier result";
        const fmetest::Outcome r = convertCity(root + "bad.gml", root + "bad.qmx");
        EXPECT_NE(r.result, 0);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_EQ(readAll(root + "bad.qmx"), "earlier result");
        EXPECT_FALSE(kvo::File::Exists(kvo::U2W(root + "bad.qmx.part")));
    }
    EXPECT_FALSE(server.waitForNewConnection(200)) << "nothing was fetched";
}

TEST_F(FmeFixture, SchemasAndTexturesElsewhereAreNotFetched)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort());
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(root + "secret.png")));
    kvo::File::CheckCreateDirectory(kvo::U2W(root + "city"));
    for (const std::string& texture : {url + "/tex.png", std::string("../secret.png"), root + "secret.png"}) {
        SCOPED_TRACE(texture);
        std::remove((root + "fme.log").c_str());
        ymrtest::CityOptions o;
        o.buildings = 2;
        o.texture = texture;
        o.rootAttributes = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\""
                           "http://www.opengis.net/citygml/2.0 " +
                           url + "/cityGMLBase.xsd\"";
        ASSERT_TRUE(ymrtest::writeCity(root + "city/city.gml", o));
        const fmetest::Outcome r = convertCity(root + "city/city.gml", root + "city.qmx");
        ASSERT_EQ(r.result, 0) << r.error;
        auto db = open(root + "city.qmx");
        EXPECT_EQ(count(*db, L"BUILDINGS"), 2);
        EXPECT_EQ(count(*db, L"TEXTURES"), 0);
        EXPECT_NE(readAll(root + "fme.log").find("left out"), std::string::npos);
    }
    EXPECT_FALSE(server.waitForNewConnection(200)) << "nothing was fetched";
}

} // namespace
