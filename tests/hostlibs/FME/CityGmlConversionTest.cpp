// CityGML into model exchange files: content, batches, levels of detail, refused and broken files.

#include "FmeFixture.h"

#include "FME/CityGmlReader.h"
#include "FME/CityGmlToQmx.h"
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
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

using fmetest::FmeFixture;

// Opens in binary mode, so bytes and line ends come back unchanged. A file that cannot be opened
// gives an empty string, the same as an empty file, so comparisons against known text also prove
// that the file exists.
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
    // Opening read-only keeps SQLite from creating a missing file. A failed open gives an empty
    // dump, and two failed dumps compare equal, so callers also check the size or look for a known
    // row. The handle is closed even after a failure, because SQLite may have allocated it to
    // carry the error.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    // The table names are collected before any table is read, which lets the one statement handle
    // be finalized and used again for the rows.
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
        // The table name is quoted so that a keyword or an odd character in it cannot break the
        // statement. The order by rowid makes two dumps comparable as plain strings.
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // SQLite converts numbers to text when asked for their bytes, so one call serves
                // every column type. It must come before the call for the length, which then
                // counts the converted value. A null pointer stands for SQL NULL and also for a
                // value of zero length, so both are dumped as NULL.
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

// The table covers short codes, URNs, URLs and names without a number. Where a name joins a
// horizontal and a height system, the first one is expected: 25833 with 5783 gives EPSG:25833.
// Blanks around a name are ignored, and a name that says nothing gives an empty code.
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
        // Names without a system have an empty code and end here, as there is no definition to
        // compare.
        if (*c.code) {
            // The WKT names the same system for GDAL.
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            ASSERT_EQ(OSRSetFromUserInput(srs, kvo::W2U(cs.Wkt()).c_str()), OGRERR_NONE);
            // GDAL fills in an EPSG code at the root if it recognises the definition but finds no
            // code there. The next check reads that root code, so a WKT of the wrong system fails
            // even when the code string is right.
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
    // This is GDAL's own reading of the system, the reference for both names below.
    ASSERT_EQ(OSRSetFromUserInput(own, "ESRI:102100"), OGRERR_NONE);
    // The second name adds an EPSG height system. Its code must not be mistaken for that of the
    // horizontal part, and the height part must not make the result a compound system.
    for (const char* srsName :
         {"urn:ogc:def:crs:ESRI::102100", "urn:ogc:def:crs,crs:ESRI::102100,crs:EPSG::5783"}) {
        SCOPED_TRACE(srsName);
        const fdo::CoordSys cs = fme::QmxWriter::CoordSysFromSrsName(srsName);
        EXPECT_EQ(cs.Code(), L"ESRI:102100");
        OGRSpatialReferenceH read = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRSetFromUserInput(read, kvo::W2U(cs.Wkt()).c_str()), OGRERR_NONE);
        EXPECT_TRUE(OSRIsProjected(read));
        EXPECT_FALSE(OSRIsCompound(read)) << "heights stay numbers of the file";
        // The definitions themselves are compared, since a correct code alone would not show that
        // the WKT is still the projected system.
        EXPECT_TRUE(OSRIsSame(read, own));
        OSRDestroySpatialReference(read);
    }
    OSRDestroySpatialReference(own);
}

TEST_F(FmeFixture, AnLod2CityBecomesFeaturesModelsTexturesAndASurface)
{
    kvo::File::CheckCreateDirectory(kvo::U2W(root + "tex"));
    // The image has to be a real file under the output root, because its bytes are compared with
    // the stored texture further down.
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
    // The sixteen numbers are a 4 by 4 matrix written row by row, with the shift at the end of the
    // first three rows: 500000, 5400000, 0. The model itself can then keep small coordinates near
    // its own origin.
    EXPECT_EQ(buildings.GetText(L"MODEL_XFORM"), L"1,0,0,500000,0,1,0,5400000,0,0,1,0,0,0,0,1");
    const kvo::GeometryBufferPtr footprint = kvo::GeometryBuffer::FromWkb(buildings.Get(L"GEOMETRY").Blob());
    ASSERT_TRUE(footprint);
    EXPECT_EQ(footprint->type(), kvo::GeometryBuffer::Type::Polygon);
    // The footprint stays in map coordinates, unlike the model: it starts at 500000 and is 10
    // wide, and its upper edge lies at 5400008.
    const ymr::BBox2d box = footprint->GetBBox2d();
    EXPECT_EQ(box.min[0], 500000);
    EXPECT_EQ(box.max[0], 500010);
    EXPECT_EQ(box.max[1], 5400008);
    buildings.EndQuery();

    qmx::Models models(db.get());
    // The model is looked up by the same name that the building row holds in MODEL_URI, which ties
    // the two tables together.
    const fdo::Expression house0 = qmx::DbObject::Equals(L"NAME", fdo::Value(L"house0.sff"));
    ASSERT_TRUE(models.Query(&house0) && models.Next());
    kvo::SffFile sff;
    ASSERT_TRUE(kvo::SffFile::FromBytes(models.Data(), sff));
    // Ground 2, four walls 8, two gables 4, roof 2; relative to the lowest corner.
    EXPECT_EQ(sff.triangleCount(), 16u);
    // The top of the model equals the ROOFHEIGHT checked above, and the lower bound of 0 shows
    // that the shift of 500000 has been taken out of the vertices.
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
    // The stored data is as long as the image file. Only the length is compared here, not the
    // bytes.
    EXPECT_EQ(textures.Data().size(), readAll(root + "tex/wall.png").size());
    // Three buildings use this one image, so a second row would mean that it was stored once per
    // building.
    EXPECT_FALSE(textures.Next()) << "each texture once";
    textures.EndQuery();

    EXPECT_EQ(count(*db, L"SURFACES"), 1);
    qmx::DbObject surfaces(db.get(), L"SURFACES");
    ASSERT_TRUE(surfaces.Query() && surfaces.Next());
    qmx::TinSurface tin(db.get());
    // The surface is opened by the name found in its row. Two triangles have six corners, so four
    // points mean that the two corners on the common edge are shared and not stored twice.
    ASSERT_TRUE(tin.Init(surfaces.GetText(L"NAME")));
    EXPECT_EQ(tin.GetNumPoints(), 4);
    EXPECT_EQ(tin.GetNumTriangles(), 2);
}

TEST_F(FmeFixture, ManyBatchesKeepTheFileOrder)
{
    ymrtest::CityOptions o;
    // Enough buildings for several batches, so results finished out of turn would show up as rows
    // in the wrong order.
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
        // The expected id is built from the running number, so a swapped, missing or repeated row
        // stops the test at the first place where the order breaks. The count after the loop
        // catches rows missing at the end.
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
    // With this many buildings the city spans more than one batch, and the odd member has to
    // survive the cutting as well.
    o.buildings = 300;
    o.texture = "tex/wall.png";
    o.relief = true;
    o.rootAttributes = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    // The member gathers markup that a simple scan for tags could misread: a comment ahead of the
    // building, an id in single quotes, a '>' inside an attribute value, CDATA holding angle
    // brackets, a processing instruction and an empty element of a foreign namespace. Its
    // characters beyond ASCII are written as references, so the euro sign survives in Latin-1,
    // which has no byte for it.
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
    // The declaration has to match the bytes written below. The replacement relies on the city
    // file spelling the encoding in exactly this way; with another spelling the second file would
    // still claim to be UTF-8.
    latin.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"ISO-8859-1\""));
    std::ofstream(root + "latin1.gml", std::ios::binary) << latin.toLatin1().toStdString();

    for (const std::string name : {"utf8", "latin1"}) {
        const fmetest::Outcome r = convertCity(root + name + ".gml", root + name + ".qmx");
        ASSERT_EQ(r.result, 0) << name << ": " << r.error;
    }
    const std::string rows = dumpRows(root + "utf8.qmx");
    // Tables, rows and blobs must all agree, not just the texts that are checked one by one below.
    EXPECT_EQ(rows, dumpRows(root + "latin1.qmx"));
    // This guards against two empty dumps passing as equal. House 299 is the last of the 300
    // numbered from 0.
    EXPECT_NE(rows.find("NAME=House 299;"), std::string::npos);
    auto db = open(root + "utf8.qmx");
    qmx::DbObject buildings(db.get(), L"BUILDINGS");
    const fdo::Expression odd = qmx::DbObject::Equals(L"EXTERNAL_ID", fdo::Value(L"odd"));
    ASSERT_TRUE(buildings.Query(&odd) && buildings.Next());
    // References are resolved, the CDATA content is kept without its marks, and the comment
    // vanishes, leaving the single space that stood before it.
    EXPECT_EQ(buildings.GetText(L"NAME"), L"Caf\u00e9 <M\u00fcller> & <Co> Ltd");
    // XML turns the CR LF of the source into a single LF before the text is handed on.
    EXPECT_EQ(buildings.GetText(L"DESCRIPTION"), L"one\ntwo \"q\" 'a'");
    // The attribute is called n&m in the file, and its column is n_m.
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
    // The city has geometry at level 2, so "2" and "MAX" find all four buildings. Asking for level
    // 1 finds none, yet the conversion still succeeds and leaves a file with an empty table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lod);
        const std::string out = root + "city" + c.lod + ".qmx";
        const fmetest::Outcome r = convertCity(root + "city.gml", out, c.lod);
        ASSERT_EQ(r.result, 0) << r.error;
        auto db = open(out);
        EXPECT_EQ(count(*db, L"BUILDINGS"), c.buildings);
    }
    // A result without buildings must be explained in the log, otherwise it would look like an
    // empty city.
    EXPECT_NE(readAll(root + "fme.log").find("no geometry at the level of detail 1"), std::string::npos);
}

TEST_F(FmeFixture, RefusedAndBrokenFilesReadNothingOutsideAndKeepTheEarlierResult)
{
    // A server on a free local port stands for the outside world. An attempt to fetch an entity,
    // DTD, schema or texture from its address would arrive here as a connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort());
    std::ofstream(root + "secret.txt") << "secret";
    ASSERT_TRUE(ymrtest::writeCity(root + "good.gml"));
    // The broken cases are cut from a city that is valid, so what fails is the damage done to it
    // and not some other flaw.
    const std::string good = readAll(root + "good.gml");

    // Each case pairs a text with a part of the error it must give. The DTD cases put a new prolog
    // before the root element of the good city. The nesting case swaps the last
    // "</bldg:Building>", 16 characters long, for the end tag of a part. The undeclared entity is
    // placed inside the name of the first house.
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
        // This stands for the output of an earlier run. A failed conversion has to leave it byte
        // for byte as it was, so a new result may replace it only once it is complete.
        std::ofstream(root + "bad.qmx", std::ios::trunc) << "earlier result";
        const fmetest::Outcome r = convertCity(root + "bad.gml", root + "bad.qmx");
        EXPECT_NE(r.result, 0);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_EQ(readAll(root + "bad.qmx"), "earlier result");
        // The partial file beside the output must be gone too after a failure.
        EXPECT_FALSE(kvo::File::Exists(kvo::U2W(root + "bad.qmx.part")));
    }
    // A connection made during the conversions would still be queued by the system, so one short
    // wait at the end covers all the cases.
    EXPECT_FALSE(server.waitForNewConnection(200)) << "nothing was fetched";
}

// References to places outside the city's folder are not errors: the buildings convert, the
// texture is dropped, and the log says so.
TEST_F(FmeFixture, SchemasAndTexturesElsewhereAreNotFetched)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort());
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The image really exists and is readable. Its absence from the result therefore comes from
    // where it lies and not from a failed load.
    ASSERT_TRUE(image.save(QString::fromStdString(root + "secret.png")));
    kvo::File::CheckCreateDirectory(kvo::U2W(root + "city"));
    // Three ways out of the folder of the city file: a URL, a relative path that climbs to the
    // parent, and an absolute path.
    for (const std::string& texture : {url + "/tex.png", std::string("../secret.png"), root + "secret.png"}) {
        SCOPED_TRACE(texture);
        // The log is removed before each round, so the remark found below belongs to this texture
        // and not to the one before.
        std::remove((root + "fme.log").c_str());
        ymrtest::CityOptions o;
        o.buildings = 2;
        o.texture = texture;
        // The schema location points at the same server, which lets the final check cover schemas
        // as well as textures.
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

// A host's log callback that throws from the converter's remark, on a worker thread.
void refuseTextureRemarks(int severity, const char* message)
{
    // Other messages pass, so the conversion gets as far as the texture remark before it fails.
    if (severity == fme::ConversionLog::Warning && std::strstr(message, "Texture '")) {
        throw std::runtime_error("the host refused the remark");
    }
}

TEST_F(FmeFixture, AnExceptionOnAWorkerFailsTheConversionInsteadOfTheProcess)
{
    ymrtest::CityOptions o;
    o.buildings = 600; // several batches, so the failing one is not the last
    // The texture lies outside the city's folder, so it leads to a remark, and that remark is what
    // makes the callback throw.
    o.texture = "http://127.0.0.1:1/tex.png";
    ASSERT_TRUE(ymrtest::writeCity(root + "city.gml", o));
    // Both ways of reading have to carry the exception from the worker to the caller. One that
    // escaped from a thread would end the whole process.
    for (const auto mode : {fme::CityGmlReader::Mode::On, fme::CityGmlReader::Mode::Off}) {
        SCOPED_TRACE(mode == fme::CityGmlReader::Mode::On ? "own reader" : "library parser");
        fme::CityGmlReader::SetMode(mode);
        std::ofstream(root + "city.qmx", std::ios::trunc) << "earlier result";
        fme::ConversionLog log(&refuseTextureRemarks, "");
        EXPECT_FALSE(
            fme::CityGmlToQmx::Run(kvo::U2W(root + "city.gml"), kvo::U2W(root + "city.qmx"), "MAX", log));
        // The message of the exception is kept behind a fixed beginning, so the user sees the
        // host's own reason.
        EXPECT_EQ(log.lastError(), "The CityGML file cannot be converted: the host refused the remark");
        EXPECT_EQ(readAll(root + "city.qmx"), "earlier result");
        EXPECT_FALSE(kvo::File::Exists(kvo::U2W(root + "city.qmx.part")));
    }
    // The mode is shared by the whole process, so it is set back for the tests that run after this
    // one.
    fme::CityGmlReader::SetMode(fme::CityGmlReader::Mode::On);
}

// The log's lines without their times, in their order.
std::string logLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string out, line;
    while (std::getline(in, line)) {
        // Everything up to the first '|' is cut off. A line without one is kept whole, because
        // adding 1 to npos wraps round to 0.
        out += line.substr(line.find('|') + 1) + "\n";
    }
    return out;
}

// A building without an id, with parts, interior rings, every kind of attribute, an envelope,
// positions one by one and numbers in every plain form; a second member without an id on the
// same line, after text of several bytes per character.
const char* const kRichMember =
    "<bldg:Building gml:id=\"rich\"><gml:name>Caf\u00e9 \U0001F3E0</gml:name>"
    "<gml:description>two\nlines</gml:description>"
    "<gml:boundedBy><gml:Envelope srsName=\"EPSG:32632\" srsDimension=\"3\">"
    "<gml:lowerCorner>500000 5400000 0</gml:lowerCorner><gml:upperCorner>500030 5400030 12"
    "</gml:upperCorner></gml:Envelope></gml:boundedBy><core:creationDate>2020-01-02</core:creationDate>\n"
    "<gen:stringAttribute name=\"s\"><gen:value>text</gen:value></gen:stringAttribute>"
    "<gen:intAttribute name=\"i\"><gen:value>-42</gen:value></gen:intAttribute>"
    "<gen:doubleAttribute name=\"d\"><gen:value>2.5e1</gen:value></gen:doubleAttribute>"
    "<gen:dateAttribute name=\"t\"><gen:value>2001-02-03</gen:value></gen:dateAttribute>"
    "<gen:uriAttribute name=\"u\"><gen:value>http://example.org/x</gen:value></gen:uriAttribute>"
    "<bldg:class>1000</bldg:class><bldg:function codeSpace=\"x\">1010</bldg:function><bldg:usage>1020"
    "</bldg:usage><bldg:yearOfConstruction>1990</bldg:yearOfConstruction><bldg:roofType>3100</bldg:roofType>"
    "<bldg:measuredHeight uom=\"m\">12.5</bldg:measuredHeight><bldg:storeysAboveGround>3"
    "</bldg:storeysAboveGround><bldg:storeyHeightsAboveGround uom=\"m\">3 3 "
    "3</bldg:storeyHeightsAboveGround>\n"
    "<bldg:lod2MultiSurface><gml:MultiSurface srsName=\"EPSG:32632\" srsDimension=\"3\"><gml:surfaceMember>"
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:pos>500000 5400000 0</gml:pos>"
    "<gml:pos>500000 5400030 0</gml:pos><gml:pos>500030 5400030 0</gml:pos><gml:pos>500030 5400000 "
    "0</gml:pos>"
    "<gml:pos>500000 5400000 0</gml:pos></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing>"
    "<gml:posList>500010 5400010 0 500020 5400010 0 500020 5400020 0 500010 5400020 0 500010 5400010 0"
    "</gml:posList></gml:LinearRing></gml:interior></gml:Polygon></gml:surfaceMember>"
    "<gml:surfaceMember><gml:Polygon gml:id=\"rich_wall\"><gml:exterior><gml:LinearRing>"
    "<gml:posList srsDimension=\"3\" count=\"5\">500000 5400000 0 500030 5400000 0 500030 5400000 12 "
    "500000 5400000 12 500000 5400000 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
    "</gml:surfaceMember></gml:MultiSurface></bldg:lod2MultiSurface>\n"
    "<bldg:consistsOfBuildingPart><bldg:BuildingPart gml:id=\"rich_part\"><gml:name>\u00e4 "
    "\U0001F3E0</gml:name>"
    "<bldg:measuredHeight>4"
    "</bldg:measuredHeight><bldg:lod1Solid><gml:Solid><gml:exterior><gml:CompositeSurface><gml:surfaceMember>"
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>500000 5400000 4 500030 5400000 4 500030 "
    "5400030 4 500000 5400000 "
    "4</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>"
    "</gml:CompositeSurface></gml:exterior></gml:Solid></bldg:lod1Solid><bldg:boundedBy><bldg:RoofSurface>"
    "<bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:CompositeSurface><gml:surfaceMember>"
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>500000 5400000 12 500030 5400000 12 500015 "
    "5400015 14 500000 5400000 12</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
    "</gml:surfaceMember></gml:CompositeSurface></gml:surfaceMember></gml:MultiSurface></"
    "bldg:lod2MultiSurface>"
    "</bldg:RoofSurface></bldg:boundedBy></bldg:BuildingPart></bldg:consistsOfBuildingPart></bldg:Building>"
    "</core:cityObjectMember><core:cityObjectMember><bldg:Building><gml:name>\u00fc\u00fc no id</gml:name>"
    "<bldg:lod2Solid><gml:Solid><gml:exterior><gml:CompositeSurface><gml:surfaceMember><gml:Polygon>"
    "<gml:exterior><gml:LinearRing><gml:posList>500040.123456789 5400040.987654321 +0 500050. 5400040 .5e0 "
    "500050 5400050 1E0 500040.123456789 5400040.987654321 0</gml:posList></gml:LinearRing></gml:exterior>"
    "</gml:Polygon></gml:surfaceMember></gml:CompositeSurface></gml:exterior></gml:Solid></bldg:lod2Solid>"
    "</bldg:Building>";

// Runs the reader in one mode for a scope; the reader is on again after it.
struct ReaderMode
{
    explicit ReaderMode(fme::CityGmlReader::Mode mode) { fme::CityGmlReader::SetMode(mode); }
    // The destructor also runs when a failed ASSERT leaves the test early, so a switched-off
    // reader cannot leak into later tests. It sets the mode to On and not to the mode found
    // before, so these scopes must not be nested.
    ~ReaderMode() { fme::CityGmlReader::SetMode(fme::CityGmlReader::Mode::On); }
};

TEST_F(FmeFixture, TheOwnReaderGivesTheSameFileAsTheLibraryParser)
{
    // Every row and blob of the exchange file and every remark of the log are the same with the
    // own reader as with the library's parser; the reader must have read the plain, textured and
    // painted cities, and left the others (reliefs, model-level appearances, unusual markup) to
    // the parser.
    kvo::File::CheckCreateDirectory(kvo::U2W(root + "tex"));
    QImage wall(2, 2, QImage::Format_RGB32);
    wall.fill(Qt::gray);
    ASSERT_TRUE(wall.save(QString::fromStdString(root + "tex/wall.png")));
    // This appearance belongs to the model and not to a building, so it cannot go in as an extra
    // member. It is inserted into the finished text further down.
    const std::string modelAppearance =
        "<app:appearanceMember><app:Appearance><app:theme>paint</app:theme><app:surfaceDataMember>"
        "<app:X3DMaterial><app:diffuseColor>1 0 0</app:diffuseColor><app:target>#house0_p1</app:target>"
        "</app:X3DMaterial></app:surfaceDataMember></app:Appearance></app:appearanceMember>";
    struct Case
    {
        const char* name;
        ymrtest::CityOptions options;
        bool crlf;
        bool read; // by the own reader
    };
    // The cases are filled in by index, 0 to 12, so a new one needs a larger count here.
    std::vector<Case> cases(13);
    cases[0] = {"plain, two batches", {}, false, true};
    cases[0].options.buildings = 300;
    cases[1] = {"parts, rings, attributes, no ids", {}, false, true};
    // The rich member closes its own cityObjectMember and opens another, so this single option
    // adds two buildings, the second of them without an id.
    cases[1].options.extraMember = kRichMember;
    cases[2] = cases[1];
    cases[2].name = "the same with CRLF line ends";
    cases[2].crlf = true;
    cases[3] = cases[1];
    cases[3].name = "srsName only in geometry";
    // With no name at the root and no generated buildings, the coordinate system can come only
    // from the srsName on the envelope and the geometry of the rich member.
    cases[3].options.srsName = "";
    cases[3].options.buildings = 0;
    cases[4] = {"textured", {}, false, true};
    cases[4].options.texture = "tex/wall.png";
    cases[5] = {"relief", {}, false, false};
    cases[5].options.relief = true;
    cases[6] = {"model-level appearance", {}, false, false};
    cases[7] = {"texts the batches give whole", {}, false, true};
    cases[7].options.extraMember =
        "<!-- c --><bldg:Building gml:id='odd'><gml:name>a &amp; <![CDATA[b]]></gml:name></bldg:Building>";
    cases[8] = {"unusual markup", {}, false, false};
    cases[8].options.extraMember =
        "<bldg:Building gml:id='odd' xmlns:x=\"urn:x\" x:note=\"a > b\"><?note an instruction?><x:empty/>"
        "</bldg:Building>";
    cases[9] = {"materials", {}, false, true};
    cases[9].options.buildings = 2;
    cases[9].options.extraMember =
        "<bldg:Building gml:id=\"painted\"><app:appearance><app:Appearance><app:theme>paint</app:theme>"
        "<app:surfaceDataMember><app:X3DMaterial><app:diffuseColor>0.8 0.25 0.1</app:diffuseColor>"
        "<app:transparency>0.5</app:transparency><app:shininess>0.2</app:shininess>"
        "<app:target>#painted_p</app:target></app:X3DMaterial></app:surfaceDataMember></app:Appearance>"
        "</app:appearance><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember>"
        "<gml:Polygon gml:id=\"painted_p\"><gml:exterior><gml:LinearRing><gml:posList>500000 5400100 0 "
        "500010 5400100 0 500010 5400110 3 500000 5400100 0</gml:posList></gml:LinearRing></gml:exterior>"
        "</gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing>"
        "<gml:posList>500000 5400100 0 500010 5400110 3 500000 5400110 0 500000 5400100 0</gml:posList>"
        "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
        "</bldg:lod2MultiSurface></bldg:Building>";
    // Nested far deeper than any city: the reader leaves it to the parser instead of recursing
    // until the stack runs out.
    std::string deep = "<bldg:Building gml:id=\"deep\"><bldg:lod2MultiSurface><gml:MultiSurface>";
    // Each round opens two elements, so the polygon ends up 10000 levels deeper than usual.
    for (int i = 0; i < 5000; ++i) {
        deep += "<gml:surfaceMember><gml:CompositeSurface>";
    }
    deep += "<gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>500000 5400100 0 "
            "500010 5400100 0 500010 5400110 3 500000 5400100 0</gml:posList></gml:LinearRing></gml:exterior>"
            "</gml:Polygon></gml:surfaceMember>";
    // The same number of rounds closes the elements in reverse order, which keeps the text well
    // formed: depth is the one unusual thing about it.
    for (int i = 0; i < 5000; ++i) {
        deep += "</gml:CompositeSurface></gml:surfaceMember>";
    }
    deep += "</gml:MultiSurface></bldg:lod2MultiSurface></bldg:Building>";
    cases[10] = {"nested deeper than a city needs", {}, false, false};
    cases[10].options.extraMember = deep;
    // Short decimals are read by a shortcut of their own; signs, points at either end, long
    // digit strings and exponents must come out as the parser reads them.
    cases[11] = {"numbers in every spelling", {}, false, true};
    cases[11].options.buildings = 1;
    // The spellings mix forms of plain values: 5.0001e5 is 500010 and 5.40011E6 is 5400110. Others
    // have no digit before or after the point, a sign in front of a zero, or more digits than a
    // double can hold.
    cases[11].options.extraMember =
        "<bldg:Building gml:id=\"spelt\"><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember>"
        "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>+500000.0 5400100 -0.0 "
        "5.0001e5 5400100.000000000000000 0.1 500010.00000000001 5.40011E6 3.0000000000000000001 "
        "500004.999999999999999 5400104.123456789 .7 500000. 5400100 .0</gml:posList></gml:LinearRing>"
        "</gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></bldg:lod2MultiSurface>"
        "</bldg:Building>";
    // Texts are checked and columns counted eight bytes at a time while they are ASCII: names
    // with characters of two, three and four bytes at every offset of a word, lines of them ahead
    // of start tags without ids, texts with ']' that end no CDATA section, and short and long
    // decimals (15 digits read by the shortcut, 16 and more in full).
    cases[12] = {"multi-byte texts at every offset, made-up ids, brackets", {}, false, true};
    cases[12].options.buildings = 1;
    // The ASCII letters in front grow from none to eight, so the wide character starts at each
    // offset of an eight-byte word and then at the start of the next one.
    const char* const spellings[] = {"\u00fc",           "a\u00fc",       "ab\u20ac",
                                     "abc\U0001F600",    "abcd\u00fc",    "abcde\u20ac",
                                     "abcdef\U0001F600", "abcdefg\u00fc", "abcdefgh\u20acx"};
    std::string members;
    for (size_t i = 0; i < std::size(spellings); ++i) {
        // The first and last positions are spelt alike, so the ring closes exactly. 5000.1e2 is
        // another spelling of 500010.
        const std::string ring = "500000.000000000000001 5400000.00000001 -0 500010 5400000.000000001 .5 "
                                 "5000.1e2 5400010. +3 500000.000000000000001 5400000.00000001 -0";
        // The city file supplies the tags around the whole text, so members after the first close
        // the one before and open their own. At indexes 2, 5 and 8 a line break comes between
        // them, which changes the line and column at which the next building starts.
        members +=
            std::string(i ? "</core:cityObjectMember>" : "") + (i % 3 == 2 ? "\n" : "") +
            (i ? "<core:cityObjectMember>" : "") + "<bldg:Building><gml:name>" + spellings[i] +
            "</gml:name><gml:description>x]y]]z " + spellings[i] +
            "</gml:description><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon>"
            "<gml:exterior><gml:LinearRing><gml:posList>" +
            ring +
            "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>"
            "</gml:MultiSurface></bldg:lod2MultiSurface></bldg:Building>";
    }
    cases[12].options.extraMember = members;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string city = root + "city.gml";
        ASSERT_TRUE(ymrtest::writeCity(city, c.options));
        std::string text = readAll(city);
        // The case is recognised by its name, so renaming it in the table means renaming it here,
        // or the appearance is no longer inserted.
        if (c.name == std::string("model-level appearance")) {
            text.insert(text.rfind("</core:CityModel>"), modelAppearance);
        }
        if (c.crlf) {
            // The step of 2 passes the new CR and the LF after it. In "a\nb" the LF is found at 1,
            // moves to 2 after the insertion, and the search goes on at 3. A smaller step would
            // find the same LF again without end.
            for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
                text.insert(at, "\r");
            }
        }
        std::ofstream(city, std::ios::binary | std::ios::trunc) << text;
        std::string rows[2], logs[2];
        size_t read = 0;
        // The order matters: the count kept in read is that of the last run, so the own reader has
        // to come second.
        for (const auto mode : {fme::CityGmlReader::Mode::Off, fme::CityGmlReader::Mode::On}) {
            ReaderMode scope(mode);
            // The counter keeps running over conversions, so the batches of one run are the
            // difference between two readings.
            const size_t before = fme::CityGmlReader::BatchesRead();
            // Both runs use the same city, output and log paths, so the paths themselves cause no
            // difference. The old log has to go first, or the lines of the earlier run could count
            // towards this one.
            std::remove((root + "fme.log").c_str());
            const fmetest::Outcome r = convertCity(city, root + "city.qmx");
            ASSERT_EQ(r.result, 0) << r.error;
            const int i = mode == fme::CityGmlReader::Mode::On ? 1 : 0;
            rows[i] = dumpRows(root + "city.qmx");
            logs[i] = logLines(root + "fme.log");
            read = fme::CityGmlReader::BatchesRead() - before;
        }
        // Two failed dumps would both be empty and therefore equal, so a minimum size is required
        // before the comparison counts.
        EXPECT_GT(rows[0].size(), 1000u);
        // The dumps hold whole blobs, so a failure prints this short note and not both strings.
        EXPECT_TRUE(rows[0] == rows[1]) << "rows differ";
        EXPECT_EQ(logs[0], logs[1]);
        // Equal results alone would not show which reader did the work. The count tells whether
        // the own reader took at least one batch, and a case marked false must have left them all
        // to the parser.
        EXPECT_EQ(read > 0, c.read) << read;
        // These cases contain buildings without an id. The dumps were compared above, so finding
        // the generated prefix in one of them is enough.
        if (c.options.extraMember == kRichMember || c.options.extraMember == members) {
            EXPECT_NE(rows[1].find("EXTERNAL_ID=genID_"), std::string::npos)
                << "an id made up as the parser does";
        }
    }
}

} // namespace
