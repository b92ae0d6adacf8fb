// Files as GDAL writes them for other programs: every kind of geometry a GeoPackage or SpatiaLite
// file holds, rows without geometry, NULL values, and columns named with spaces and letters
// beyond ASCII. What GDAL itself reads back from the file is what the model must hold.

#include "GdalTools.h"
#include "VectorFixture.h"

#include "YMR_Data/CityObject.h"

#include <QFile>

#include <algorithm>

using namespace ymrtest;

namespace {

using Parts = std::vector<std::vector<kvo::GeometryBuffer::Point>>;

// The point lists of a geometry as GDAL reads it, curves made lines: a point, each line, each
// ring of each polygon, in order, through every collection.
void gdalParts(OGRGeometryH g, Parts& out)
{
    const OGRwkbGeometryType flat = wkbFlatten(OGR_G_GetGeometryType(g));
    if (flat == wkbPoint || flat == wkbLineString || flat == wkbLinearRing) {
        out.emplace_back();
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i) {
            out.back().push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i), OGR_G_GetZ(g, i)});
        }
        return;
    }
    for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
        gdalParts(OGR_G_GetGeometryRef(g, i), out);
    }
}

// External id -> parts, of every feature of the first layer that has a geometry.
std::map<std::wstring, Parts> gdalFeatures(const std::string& file)
{
    std::map<std::wstring, Parts> out;
    GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds) {
        return out;
    }
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (g && !OGR_G_IsEmpty(g)) {
            OGRGeometryH linear = OGR_G_GetLinearGeometry(g, 0, nullptr);
            gdalParts(linear, out[kvo::U2W(OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "id")))]);
            OGR_G_DestroyGeometry(linear);
        }
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return out;
}

// The same points, a ring maybe in the other direction (the import turns outer rings
// counter-clockwise).
void expectSameParts(const Parts& got, const Parts& wanted)
{
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        ASSERT_EQ(got[i].size(), wanted[i].size());
        auto same = [&](bool reversed) {
            for (size_t k = 0; k < wanted[i].size(); ++k) {
                const auto& a = got[i][reversed ? wanted[i].size() - 1 - k : k];
                const auto& b = wanted[i][k];
                if (std::abs(a.x - b.x) > 1e-6 || std::abs(a.y - b.y) > 1e-6 || std::abs(a.z - b.z) > 1e-6) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(same(false) || same(true));
    }
}

} // namespace

TEST_F(VectorFixture, EveryKindOfGeometryGdalWritesImportsAsItsParts)
{
    using GType = kvo::GeometryBuffer::Type;
    struct Kind
    {
        const char* id;
        std::string wkt;
        GType type;
        bool is3d;
        bool surfaceOfPatches = false; // a TIN, polyhedral surface or triangle, which SpatiaLite lacks
    };
    const Kind kinds[] = {
        {"curve",
         "CURVEPOLYGON(COMPOUNDCURVE(CIRCULARSTRING(500020 5300000,500010 5300010,500000 5300000),"
         "(500000 5300000,500020 5300000)))",
         GType::Polygon, false},
        {"multisurface",
         "MULTISURFACE(CURVEPOLYGON(CIRCULARSTRING(500100 5300000,500110 5299990,500120 5300000,500110 "
         "5300010,"
         "500100 5300000)))",
         GType::MultiPolygon, false},
        {"measured", "POLYGON M((500200 5300000 1,500210 5300000 2,500210 5300010 3,500200 5300000 1))",
         GType::Polygon, false},
        {"3d", "MULTIPOLYGON Z(((500300 5300000 10,500310 5300000 11,500310 5300010 12,500300 5300000 10)))",
         GType::MultiPolygon, true},
        {"tin",
         "TIN Z(((500000 5300100 1,500010 5300100 2,500010 5300110 3,500000 5300100 1)),"
         "((500000 5300100 1,500010 5300110 3,500000 5300110 4,500000 5300100 1)))",
         GType::MultiPolygon, true, true},
        {"polyhedral",
         "POLYHEDRALSURFACE Z(((500100 5300100 0,500110 5300100 0,500110 5300110 0,500100 5300110 0,"
         "500100 5300100 0)),((500100 5300100 0,500110 5300100 0,500110 5300100 5,500100 5300100 5,"
         "500100 5300100 0)))",
         GType::MultiPolygon, true, true},
        {"triangle", "TRIANGLE((500200 5300100,500210 5300100,500210 5300110,500200 5300100))",
         GType::MultiPolygon, false, true},
        {"polygons",
         "GEOMETRYCOLLECTION(POLYGON((500300 5300100,500310 5300100,500310 5300110,500300 5300100)),"
         "MULTIPOLYGON(((500320 5300100,500330 5300100,500330 5300110,500320 5300100))))",
         GType::MultiPolygon, false},
        {"points", "GEOMETRYCOLLECTION(POINT(500400 5300100),MULTIPOINT((500410 5300100),(500420 5300100)))",
         GType::MultiPoint, false},
        {"lines",
         "GEOMETRYCOLLECTION(LINESTRING(500500 5300100,500510 5300110),"
         "CIRCULARSTRING(500520 5300100,500530 5300110,500540 5300100))",
         GType::MultiLineString, false},
    };
    for (const auto& [file, driver, options] :
         {std::tuple<std::string, const char*, std::vector<std::string>>{"kinds.gpkg", "GPKG", {}},
          {"kinds.sqlite", "SQLite", {"SPATIALITE=YES"}}}) {
        SCOPED_TRACE(file);
        const bool spatialite = options.size() == 1;
        ogrtest::Layer layer{"Gebäude mit Kurven",
                             32632,
                             wkbUnknown,
                             {{"id", OFTString}, {"Straßen name", OFTString}, {"höhe", OFTReal}}};
        for (const Kind& k : kinds) {
            if (!(spatialite && k.surfaceOfPatches)) {
                layer.features.push_back({k.wkt, {k.id, std::string("Straße ") + k.id, "7.5"}});
            }
        }
        // Rows without a geometry, and NULL values.
        layer.features.push_back({"", {"none", "ohne", "1"}});
        layer.features.push_back({"GEOMETRYCOLLECTION EMPTY", {"empty", "leer", ""}});
        layer.features.push_back({"POINT(500600 5300100)", {"nulls", "", ""}});
        const std::string path = this->path(file);
        ASSERT_TRUE(ogrtest::write(path, driver, {layer}, options));
        const auto wanted = gdalFeatures(path);
        ASSERT_EQ(wanted.size(), layer.features.size() - 2) << "GDAL reads every geometry back";

        MessageList messages;
        auto configs = connect(L"OGR: ", path, &messages);
        ASSERT_EQ(configs.size(), 1u);
        auto c = configs[0];
        EXPECT_EQ(c->sourceCoordSys, L"UTM84-32N");
        c->targetClassName = L"Buildings";
        c->propertyMappings[L"ExternalID"].setAttribute(L"id");
        c->propertyMappings[L"Name"].setAttribute(L"Straßen name");
        c->propertyMappings[L"RoofHeight"].setAttribute(L"höhe");
        const Counts n = run(*c);
        ASSERT_TRUE(n.ok) << kvo::W2U(c->importError());
        EXPECT_EQ(n.inserted, wanted.size());
        // The two rows without a geometry are named, not lost without a word; so are the points
        // and lines, which a class of buildings does not draw.
        ASSERT_EQ(c->importNotes().size(), 3u);
        EXPECT_NE(c->importNotes()[0].find(L"2 of the " + std::to_wstring(layer.features.size()) + L" rows"),
                  std::wstring::npos)
            << kvo::W2U(c->importNotes()[0]);
        EXPECT_NE(c->importNotes()[1].find(L"line feature(s)"), std::wstring::npos);
        EXPECT_NE(c->importNotes()[2].find(L"point feature(s)"), std::wstring::npos);

        kvo::CityObject o(model->Db(), L"Buildings");
        ASSERT_TRUE(o.querySequential());
        std::map<std::wstring, Parts> got;
        while (o.readNext()) {
            const std::wstring id = o.getExternalID();
            const auto g = o.getGeometry();
            ASSERT_TRUE(g) << kvo::W2U(id);
            got[id] = g->parts();
            const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                           [&](const Kind& k) { return kvo::U2W(k.id) == id; });
            if (kind != std::end(kinds)) {
                EXPECT_EQ(g->type(), kind->type) << kind->id;
                EXPECT_EQ(g->is3d(), kind->is3d) << kind->id;
                EXPECT_EQ(o.getText(L"Name"), L"Straße " + id);
                EXPECT_EQ(o.getValue(L"RoofHeight").AsReal(), 7.5);
            } else {
                EXPECT_EQ(id, L"nulls");
                EXPECT_TRUE(o.getValue(L"Name").IsNull());
                EXPECT_TRUE(o.getValue(L"RoofHeight").IsNull());
            }
        }
        o.endQuery();
        ASSERT_EQ(got.size(), wanted.size());
        for (const auto& [id, parts] : wanted) {
            SCOPED_TRACE(kvo::W2U(id));
            expectSameParts(got[id], parts);
        }
        c->removeFeatures(nullptr, nullptr);
    }
}

TEST_F(VectorFixture, ACollectionOfSeveralKindsFailsTheRunAndSaysWhy)
{
    const std::string path = this->path("mixed.gpkg");
    ASSERT_TRUE(ogrtest::write(
        path, "GPKG",
        {{"mixed",
          32632,
          wkbUnknown,
          {{"id", OFTString}},
          {{"POLYGON((500000 5300000,500010 5300000,500010 5300010,500000 5300000))", {"a"}},
           {"GEOMETRYCOLLECTION(POLYGON((500100 5300000,500110 5300000,500110 5300010,500100 5300000)),"
            "POINT(500150 5300000))",
            {"b"}}}}}));
    auto configs = connect(L"OGR: ", path);
    ASSERT_EQ(configs.size(), 1u);
    configs[0]->targetClassName = L"Buildings";
    const Counts n = run(*configs[0]);
    EXPECT_FALSE(n.ok);
    EXPECT_NE(
        configs[0]->importError().find(L"Feature 2 of Default:mixed: its geometry is a collection of parts "
                                       L"of several kinds"),
        std::wstring::npos)
        << kvo::W2U(configs[0]->importError());
    EXPECT_TRUE(rows(L"Buildings", L"Name").empty()) << "nothing of the run stays";
}

// Shapefiles keep their texts in a code page, which a .cpg file beside them names (or not, as
// older writers left it): the names arrive as they were written, as ogrinfo reads them where
// GDAL reads the code page itself.
TEST_F(VectorFixture, ShapefileTextsArriveInTheirCodePage)
{
    struct Case
    {
        const char* name;
        const char* encoding; // what ogr2ogr writes the texts in
        const char* cpg;      // the .cpg file's text; null: no .cpg file
        std::string text;
        bool gdalReads; // ogrinfo gives the same text
    } cases[] = {
        {"utf8", "UTF-8", "UTF-8", "Zürich Straße – Œuvre €", true},
        {"utf8number", "UTF-8", "65001", "Zürich Łódź Москва €", true},
        {"western", "CP1252", "CP1252", "Zürich Straße – Œuvre €", true},
        {"cyrillic", "CP1251", "ANSI 1251", "Москва – улица", true},
        {"cyrillicname", "CP1251", "CP1251", "Москва – улица", true},
        {"latin2", "ISO-8859-2", "ISO-8859-2", "Łódź Żółć ąę", true},
        // The code page in the .dbf's header (its language driver), no .cpg file.
        {"ldid", "LDID/87", nullptr, "Zürich Straße", true},
        // Windows code page numbers that GDAL's driver leaves as bytes.
        {"latin2number", "ISO-8859-2", "28592", "Łódź Żółć ąę", false},
        {"koi8number", "KOI8-R", "20866", "Москва улица", false},
        // No code page named: the bytes are read as Windows-1252, not lost.
        {"unnamed", "CP1252", nullptr, "Zürich Straße – “Œuvre” €", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string geojson = path(std::string(c.name) + ".geojson");
        writeFile(
            kvo::U2W(geojson),
            R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"id": "a", )"
            R"("name": ")" +
                c.text + R"("}, "geometry": {"type": "Point", "coordinates": [9.0, 48.0]}}]})");
        const std::string shp = path(std::string(c.name) + ".shp");
        ASSERT_TRUE(ogr2ogr({"-lco", QString("ENCODING=") + c.encoding, QString::fromStdString(shp),
                             QString::fromStdString(geojson)}));
        const QString cpg = QString::fromStdString(path(std::string(c.name) + ".cpg"));
        QFile::remove(cpg);
        if (c.cpg) {
            writeFile(cpg.toStdWString(), c.cpg);
        }
        auto configs = connect(L"OSGeo.SHP", shp);
        ASSERT_EQ(configs.size(), 1u);
        configs[0]->targetClassName = L"Buildings";
        configs[0]->propertyMappings[L"ExternalID"].setAttribute(L"id");
        configs[0]->propertyMappings[L"Name"].setAttribute(L"name");
        ASSERT_TRUE(run(*configs[0]).ok) << kvo::W2U(configs[0]->importError());
        EXPECT_EQ(kvo::W2U(rows(L"Buildings", L"Name").at(L"a")), c.text);
        if (c.gdalReads) {
            const std::string info =
                runTool(QStringLiteral("ogrinfo"), {"-q", "-al", QString::fromStdString(shp)});
            const std::string key = "name (String) = ";
            const size_t at = info.find(key);
            ASSERT_NE(at, std::string::npos) << info;
            EXPECT_EQ(info.substr(at + key.size(), info.find('\n', at) - at - key.size()), c.text);
        }
        configs[0]->removeFeatures(nullptr, nullptr);
    }
}

// A GeoJSON file names neither its features' identity nor its geometry column: properties called
// as the reader calls those keep their values, and the geometry its coordinate system.
TEST_F(VectorFixture, PropertiesNamedAsTheUnnamedColumnsKeepTheirValues)
{
    const std::string file = path("named.geojson");
    writeFile(
        kvo::U2W(file),
        R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"id": "a", )"
        R"("FeatId": "x-1", "Geometry": "point"}, "geometry": {"type": "Point", "coordinates": [9.0, 48.0]}}]})");
    MessageList messages;
    auto configs = connect(L"OGR: ", file, &messages);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_TRUE(messages.messages.empty()) << kvo::W2U(messages.messages.at(0));
    EXPECT_EQ(configs[0]->sourceCoordSys, L"LL84");
    configs[0]->targetClassName = L"Buildings";
    configs[0]->propertyMappings[L"ExternalID"].setAttribute(L"id");
    configs[0]->propertyMappings[L"Name"].setAttribute(L"FeatId");
    configs[0]->propertyMappings[L"ManualStyle"].setAttribute(L"Geometry");
    ASSERT_TRUE(run(*configs[0]).ok) << kvo::W2U(configs[0]->importError());
    EXPECT_EQ(rows(L"Buildings", L"Name").at(L"a"), L"x-1");
    EXPECT_EQ(rows(L"Buildings", L"ManualStyle").at(L"a"), L"point");
}
