// Exports of a region: a model exchange file that the exchange importer reads back with the
// same features and the three ground surfaces, FBX files that assimp reads back moved by their
// offset, and failures that leave no file behind.

#include "core_api/Import/Vector/VectorFixture.h"

#include "core_api/Import/ModelExchange/KvoicDataImportConfig.h"
#include "core_api/Import/ModelExchange/KvoicDataProvider.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/Table.h"
#include "QMX/DbObject.h"
#include "QMX/Schema.h"
#include "QMX/TinSurface.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/SchemaTemplate.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace ymrtest;

namespace {

const double X0 = 500000, Y0 = 5400000;

std::wstring square(double x0, double y0, double x1, double y1, const wchar_t* z = nullptr)
{
    auto p = [z](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y) + (z ? std::wstring(L" ") + z : L"");
    };
    return std::wstring(z ? L"POLYGON Z ((" : L"POLYGON ((") + p(x0, y0) + L", " + p(x1, y0) + L", " +
           p(x1, y1) + L", " + p(x0, y1) + L", " + p(x0, y0) + L"))";
}

std::string fileText(const std::wstring& path)
{
    std::ifstream in(kvo::W2U(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct NoIds : kvo::IEnumeration<uint64_t>
{
    bool next(uint64_t&) override { return false; }
};

class Export : public VectorFixture
{
protected:
    void SetUp() override
    {
        VectorFixture::SetUp();
        // Two building classes share "Storeys" (an integer in the first, a double in the
        // second), which the exchange file's buildings lack.
        std::string schema = kvo::SchemaTemplate::builtInTemplate();
        const std::string feature = R"({"name": "ModelUri", "type": "text"},
            {"name": "ElevationOffset", "type": "double", "length": true}, {"name": "Name", "type": "text"},
            {"name": "RoofHeight", "type": "double", "length": true})";
        schema.insert(schema.rfind(']'), R"(, {"name": "Houses", "classType": 208, "columns": [)" + feature +
                                             R"(, {"name": "Storeys", "type": "integer"}]},
            {"name": "Offices", "classType": 208, "columns": [)" +
                                             feature +
                                             R"(, {"name": "Storeys", "type": "double"},
              {"name": "Owner", "type": "text"}]})");
        writeFile(root + L"schema.json", schema);
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"UTM84-32N";
        config.schemaTemplateFile = root + L"schema.json";
        source = createModel(L"Source", config);
        ASSERT_TRUE(source);
        db = source->Db();
        ASSERT_GE(db->GetClassID(L"Houses"), 0);
        fillSource();
    }

    // Flat ground 100 m x 100 m, a road across it, a pad 1 m high, a house and an office
    // inside and a house far outside.
    void fillSource()
    {
        std::vector<kvo::TinSurface::Point3> corners;
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                const double x = X0 + 10 * i, y = Y0 + 10 * j;
                corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y, 0}}, {{x + 10, y + 10, 0}}});
                corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y + 10, 0}}, {{x, y + 10, 0}}});
            }
        }
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(db->FilesPath() + L"Resources"));
        ASSERT_TRUE(
            kvo::TinSurface::CreateFromTriangles(corners, db->FilesPath() + L"Resources/ground.qcvl"));
        kvo::TerrainSurface ground(db);
        ground.setUri(L"/Resources/ground.qcvl");
        ground.setExternalID(L"ground");
        ground.setGeometry(kvo::GeometryBuffer::FromWkt(square(0, 0, 100, 100)));
        ASSERT_GT(ground.insert(), 0);

        kvo::CityFeature road(db, std::wstring(L"Roads"));
        road.setExternalID(L"r1");
        road.setGeometry(kvo::GeometryBuffer::FromWkt(L"LINESTRING (500005 5400055, 500095 5400055)"));
        road.setDouble(L"Width", 6);
        ASSERT_GT(road.insert(), 0);
        kvo::CityFeature pad(db, std::wstring(L"Coverages"));
        pad.setExternalID(L"pad");
        pad.setGeometry(kvo::GeometryBuffer::FromWkt(square(40, 10, 60, 30, L"1")));
        ASSERT_GT(pad.insert(), 0);

        building(L"Houses", L"h1", square(10, 70, 20, 80), 8, {{L"Storeys", fdo::Value(int64_t(2))}});
        building(L"Offices", L"o1", square(30, 70, 45, 85), 20,
                 {{L"Storeys", fdo::Value(5.5)}, {L"Owner", fdo::Value(L"ACME")}});
        building(L"Houses", L"far", square(900, 900, 910, 910), 5, {});
    }
    int64_t building(const wchar_t* cls, const wchar_t* id, const std::wstring& wkt, double height,
                     const std::vector<std::pair<std::wstring, fdo::Value>>& values)
    {
        kvo::CityFeature b(db, std::wstring(cls));
        b.setExternalID(id);
        b.setName((std::wstring(L"Name of ") + id).c_str());
        b.setGeometry(kvo::GeometryBuffer::FromWkt(wkt));
        b.setDouble(L"RoofHeight", height);
        for (const auto& [column, value] : values) {
            b.setValue(column, value);
        }
        const int64_t row = b.insert();
        EXPECT_GT(row, 0);
        return row;
    }

    kvo::GeometryBuffer region(double x0, double y0, double x1, double y1)
    {
        return *kvo::GeometryBuffer::FromWkt(square(x0, y0, x1, y1));
    }
    bool exportQmx(const std::wstring& path, const kvo::GeometryBuffer& area)
    {
        NoIds none;
        return source->exportQmx(path.c_str(), none, area, kvo::SRSCoordSys::Create(L"UTM84-32N"));
    }

    kvo::api::CoreCityModelPtr source;
    kvo::Database* db = nullptr;
};

TEST_F(Export, AModelExchangeFileReimportsWithTheSameFeaturesAndThreeSurfaces)
{
    const std::wstring path = root + L"out.qmx";
    ASSERT_TRUE(exportQmx(path, region(0, 0, 100, 100)));
    {
        auto file = fdo::DatabaseSqlite::Open(path, false, false);
        ASSERT_TRUE(file);
        qmx::DbObject version(file.get(), qmx::Schema::VersionTable());
        EXPECT_EQ(version.Count(), 1);
        ASSERT_TRUE(version.Query() && version.Next());
        EXPECT_EQ(version.GetText(L"VERSION"), L"2.0");

        // One "Storeys" column, as the class first in the list defines it.
        const fdo::TableDef& buildings = file->GetTable(L"BUILDINGS")->Def();
        ASSERT_GE(buildings.IndexOf(L"Storeys"), 0);
        EXPECT_EQ(buildings[buildings.IndexOf(L"Storeys")].Type(), fdo::DataType::Int64);
        EXPECT_GE(buildings.IndexOf(L"Owner"), 0);
        EXPECT_LT(buildings.IndexOf(L"DataSourceID"), 0);
        EXPECT_EQ(qmx::DbObject(file.get(), L"BUILDINGS").Count(), 2) << "the far house is outside";

        // The ground whole; the later surfaces only where they differ from the earlier ones.
        std::map<std::wstring, int32_t> triangles;
        for (const wchar_t* name :
             {L"YMR_Existing_Ground", L"YMR_Existing_Transportation", L"YMR_Proposed_Ground"}) {
            qmx::TinSurface tin(file.get());
            ASSERT_TRUE(tin.Init(name)) << kvo::W2U(name);
            triangles[name] = tin.GetNumTriangles();
        }
        EXPECT_EQ(triangles[L"YMR_Existing_Ground"], 200);
        EXPECT_GT(triangles[L"YMR_Existing_Transportation"], 0);
        EXPECT_LT(triangles[L"YMR_Existing_Transportation"], 200);
        EXPECT_GT(triangles[L"YMR_Proposed_Ground"], 0);
        EXPECT_LT(triangles[L"YMR_Proposed_Ground"], 200);
        qmx::TinSurface proposed(file.get());
        ASSERT_TRUE(proposed.Init(L"YMR_Proposed_Ground") && proposed.BeginReadPoints());
        double top = 0;
        for (qmx::TinSurface::Point p; proposed.NextPoint(p);) {
            top = std::max(top, p.z);
        }
        EXPECT_EQ(top, 1) << "the pad is in the proposed ground";
    }

    kvo::api::KvoicDataProvider provider;
    struct List : kvo::IEnumerate<std::shared_ptr<kvo::api::DataImportConfig>>
    {
        bool operator()(std::shared_ptr<kvo::api::DataImportConfig> c) override
        {
            configs[std::dynamic_pointer_cast<kvo::api::KvoicDataImportConfig>(c)
                        ->sourceFdoFeatureClassName] =
                std::dynamic_pointer_cast<kvo::api::KvoicDataImportConfig>(c);
            return true;
        }
        std::map<std::wstring, std::shared_ptr<kvo::api::KvoicDataImportConfig>> configs;
    } list;
    MessageList messages;
    provider.fileConnect(model.get(), list, path.c_str(), messages);
    ASSERT_TRUE(list.configs.count(L"BUILDINGS") && list.configs.count(L"SURFACES") &&
                list.configs.count(L"ROADS"));
    for (const wchar_t* table : {L"BUILDINGS", L"SURFACES", L"ROADS"}) {
        ASSERT_TRUE(list.configs[table]->import(nullptr, nullptr, nullptr, nullptr, true)) << kvo::W2U(table);
    }
    EXPECT_EQ(rows(L"Buildings", L"RoofHeight"),
              (std::map<std::wstring, std::wstring>{{L"h1", L"8"}, {L"o1", L"20"}}));
    EXPECT_EQ(rows(L"Buildings", L"Name"),
              (std::map<std::wstring, std::wstring>{{L"h1", L"Name of h1"}, {L"o1", L"Name of o1"}}));
    kvo::CityFeature house(model->Db(), std::wstring(L"Buildings"));
    ASSERT_TRUE(house.querySequential(nullptr, L"ExternalID") && house.readNext());
    EXPECT_EQ(house.getGeometry()->GetBBox2d(), region(10, 70, 20, 80).GetBBox2d());
    house.endQuery();
    EXPECT_EQ(rows(L"Roads", L"Width"), (std::map<std::wstring, std::wstring>{{L"r1", L"6"}}));
    EXPECT_EQ(rows(L"TerrainSurfaces", L"Name").size(), 3u);
}

TEST_F(Export, ModelExchangeFailuresLeaveNoFileAndAnEmptyRegionGivesAValidFile)
{
    // A folder that does not exist cannot take the file.
    const std::wstring missing = root + L"no/such/folder/out.qmx";
    EXPECT_FALSE(exportQmx(missing, region(0, 0, 100, 100)));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Unable to create DB: " + kvo::W2U(missing)));
    EXPECT_FALSE(kvo::File::Exists(missing));

    EXPECT_FALSE(exportQmx(L"", region(0, 0, 100, 100)));
    EXPECT_TRUE(log.contains(kvo::log::Error, "model export: Missing target file."));

    // An existing file is replaced by a complete one, also when the region holds nothing.
    const std::wstring path = root + L"empty.qmx";
    writeFile(path, "old");
    ASSERT_TRUE(exportQmx(path, region(500, 500, 600, 600)));
    auto file = fdo::DatabaseSqlite::Open(path, false, false);
    ASSERT_TRUE(file);
    EXPECT_EQ(qmx::DbObject(file.get(), qmx::Schema::VersionTable()).Count(), 1);
    EXPECT_EQ(qmx::DbObject(file.get(), L"BUILDINGS").Count(), 0);
    EXPECT_EQ(qmx::DbObject(file.get(), qmx::Schema::Surfaces()).Count(), 0);
    for (const auto& entry : QDir(QString::fromStdWString(root)).entryList()) {
        EXPECT_FALSE(entry.contains(".part")) << entry.toStdString();
    }
}

// Every vertex of the file, as assimp reads it.
ymr::BBox3d readFbx(const std::wstring& path, std::vector<std::string>* nodes = nullptr)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(kvo::W2U(path), 0);
    ymr::BBox3d box;
    EXPECT_TRUE(scene) << importer.GetErrorString();
    if (!scene) {
        return box;
    }
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        for (unsigned v = 0; v < scene->mMeshes[i]->mNumVertices; ++v) {
            const aiVector3D& p = scene->mMeshes[i]->mVertices[v];
            box.add({{p.x, p.y, p.z}});
        }
    }
    // The reader may wrap the nodes in its own and split a node's meshes into child nodes.
    std::vector<const aiNode*> queue{scene->mRootNode};
    while (nodes && !queue.empty()) {
        const aiNode* n = queue.back();
        queue.pop_back();
        if (n != scene->mRootNode) {
            nodes->push_back(n->mName.C_Str());
        }
        queue.insert(queue.end(), n->mChildren, n->mChildren + n->mNumChildren);
    }
    return box;
}

void expectBox(const ymr::BBox3d& box, const ymr::BBox3d& expected)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.min[i], expected.min[i], 1e-3) << "axis " << i;
        EXPECT_NEAR(box.max[i], expected.max[i], 1e-3) << "axis " << i;
    }
}

TEST_F(Export, FbxOfFeaturesIsMovedByTheCentreOfTheRegion)
{
    const std::wstring path = root + L"features.fbx";
    const std::vector<kvo::ClassFeatureID> features = {{db->GetClassID(L"Houses"), 1},
                                                       {db->GetClassID(L"Offices"), 1}};
    // The region's box is (0, 60)-(50, 90): its centre (25, 75) becomes the origin.
    ASSERT_TRUE(source->exportModel(path.c_str(), features, region(0, 60, 50, 90), true));
    std::vector<std::string> nodes;
    ymr::BBox3d expected;
    expected.add({{10 - 25.0, 70 - 75.0, 0}});
    expected.add({{45 - 25.0, 85 - 75.0, 20}});
    expectBox(readFbx(path, &nodes), expected);
    for (const char* feature : {"Houses_1", "Offices_1"}) {
        EXPECT_EQ(std::count(nodes.begin(), nodes.end(), feature), 1) << feature;
    }
}

TEST_F(Export, FbxOfLayersIsMovedByTheGivenOffset)
{
    const std::wstring path = root + L"layers.fbx";
    kvo::Layer layer(db);
    layer.setName(L"Offices only");
    layer.setClassNames(L"Offices");
    const int64_t id = layer.insert();
    struct One : kvo::IEnumeration<uint64_t>
    {
        explicit One(uint64_t v) : value(v) {}
        bool next(uint64_t& out) override
        {
            if (done) {
                return false;
            }
            out = value;
            done = true;
            return true;
        }
        uint64_t value;
        bool done = false;
    } ids(static_cast<uint64_t>(id));
    ASSERT_TRUE(source->exportModel(path.c_str(), ids, region(0, 0, 100, 100),
                                    kvo::SRSCoordSys::Create(L"UTM84-32N"), {{X0, Y0, 10}}, false));
    ymr::BBox3d expected;
    expected.add({{30, 70, -10}});
    expected.add({{45, 85, 10}});
    expectBox(readFbx(path), expected);

    // No layer: every feature class, and the ground when the flag asks for it.
    for (bool withGround : {true, false}) {
        NoIds all;
        ASSERT_TRUE(source->exportModel(path.c_str(), all, region(0, 0, 100, 100),
                                        kvo::SRSCoordSys::Create(L"UTM84-32N"), {{X0, Y0, 0}}, withGround));
        std::vector<std::string> nodes;
        readFbx(path, &nodes);
        EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "Ground"), withGround ? 1 : 0);
        for (const char* feature : {"Roads_1", "Coverages_1", "Houses_1", "Offices_1"}) {
            EXPECT_EQ(std::count(nodes.begin(), nodes.end(), feature), 1) << feature;
        }
    }
}

TEST_F(Export, FbxFailuresLeaveNoFileAndKeepAnOldOne)
{
    const std::vector<kvo::ClassFeatureID> house = {{db->GetClassID(L"Houses"), 1}};
    const std::wstring missing = root + L"no/such/folder/out.fbx";
    EXPECT_FALSE(source->exportModel(missing.c_str(), house, region(0, 60, 50, 90), true));
    EXPECT_FALSE(kvo::File::Exists(missing));

    // Nothing in the region: a failure that says so, and the old file stays as it was.
    const std::wstring path = root + L"old.fbx";
    writeFile(path, "old");
    log.clear();
    EXPECT_FALSE(source->exportModel(path.c_str(), house, region(500, 500, 600, 600), true));
    EXPECT_TRUE(log.contains(kvo::log::Error, "nothing to export in the region"));
    EXPECT_EQ(fileText(path), "old");

    EXPECT_FALSE(source->exportModel(L"", house, region(0, 60, 50, 90), true));
    EXPECT_TRUE(log.contains(kvo::log::Error, "model export: Missing target file."));
}

} // namespace
