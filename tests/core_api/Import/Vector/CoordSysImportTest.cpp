// Sources in the coordinate systems users have, written by ogr2ogr -t_srs in the test: after the
// import every vertex is where PROJ's own cs2cs puts it.

#include "GdalTools.h"
#include "VectorFixture.h"

#include "YMR_Data/CityObject.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

using namespace ymrtest;

namespace {

using Ring = std::vector<kvo::GeometryBuffer::Point>;
using Vertices = std::map<std::wstring, Ring>;

double signedArea(const Ring& r)
{
    double a = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i) {
        a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    }
    return a / 2;
}

// The vertices of the first ring of each feature of a vector file, by its "id".
Vertices sourceVertices(const std::string& file)
{
    Vertices out;
    GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds) {
        return out;
    }
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(f), 0);
        auto& points = out[kvo::U2W(OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "id")))];
        for (int i = 0; i < OGR_G_GetPointCount(ring); ++i) {
            points.push_back({OGR_G_GetX(ring, i), OGR_G_GetY(ring, i), 0.0});
        }
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return out;
}

// The same vertices as cs2cs transforms them. cs2cs reads and writes geographic systems in
// their authority order (latitude first); the files hold longitude first.
Vertices cs2cs(const Vertices& in, const std::string& from, bool fromGeographic, const std::string& to,
               bool toGeographic)
{
    std::ostringstream input;
    input.precision(15);
    for (const auto& [id, points] : in) {
        for (const auto& p : points) {
            input << (fromGeographic ? p.y : p.x) << " " << (fromGeographic ? p.x : p.y) << "\n";
        }
    }
    std::istringstream output(runTool(
        "cs2cs", {"-d", "12", QString::fromStdString(from), QString::fromStdString(to)}, input.str()));
    Vertices out;
    for (const auto& [id, points] : in) {
        for (size_t i = 0; i < points.size(); ++i) {
            double a = 0, b = 0, z = 0;
            output >> a >> b >> z;
            out[id].push_back({toGeographic ? b : a, toGeographic ? a : b, 0.0});
        }
    }
    return out;
}

class CoordSysImport : public VectorFixture
{
protected:
    // A model whose database is in modelCode (the fixture's model is in UTM 32N).
    void useModel(const std::wstring& modelCode)
    {
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = modelCode;
        model = createModel(L"Town_" + std::to_wstring(++m_models), config);
        ASSERT_TRUE(model);
    }

    // The squares around a place, reprojected into EPSG:epsg by ogr2ogr, as a file of the given
    // name (its extension chooses the format).
    std::string writeSource(const std::string& name, double lon, double lat, int epsg)
    {
        const std::string geojson = path(name + ".wgs84.geojson");
        writeFile(kvo::U2W(geojson), squaresAround(lon, lat));
        const std::string out = path(name);
        EXPECT_TRUE(ogr2ogr({"-t_srs", QString("EPSG:%1").arg(epsg), QString::fromStdString(out),
                             QString::fromStdString(geojson)}))
            << name;
        return out;
    }

    // The imported vertices, by external id.
    Vertices modelVertices()
    {
        Vertices out;
        kvo::CityObject o(model->Db(), L"Buildings");
        o.querySequential();
        while (o.readNext()) {
            out[o.getExternalID()] = o.getGeometry()->parts().at(0);
        }
        o.endQuery();
        return out;
    }

    // The import turns outer rings counter-clockwise; Shapefiles keep them clockwise.
    void expectSameVertices(const Vertices& actual, const Vertices& wanted, double tolerance)
    {
        ASSERT_EQ(actual.size(), wanted.size());
        for (auto [id, points] : wanted) {
            SCOPED_TRACE(kvo::W2U(id));
            ASSERT_EQ(actual.count(id), 1u);
            const auto& got = actual.at(id);
            if ((signedArea(got) > 0) != (signedArea(points) > 0)) {
                std::reverse(points.begin(), points.end());
            }
            ASSERT_EQ(got.size(), points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_NEAR(got[i].x, points[i].x, tolerance) << "vertex " << i;
                EXPECT_NEAR(got[i].y, points[i].y, tolerance) << "vertex " << i;
            }
        }
    }

    // Connects, imports into Buildings with "id" as external id, and checks the result.
    std::shared_ptr<kvo::api::FdoDataImportConfig> importFile(const std::string& file,
                                                              const wchar_t* provider)
    {
        MessageList messages;
        auto configs = connect(provider, file, &messages);
        if (configs.size() != 1u) {
            ADD_FAILURE() << "no configuration for " << file;
            return nullptr;
        }
        auto c = configs[0];
        c->targetClassName = L"Buildings";
        c->propertyMappings[L"ExternalID"].setAttribute(L"id");
        const Counts n = run(*c);
        EXPECT_TRUE(n.ok) << kvo::W2U(c->importError());
        EXPECT_EQ(n.inserted, 2u);
        return c;
    }

    int m_models = 0;
};

} // namespace

TEST_F(CoordSysImport, NationalGridsDatumsAndProjectionsLandWhereProjPutsThem)
{
    useModel(L"LL84");
    struct Case
    {
        const char* name;
        int epsg;
        bool geographic;
        double lon, lat;     // where the data lies
        const wchar_t* code; // the source coordinate system the provider finds
    };
    const Case cases[] = {
        {"NAD27", 4267, true, -98.5, 39.5, L"EPSG:4267"},
        {"ETRS89", 4258, true, 10.0, 50.0, L"EPSG:4258"},
        {"GDA94", 4283, true, 147.0, -35.0, L"EPSG:4283"},
        {"British National Grid", 27700, false, -1.5, 52.0, L"EPSG:27700"},
        {"Lambert 93", 2154, false, 2.35, 48.85, L"EPSG:2154"},
        {"RD New", 28992, false, 5.1, 52.1, L"EPSG:28992"},
        {"Swiss LV95", 2056, false, 7.45, 46.95, L"EPSG:2056"},
        {"Swiss LV03", 21781, false, 8.5, 47.4, L"EPSG:21781"},
        {"NAD83 UTM 15N", 26915, false, -93.2, 44.9, L"EPSG:26915"},
        {"California III, US feet", 2227, false, -122.4, 37.8, L"EPSG:2227"},
        {"Web Mercator", 3857, false, 13.4, 52.5, L"WGS84.PseudoMercator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writeSource("src" + std::to_string(c.epsg) + ".shp", c.lon, c.lat, c.epsg);
        const auto config = importFile(file, L"OSGeo.SHP");
        ASSERT_TRUE(config);
        EXPECT_EQ(config->sourceCoordSys, c.code);
        const Vertices wanted =
            cs2cs(sourceVertices(file), "EPSG:" + std::to_string(c.epsg), c.geographic, "EPSG:4326", true);
        expectSameVertices(modelVertices(), wanted, 1e-7);
        config->removeFeatures(nullptr, nullptr);
    }
}

TEST_F(CoordSysImport, ModelInAProjectedSystemTakesGridsAndLongitudeLatitude)
{
    useModel(L"EPSG:25832");
    struct Case
    {
        const char* file;
        int epsg;
        bool geographic;
        const wchar_t* provider;
    };
    // A GeoPackage in the Swiss grid, GeoJSON in WGS 84, GML in ETRS89.
    const Case cases[] = {
        {"swiss.gpkg", 2056, false, L"OGR: "},
        {"wgs84.geojson", 4326, true, L"OGR: "},
        {"etrs89.gml", 4258, true, L"OGR: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = writeSource(c.file, 8.3, 47.2, c.epsg);
        const auto config = importFile(file, c.provider);
        ASSERT_TRUE(config);
        const Vertices wanted =
            cs2cs(sourceVertices(file), "EPSG:" + std::to_string(c.epsg), c.geographic, "EPSG:25832", false);
        expectSameVertices(modelVertices(), wanted, 1e-3);
        config->removeFeatures(nullptr, nullptr);
    }
}

TEST_F(CoordSysImport, ASourceWithoutCoordinateSystemSaysWhatToSet)
{
    useModel(L"LL84");
    const std::string file = writeSource("grid.shp", -1.5, 52.0, 27700);
    std::remove(path("grid.prj").c_str());

    MessageList messages;
    auto configs = connect(L"OSGeo.SHP", file, &messages);
    ASSERT_EQ(configs.size(), 1u);
    auto c = configs[0];
    EXPECT_EQ(c->sourceCoordSys, L"");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find(L"has no coordinate system"), std::wstring::npos);

    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"id");
    EXPECT_FALSE(run(*c).ok);
    EXPECT_NE(c->importError().find(L"The source has no coordinate system. Set its source coordinate system"),
              std::wstring::npos)
        << kvo::W2U(c->importError());
    EXPECT_TRUE(modelVertices().empty());

    // Told what it is, it imports; an unknown code is named as unknown, and why.
    c->sourceCoordSys = L"EPSG:999999";
    EXPECT_FALSE(run(*c).ok);
    EXPECT_EQ(c->importError(), L"The source coordinate system is unknown: EPSG:999999 (PROJ knows no "
                                L"coordinate system of this code)");
    c->sourceCoordSys = L"EPSG:27700";
    ASSERT_TRUE(run(*c).ok) << kvo::W2U(c->importError());
    expectSameVertices(modelVertices(), cs2cs(sourceVertices(file), "EPSG:27700", false, "EPSG:4326", true),
                       1e-7);

    // Or placed as a local drawing: metres from a position in a known system.
    c->removeFeatures(nullptr, nullptr);
    c->sourceCoordSys = L"XY-M";
    EXPECT_FALSE(run(*c).ok);
    EXPECT_NE(c->importError().find(L"place it with a position in a known coordinate system"),
              std::wstring::npos);
    c->posCoordSys = L"EPSG:27700";
    c->position = ymr::Vec<3, double>{{0.0, 0.0, std::nan("")}};
    ASSERT_TRUE(run(*c).ok) << kvo::W2U(c->importError());
    expectSameVertices(modelVertices(), cs2cs(sourceVertices(file), "EPSG:27700", false, "EPSG:4326", true),
                       1e-7);
}

TEST_F(CoordSysImport, StormTracksKeepTheirHeightsThroughADatumShift)
{
    // A track with heights in NAD27, as a Shapefile without a .prj.
    useModel(L"LL84");
    writeFile(root + L"track.geojson",
              R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"id": "t1"},
                  "geometry": {"type": "LineString", "coordinates": [[-90.1, 25.2, 120], [-90.6, 26.0, 250],
                  [-91.2, 27.1, 380]]}}]})");
    ASSERT_TRUE(
        ogr2ogr({"-s_srs", "EPSG:4326", "-t_srs", "EPSG:4267", QString::fromStdString(path("track.shp")),
                 QString::fromStdString(path("track.geojson"))}));
    std::remove(path("track.prj").c_str());
    auto c = connect(L"OSGeo.SHP", path("track.shp")).at(0);
    c->targetClassName = L"Buildings";
    c->propertyMappings[L"ExternalID"].setAttribute(L"id");
    c->sourceCoordSys = L"EPSG:4267";
    ASSERT_TRUE(run(*c).ok) << kvo::W2U(c->importError());

    kvo::CityObject o(model->Db(), L"Buildings");
    ASSERT_TRUE(o.querySequential() && o.readNext());
    const auto geometry = o.getGeometry();
    o.endQuery();
    ASSERT_TRUE(geometry->is3d());
    const Ring& got = geometry->parts().at(0);
    const double heights[] = {120, 250, 380};
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(got[i].z, heights[i]) << "vertex " << i;
    }
}

// Heights come into the model in its height unit: US feet of a compound source become metres of
// a model in UTM, as PROJ's own transformation into a compound system in metres carries them;
// where both systems have a height axis PROJ converts them itself, and only once.
TEST_F(CoordSysImport, HeightsInUsFeetBecomeTheModelsHeightUnit)
{
    const std::string gpkg = path("spot.gpkg");
    ogrtest::Layer l{"spots", 2263, wkbPolygon25D, {{"id", OFTString}}};
    l.features.push_back(
        {"POLYGON Z ((987000 210000 100, 987100 210000 100, 987100 210100 150, 987000 210000 100))", {"a"}});
    ASSERT_TRUE(ogrtest::write(gpkg, "GPKG", {l}));
    const double surveyFoot = 1200.0 / 3937.0;
    const struct
    {
        const wchar_t* source;
        const wchar_t* model;
        const char* reference; // PROJ's target for the same points
    } cases[] = {
        {L"EPSG:2263+6360", L"UTM84-18N", "EPSG:32618+5703"},
        {L"EPSG:2263+6360", L"EPSG:32618+5703", "EPSG:32618+5703"},
        {L"EPSG:2263", L"UTM84-18N", "EPSG:32618+5703"}, // heights in the plane's US feet
        {L"EPSG:2263+6360", L"EPSG:2263", "EPSG:2263+6360"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(std::wstring(c.source) + L" into " + c.model));
        useModel(c.model);
        auto config = connect(L"OGR: ", gpkg).at(0);
        config->targetClassName = L"Buildings";
        config->propertyMappings[L"ExternalID"].setAttribute(L"id");
        config->sourceCoordSys = c.source;
        ASSERT_TRUE(run(*config).ok) << kvo::W2U(config->importError());
        const Ring got = modelVertices().at(L"a");
        ASSERT_EQ(got.size(), 4u);

        // cs2cs takes a plain EPSG:2263 as a system without heights; the points' heights are
        // in its US feet all the same.
        const std::string from =
            std::wstring(c.source) == L"EPSG:2263" ? "EPSG:2263+6360" : kvo::W2U(c.source);
        std::istringstream wanted(
            runTool("cs2cs", {"-d", "12", QString::fromStdString(from), c.reference},
                    "987000 210000 100\n987100 210000 100\n987100 210100 150\n987000 210000 100\n"));
        std::vector<kvo::GeometryBuffer::Point> points;
        for (int i = 0; i < 4; ++i) {
            double a = 0, b = 0, z = 0;
            wanted >> a >> b >> z;
            points.push_back({a, b, z});
        }
        ASSERT_TRUE(wanted) << "cs2cs gave no reference";
        // The polygon may have been turned counter-clockwise.
        if ((signedArea(got) > 0) != (signedArea(points) > 0)) {
            std::reverse(points.begin(), points.end());
        }
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(got[i].x, points[i].x, 1e-4) << "vertex " << i;
            EXPECT_NEAR(got[i].y, points[i].y, 1e-4) << "vertex " << i;
            EXPECT_NEAR(got[i].z, points[i].z, 1e-6) << "vertex " << i;
        }
        const bool feet = std::wstring(c.model) == L"EPSG:2263";
        EXPECT_NEAR(std::max(got[0].z, std::max(got[1].z, got[2].z)), feet ? 150 : 150 * surveyFoot, 1e-6);
    }
}
