// Exports of a region: a model exchange file that the exchange importer reads back with the
// same features and the three ground surfaces, FBX files that assimp reads back moved by their
// offset, and failures that leave no file behind.

#include "core_api/Import/Vector/VectorFixture.h"

#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Import/Fbx/FbxDataProvider.h"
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
#include "YMR_Fbx/SffFile.h"
#include "YMR_Tin/TinSurface.h"
#include "support/ModelFiles.h"

#include <gdal.h>
#include <ogr_api.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace ymrtest;

namespace {

// Easting and northing that square() adds to local metres, so the tests can write small numbers:
// local (10, 70) is stored as (500010, 5400070).
const double X0 = 500000, Y0 = 5400000;

// Builds the text of a closed ring of five points, the first repeated at the end. The height is
// passed as text and given to every corner; null gives a polygon without Z. square(40, 10, 60, 30,
// L"1") starts with "POLYGON Z ((500040.000000 5400010.000000 1".
std::wstring square(double x0, double y0, double x1, double y1, const wchar_t* z = nullptr)
{
    auto p = [z](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y) + (z ? std::wstring(L" ") + z : L"");
    };
    return std::wstring(z ? L"POLYGON Z ((" : L"POLYGON ((") + p(x0, y0) + L", " + p(x1, y0) + L", " +
           p(x1, y1) + L", " + p(x0, y1) + L", " + p(x0, y0) + L"))";
}

// Reads in binary mode so the bytes come back unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string fileText(const std::wstring& path)
{
    std::ifstream in(kvo::W2U(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Ends at the first call and leaves the out parameter untouched. It is passed where an export
// takes layer ids and none is to be named.
struct NoIds : kvo::IEnumeration<uint64_t>
{
    bool next(uint64_t&) override { return false; }
};

// The tests export from source, which is built here, while the inherited model is the one that
// files are imported into. Both exist side by side, so a reimport cannot find features that were
// there before the export.
class Export : public VectorFixture
{
protected:
    void SetUp() override
    {
        VectorFixture::SetUp();
        // Two building classes share "Storeys" (an integer in the first, a double in the
        // second), which the exchange file's buildings lack.
        std::string schema = kvo::SchemaTemplate::builtInTemplate();
        // The columns both classes share. The text has no closing bracket, so each class can
        // append its own columns before ending the array.
        const std::string feature = R"({"name": "ModelUri", "type": "text"},
            {"name": "ElevationOffset", "type": "double", "length": true}, {"name": "Name", "type": "text"},
            {"name": "RoofHeight", "type": "double", "length": true})";
        // The new classes go in front of the last ']' of the template, so that bracket has to be
        // the one that closes the list of classes. The leading comma needs at least one class
        // before it.
        schema.insert(schema.rfind(']'), R"(, {"name": "Houses", "classType": 208, "columns": [)" + feature +
                                             R"(, {"name": "Storeys", "type": "integer"}]},
            {"name": "Offices", "classType": 208, "columns": [)" +
                                             feature +
                                             R"(, {"name": "Storeys", "type": "double"},
              {"name": "Owner", "type": "text"}]})");
        // The config takes the template as a file path, so the text has to be on disk before
        // createModel runs.
        writeFile(root + L"schema.json", schema);
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"UTM84-32N";
        config.schemaTemplateFile = root + L"schema.json";
        source = createModel(L"Source", config);
        ASSERT_TRUE(source);
        db = source->Db();
        ASSERT_GE(db->GetClassID(L"Houses"), 0);
        // Kept as the last step: a failed ASSERT inside fillSource returns from that function
        // alone, so a later step here would go on with a half-filled model. gtest then skips the
        // test body.
        fillSource();
    }

    // Flat ground 100 m x 100 m, a road across it, a pad 1 m high, a house and an office
    // inside and a house far outside.
    void fillSource()
    {
        std::vector<kvo::TinSurface::Point3> corners;
        // Ten by ten cells of 10 m, each cut into two triangles along the diagonal from (x, y) to
        // (x + 10, y + 10). That makes 200 triangles from 600 points, the count the exported
        // ground is compared with.
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                const double x = X0 + 10 * i, y = Y0 + 10 * j;
                corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y, 0}}, {{x + 10, y + 10, 0}}});
                corners.insert(corners.end(), {{{x, y, 0}}, {{x + 10, y + 10, 0}}, {{x, y + 10, 0}}});
            }
        }
        // The folder has to exist before the surface is written into it. FilesPath() is joined
        // without a separator, so it is expected to end with one.
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(db->FilesPath() + L"Resources"));
        ASSERT_TRUE(
            kvo::TinSurface::CreateFromTriangles(corners, db->FilesPath() + L"Resources/ground.qcvl"));
        kvo::TerrainSurface ground(db);
        // The uri is the place of the file below FilesPath(), with a leading slash, and must match
        // the name written above.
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
        // Height 1 is the one height above the flat ground's 0, so the highest point of the
        // proposed surface tells whether the pad was built in.
        pad.setGeometry(kvo::GeometryBuffer::FromWkt(square(40, 10, 60, 30, L"1")));
        ASSERT_GT(pad.insert(), 0);

        // h1 is the first row of Houses and o1 the first of Offices, so both have id 1. Tests
        // address them as {class, 1} and look for the nodes Houses_1 and Offices_1; inserting
        // another building before them would break that.
        building(L"Houses", L"h1", square(10, 70, 20, 80), 8, {{L"Storeys", fdo::Value(int64_t(2))}});
        building(L"Offices", L"o1", square(30, 70, 45, 85), 20,
                 {{L"Storeys", fdo::Value(5.5)}, {L"Owner", fdo::Value(L"ACME")}});
        // Lies beyond the regions the tests export, (0, 0)-(100, 100) and (500, 500)-(600, 600)
        // among them, so its presence in a file would show that the region was ignored.
        building(L"Houses", L"far", square(900, 900, 910, 910), 5, {});
    }
    // Inserts a building with the shared columns, then sets the class's own columns by name from
    // values. It returns the row id, so it checks with EXPECT: gtest's ASSERT macros work only in
    // functions that return void.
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

    // Takes local metres like square() and dereferences what FromWkt returns, so the text has to
    // parse.
    kvo::GeometryBuffer region(double x0, double y0, double x1, double y1)
    {
        return *kvo::GeometryBuffer::FromWkt(square(x0, y0, x1, y1));
    }
    // Exports without naming layers, into the coordinate system source was created with, so
    // positions in the file can be compared with those of fillSource directly.
    bool exportQmx(const std::wstring& path, const kvo::GeometryBuffer& area)
    {
        NoIds none;
        return source->exportQmx(path.c_str(), none, area, kvo::SRSCoordSys::Create(L"UTM84-32N"));
    }

    // Joins the logged messages for the failure text of an expectation, so a missing message can
    // be compared with what was logged instead.
    std::string logText() const
    {
        std::string text;
        for (const auto& l : log.lines()) {
            text += l.message + "\n";
        }
        return text;
    }

    kvo::api::CoreCityModelPtr source;
    // Belongs to source and is fetched once in SetUp, so it is usable as long as source lives.
    kvo::Database* db = nullptr;
};

// Checks the file twice: first by reading its tables directly, then by importing it into the empty
// model and comparing the rows that arrive there.
TEST_F(Export, AModelExchangeFileReimportsWithTheSameFeaturesAndThreeSurfaces)
{
    const std::wstring path = root + L"out.qmx";
    ASSERT_TRUE(exportQmx(path, region(0, 0, 100, 100)));
    {
        // The handle lives in this block, so the file is closed again before the provider connects
        // to it below. The objects that use it are declared later and therefore destroyed first.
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
        // A negative index means that the table lacks the column; unlike the user's own "Owner",
        // this one must not be carried over.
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
        // 10 x 10 cells with two triangles each. The other two surfaces need some triangles but
        // fewer than these 200, since they cover just the parts that differ.
        EXPECT_EQ(triangles[L"YMR_Existing_Ground"], 200);
        EXPECT_GT(triangles[L"YMR_Existing_Transportation"], 0);
        EXPECT_LT(triangles[L"YMR_Existing_Transportation"], 200);
        EXPECT_GT(triangles[L"YMR_Proposed_Ground"], 0);
        EXPECT_LT(triangles[L"YMR_Proposed_Ground"], 200);
        qmx::TinSurface proposed(file.get());
        ASSERT_TRUE(proposed.Init(L"YMR_Proposed_Ground") && proposed.BeginReadPoints());
        // Starts at the height of the flat ground, so a surface without the pad would give 0. The
        // exact comparison below is sound because 1 has an exact floating-point form.
        double top = 0;
        for (qmx::TinSurface::Point p; proposed.NextPoint(p);) {
            top = std::max(top, p.z);
        }
        EXPECT_EQ(top, 1) << "the pad is in the proposed ground";
    }

    kvo::api::KvoicDataProvider provider;
    // Gathers the offered configs by the name of their source table, so the test can pick tables
    // by name. The cast result is used at once, so the provider has to offer configs of this type.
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
    // Checked before the loop because operator[] would insert a null pointer for a missing table,
    // and the loop would then call import on it.
    ASSERT_TRUE(list.configs.count(L"BUILDINGS") && list.configs.count(L"SURFACES") &&
                list.configs.count(L"ROADS"));
    for (const wchar_t* table : {L"BUILDINGS", L"SURFACES", L"ROADS"}) {
        ASSERT_TRUE(list.configs[table]->import(nullptr, nullptr, nullptr, nullptr, true)) << kvo::W2U(table);
    }
    // Houses and Offices both arrive in Buildings, told apart by their external ids. The values
    // are compared as text, so a height of 8 reads "8".
    EXPECT_EQ(rows(L"Buildings", L"RoofHeight"),
              (std::map<std::wstring, std::wstring>{{L"h1", L"8"}, {L"o1", L"20"}}));
    EXPECT_EQ(rows(L"Buildings", L"Name"),
              (std::map<std::wstring, std::wstring>{{L"h1", L"Name of h1"}, {L"o1", L"Name of o1"}}));
    kvo::CityFeature house(model->Db(), std::wstring(L"Buildings"));
    // Ordered by ExternalID, "h1" comes before "o1", so the first row is the house whose footprint
    // is compared next.
    ASSERT_TRUE(house.querySequential(nullptr, L"ExternalID") && house.readNext());
    EXPECT_EQ(house.getGeometry()->GetBBox2d(), region(10, 70, 20, 80).GetBBox2d());
    house.endQuery();
    EXPECT_EQ(rows(L"Roads", L"Width"), (std::map<std::wstring, std::wstring>{{L"r1", L"6"}}));
    // One row for each of the three surfaces read above: existing ground, existing transportation
    // and proposed ground.
    EXPECT_EQ(rows(L"TerrainSurfaces", L"Name").size(), 3u);
}

TEST_F(Export, ModelExchangeFailuresLeaveNoFileAndAnEmptyRegionGivesAValidFile)
{
    // A folder that does not exist cannot take the file.
    const std::wstring missing = root + L"no/such/folder/out.qmx";
    EXPECT_FALSE(exportQmx(missing, region(0, 0, 100, 100)));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Unable to create DB: " + kvo::W2U(missing)));
    EXPECT_FALSE(kvo::File::Exists(missing));

    // An empty path gets its own message, so the caller can tell it from a folder that cannot be
    // written.
    EXPECT_FALSE(exportQmx(L"", region(0, 0, 100, 100)));
    EXPECT_TRUE(log.contains(kvo::log::Error, "model export: Missing target file."));

    // An existing file is replaced by a complete one, also when the region holds nothing.
    const std::wstring path = root + L"empty.qmx";
    // This text is not a database, so the Open below can succeed only if the old content was
    // replaced.
    writeFile(path, "old");
    // The region lies between the ground, which ends at 100, and the far house at 900. The tables
    // must still exist with no rows, and the version row must be there for the file to be valid.
    ASSERT_TRUE(exportQmx(path, region(500, 500, 600, 600)));
    auto file = fdo::DatabaseSqlite::Open(path, false, false);
    ASSERT_TRUE(file);
    EXPECT_EQ(qmx::DbObject(file.get(), qmx::Schema::VersionTable()).Count(), 1);
    EXPECT_EQ(qmx::DbObject(file.get(), L"BUILDINGS").Count(), 0);
    EXPECT_EQ(qmx::DbObject(file.get(), qmx::Schema::Surfaces()).Count(), 0);
    // Looks for temporary files left at the top level of root; entryList does not go into
    // subfolders.
    for (const auto& entry : QDir(QString::fromStdWString(root)).entryList()) {
        EXPECT_FALSE(entry.contains(".part")) << entry.toStdString();
    }
}

// Every vertex of the file, as assimp reads it.
ymr::BBox3d readFbx(const std::wstring& path, std::vector<std::string>* nodes = nullptr)
{
    // The importer owns the scene and frees it on return, so the box and the names are copied out.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(kvo::W2U(path), 0);
    ymr::BBox3d box;
    EXPECT_TRUE(scene) << importer.GetErrorString();
    if (!scene) {
        return box;
    }
    // Takes the vertices as stored in the meshes, without the transformations of the nodes. That
    // suits files whose nodes do not move their meshes; placedBox applies the transformations.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        for (unsigned v = 0; v < scene->mMeshes[i]->mNumVertices; ++v) {
            const aiVector3D& p = scene->mMeshes[i]->mVertices[v];
            box.add({{p.x, p.y, p.z}});
        }
    }
    // The reader may wrap the nodes in its own and split a node's meshes into child nodes.
    std::vector<const aiNode*> queue{scene->mRootNode};
    // Skipped when the caller wants no names. Nodes are taken from the back, so siblings come out
    // in reverse order and the tests count names instead of comparing a sequence.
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

// Allows 1 mm per axis, because assimp's vertices are floats by default. At a northing of 5400000
// a float moves in steps of 0.5 m, so this tolerance can be met only with coordinates reduced by
// an offset.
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
    // The house spans (10, 70) to (20, 80) and the office (30, 70) to (45, 85), 20 m high.
    // Together, less the centre (25, 75), they give (-15, -5, 0) to (20, 10, 20).
    expected.add({{10 - 25.0, 70 - 75.0, 0}});
    expected.add({{45 - 25.0, 85 - 75.0, 20}});
    expectBox(readFbx(path, &nodes), expected);
    // A node is named after its class and row id; a count of exactly 1 also rules out a feature
    // written twice.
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
    // Hands out a single id and then ends. The done flag is not reset, so an object serves for one
    // pass.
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
    // The office alone: 0 to 20 m high less the offset's 10 gives -10 to 10. The house, which
    // starts at x 10, would widen the box, so this also checks that the layer limits the classes.
    expected.add({{30, 70, -10}});
    expected.add({{45, 85, 10}});
    expectBox(readFbx(path), expected);

    // No layer: every feature class, and the ground when the flag asks for it.
    for (bool withGround : {true, false}) {
        NoIds all;
        // Both rounds write the same path, the one with ground first. A "Ground" node surviving
        // from the first file would make the second count 1 instead of 0.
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

// A scene as assimp reads it: vertices per top node (the reader's own nodes and the split of a
// node's meshes into children are looked through) and the metadata of the scene and its nodes.
struct ReadScene
{
    // Filled when a mesh is met, so a missing key means that nothing was drawn for that top node.
    std::map<std::string, ymr::BBox3d> boxes;
    std::map<std::string, size_t> triangles;
    // Keyed by the node's own name, not that of its top node. Nodes without metadata below a top
    // node get an empty entry too.
    std::map<std::string, std::map<std::string, std::string>> nodeProperties;
    std::map<std::string, std::string> sceneProperties;
};

std::string metadataText(const aiMetadataEntry& e)
{
    // mData is an untyped pointer, so the cast has to follow mType. Types not handled here give
    // "?", which matches none of the expected values.
    switch (e.mType) {
    case AI_INT32:
        return std::to_string(*static_cast<const int32_t*>(e.mData));
    case AI_DOUBLE: {
        std::ostringstream out;
        // 17 significant digits bring a double back unchanged through text; the stream's default
        // of six would turn 500070.3 into 500070.
        out.precision(17);
        out << *static_cast<const double*>(e.mData);
        return out.str();
    }
    case AI_FLOAT:
        return std::to_string(*static_cast<const float*>(e.mData));
    case AI_AISTRING:
        return static_cast<const aiString*>(e.mData)->C_Str();
    default:
        return "?";
    }
}

ReadScene readScene(const std::wstring& path)
{
    ReadScene out;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(kvo::W2U(path), 0);
    EXPECT_TRUE(scene) << importer.GetErrorString();
    if (!scene) {
        return out;
    }
    const auto properties = [](const aiMetadata* m, std::map<std::string, std::string>& into) {
        // Nodes without metadata have a null pointer here; testing m in the condition ends the
        // loop before it is dereferenced.
        for (unsigned i = 0; m && i < m->mNumProperties; ++i) {
            into[m->mKeys[i].C_Str()] = metadataText(m->mValues[i]);
        }
    };
    properties(scene->mMetaData, out.sceneProperties);
    // Each entry carries the name of the top node above it, empty as long as none has been found.
    std::vector<std::pair<const aiNode*, std::string>> queue{{scene->mRootNode, ""}};
    while (!queue.empty()) {
        auto [n, top] = queue.back();
        queue.pop_back();
        const std::string name = n->mName.C_Str();
        // The first named node below the scene's root that is not "Root" becomes the top for its
        // whole branch. With Root > Houses_1 > a split-off child, the child's meshes are counted
        // for Houses_1.
        if (top.empty() && n != scene->mRootNode && name != "Root") {
            top = name;
        }
        if (!top.empty()) {
            properties(n->mMetaData, out.nodeProperties[name]);
        }
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            const aiMesh* mesh = scene->mMeshes[n->mMeshes[k]];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                out.boxes[top].add({{mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z}});
            }
            // The file is read without post-processing flags, so assimp does not triangulate.
            // Faces equal triangles as long as the file stores triangles.
            out.triangles[top] += mesh->mNumFaces;
        }
        for (unsigned c = 0; c < n->mNumChildren; ++c) {
            queue.emplace_back(n->mChildren[c], top);
        }
    }
    return out;
}

TEST_F(Export, FbxDrawsAFeatureWithItsOwnModelOnceAndSaysWhereAndWhichWayUpItLies)
{
    // A 4 m x 4 m x 12 m box model placed on a building footprint 10 m x 10 m with roof height 30.
    kvo::SffFile model;
    model.materials.emplace_back();
    model.meshes.emplace_back();
    // The bits of k choose the corner: bit 0 the side in x, bit 1 in y, bit 2 bottom or top. k = 5
    // gives (2, -2, 12).
    for (int k = 0; k < 8; ++k) {
        kvo::SffFile::Vertex v;
        v.position[0] = (k & 1) ? 2.f : -2.f;
        v.position[1] = (k & 2) ? 2.f : -2.f;
        v.position[2] = (k & 4) ? 12.f : 0.f;
        model.meshes.back().vertices.push_back(v);
    }
    // 36 indices into the eight corners make 12 triangles, two for each side of the box, which is
    // the count expected in the file.
    model.meshes.back().indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    ASSERT_TRUE(model.write(db->FilesPath() + L"Resources/box.sff"));
    kvo::CityFeature b(db, std::wstring(L"Buildings"));
    b.setGeometry(kvo::GeometryBuffer::FromWkt(square(60, 60, 70, 70)));
    b.setDouble(L"RoofHeight", 30);
    b.setModelUri(L"/Resources/box.sff");
    ymr::Mat4d place = ymr::Mat4d::identity();
    // The last column holds the translation. It puts the middle of the model's base at the middle
    // of the footprint, 7 m up, so the model spans 63 to 67 and 7 to 19. The footprint's 60 to 70
    // and height 30 differ, so the box shows which of the two was drawn.
    place(0, 3) = X0 + 65, place(1, 3) = Y0 + 65, place(2, 3) = 7;
    b.setMat4d(kvo::CityFeature::_ModelTransform(), place);
    const int64_t id = b.insert();
    ASSERT_GT(id, 0);

    const std::wstring path = root + L"model.fbx";
    // The centre is (50 + 90.6) / 2 = 70.3 and (50 + 80.2) / 2 = 65.1. These fractions make the
    // offset checks below fail if digits are lost.
    const auto area = region(50, 50, 90.6, 80.2);
    ASSERT_TRUE(source->exportModel(path.c_str(), {{db->GetClassID(L"Buildings"), id}}, area, false));
    const ReadScene scene = readScene(path);
    // The region's box centre (70.3, 65.1) in the same UTM zone is the origin of the file.
    const std::string node = "Buildings_" + std::to_string(id);
    ASSERT_EQ(scene.triangles.count(node), 1u);
    EXPECT_EQ(scene.triangles.at(node), 12u) << "the model alone, no prism of the footprint";
    ymr::BBox3d expected;
    expected.add({{63 - 70.3, 63 - 65.1, 7}});
    expected.add({{67 - 70.3, 67 - 65.1, 19}});
    expectBox(scene.boxes.at(node), expected);

    // Z up, as the data is, in the scene's settings; the offset and the system on a node.
    EXPECT_EQ(scene.sceneProperties.at("UpAxis"), "2");
    EXPECT_EQ(scene.sceneProperties.at("UpAxisSign"), "1");
    EXPECT_EQ(std::stod(scene.sceneProperties.at("UnitScaleFactor")), 100)
        << "metres, in the format's centimetres";
    // The entry alone shows just that the node exists; the values are fetched with at(), which
    // throws if one was not written.
    ASSERT_EQ(scene.nodeProperties.count("Georeference"), 1u);
    const auto& geo = scene.nodeProperties.at("Georeference");
    EXPECT_DOUBLE_EQ(std::stod(geo.at("OffsetX")), X0 + 70.3) << "in full precision";
    EXPECT_DOUBLE_EQ(std::stod(geo.at("OffsetY")), Y0 + 65.1);
    EXPECT_DOUBLE_EQ(std::stod(geo.at("OffsetZ")), 0);
    EXPECT_EQ(geo.at("CoordinateSystem"), "EPSG:32632");
    // The model gives the same offset for a region without a file being read, so it has to agree
    // with what the export wrote.
    const ymr::Vec<3, double> offset = source->fbxExportOffset(area);
    EXPECT_DOUBLE_EQ(offset[0], X0 + 70.3);
    EXPECT_DOUBLE_EQ(offset[1], Y0 + 65.1);

    // The side file says the same, with a WKT that GDAL reads as the same system.
    const QJsonObject side =
        QJsonDocument::fromJson(QByteArray::fromStdString(fileText(path + L".json"))).object();
    EXPECT_DOUBLE_EQ(side["offset"].toArray()[0].toDouble(), X0 + 70.3);
    EXPECT_DOUBLE_EQ(side["offset"].toArray()[1].toDouble(), Y0 + 65.1);
    EXPECT_EQ(side["upAxis"].toString(), "Z");
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(
        OSRSetFromUserInput(srs, side["coordinateSystem"].toObject()["wkt"].toString().toUtf8().constData()),
        OGRERR_NONE);
    // With a null key, GDAL returns the code of the coordinate system as a whole, not that of one
    // of its parts.
    EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32632");
    OSRDestroySpatialReference(srs);
}

// The box of every vertex of an FBX file in the system it names: each mesh through its nodes'
// transformations, plus the offset of its node "Georeference", as assimp reads them.
ymr::BBox3d placedBox(const std::wstring& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(kvo::W2U(path), 0);
    EXPECT_TRUE(scene) << importer.GetErrorString();
    ymr::BBox3d box;
    if (!scene) {
        return box;
    }
    // Stays zero when the file has no "Georeference" node, and the box is then in the file's own
    // coordinates.
    double offset[3] = {0, 0, 0};
    // Points are collected first and moved at the end, because the walk may reach meshes before
    // the node that holds the offset.
    std::vector<aiVector3D> points;
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> queue{{scene->mRootNode, aiMatrix4x4()}};
    while (!queue.empty()) {
        auto [n, parent] = queue.back();
        queue.pop_back();
        // assimp multiplies column vectors from the right, so the parent's matrix stands on the
        // left; swapped, a turned parent would place its children wrongly.
        const aiMatrix4x4 world = parent * n->mTransformation;
        if (std::string(n->mName.C_Str()) == "Georeference" && n->mMetaData) {
            const char* keys[] = {"OffsetX", "OffsetY", "OffsetZ"};
            for (int k = 0; k < 3; ++k) {
                aiString text;
                // Get succeeds only if the entry is stored as the type asked for, here text.
                // Otherwise the offset keeps its 0 on that axis.
                if (n->mMetaData->Get(keys[k], text)) {
                    offset[k] = std::stod(text.C_Str());
                }
            }
        }
        for (unsigned m = 0; m < n->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[n->mMeshes[m]];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                points.push_back(world * mesh->mVertices[v]);
            }
        }
        for (unsigned c = 0; c < n->mNumChildren; ++c) {
            queue.emplace_back(n->mChildren[c], world);
        }
    }
    for (const aiVector3D& p : points) {
        // The offset is a double, so the sum is formed in double; added in float, the northing
        // would be rounded to half metres.
        box.add(ymr::Vec<3, double>{{p.x + offset[0], p.y + offset[1], p.z + offset[2]}});
    }
    return box;
}

TEST_F(Export, AnImportedModelPlacedInTheModelLiesAtItsPlaceInTheFbxExport)
{
    // 4 wide, 3 high and 6 deep (Y up): once Z is up it spans x 0..4, y -6..0, z 0..3. Placed
    // with its origin at (321660, 4297700, 10), turned by 30 degrees.
    writeBoxObj(root + L"kiosk.obj", 0, 0, 0, 4, 3, 6);
    kvo::api::FbxDataProvider provider;
    std::shared_ptr<kvo::api::FbxDataImportConfig> c;
    // Wraps the lambda as the enumeration fileConnect expects. c keeps the last config offered and
    // is null if that is of another type, which the ASSERT below catches.
    auto list = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>(
        [&c](std::shared_ptr<kvo::api::DataImportConfig> config) {
            c = std::dynamic_pointer_cast<kvo::api::FbxDataImportConfig>(config);
        });
    MessageList messages;
    const std::wstring file = root + L"kiosk.obj";
    provider.fileConnect(model.get(), list, file.c_str(), messages);
    ASSERT_TRUE(c);
    // The position is given in this system, so it has to be set along with position and rotation
    // before import runs.
    c->posCoordSys = L"UTM84-32N";
    c->position = ymr::Vec<3, double>{{321660, 4297700, 10}};
    c->rotation = ymr::Vec<3, double>{{0, 0, 30}};
    c->targetClassName = L"Buildings";
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true)) << kvo::W2U(c->importError());
    kvo::CityFeature kiosk(model->Db(), std::wstring(L"Buildings"));
    // The kiosk is the first building in model, so the first row read is the one just imported.
    // Its ids are taken while the row is current, before endQuery.
    ASSERT_TRUE(kiosk.querySequential() && kiosk.readNext());
    const kvo::ClassFeatureID id(kiosk.classId(), kiosk.getID());
    kiosk.endQuery();

    ymr::BBox3d expected;
    const double turn = 30 * std::acos(-1.0) / 180;
    // Turns the corners of the box one by one, because different corners reach furthest on each
    // side. Corner (4, -6) goes to x = 4 * 0.866 + 6 * 0.5 = 6.464 and y = 4 * 0.5 - 6 * 0.866 =
    // -3.196.
    for (int k = 0; k < 8; ++k) {
        const double x = (k & 1) ? 4 : 0, y = (k & 2) ? -6 : 0, z = (k & 4) ? 3 : 0;
        expected.add(ymr::Vec<3, double>{{321660 + x * std::cos(turn) - y * std::sin(turn),
                                          4297700 + x * std::sin(turn) + y * std::cos(turn), 10 + z}});
    }
    const std::wstring out = root + L"kiosk.fbx";
    // The region is centred on the kiosk's position, so the vertices in the file stay within a few
    // metres of zero.
    const auto area = kvo::GeometryBuffer::FromWkt(
        L"POLYGON ((321600 4297650, 321720 4297650, 321720 4297750, 321600 4297750, 321600 4297650))");
    ASSERT_TRUE(model->exportModel(out.c_str(), {id}, *area, false));
    const ymr::BBox3d got = placedBox(out);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got.min[k], expected.min[k], 1e-3) << "axis " << k;
        EXPECT_NEAR(got.max[k], expected.max[k], 1e-3) << "axis " << k;
    }
}

TEST_F(Export, PipesStructuresConnectorsAndFurnitureAreExportedOrNamed)
{
    // A round pipe 1 m across from (10, 40, 2) to (30, 40, 1), a round structure 2 m across and
    // 3 m high at (30, 40, 1), a bare junction and a bench without a model.
    kvo::CityFeature pipe(db, std::wstring(L"Pipelines"));
    pipe.setGeometry(kvo::GeometryBuffer::FromWkt(L"LINESTRING Z (500010 5400040 2, 500030 5400040 1)"));
    pipe.setDouble(L"SizeX", 1);
    pipe.setDouble(L"SizeY", 1);
    pipe.setInt(L"PipeType", 1);
    ASSERT_GT(pipe.insert(), 0);
    kvo::CityFeature manhole(db, std::wstring(L"Structures"));
    manhole.setGeometry(kvo::GeometryBuffer::FromWkt(L"POINT Z (500030 5400040 1)"));
    manhole.setDouble(L"SizeX", 2);
    manhole.setDouble(L"SizeY", 2);
    manhole.setDouble(L"Height", 3);
    manhole.setInt(L"ConnectorType", 1);
    ASSERT_GT(manhole.insert(), 0);
    kvo::CityFeature junction(db, std::wstring(L"PipeConnectors"));
    junction.setGeometry(kvo::GeometryBuffer::FromWkt(L"POINT Z (500010 5400040 2)"));
    junction.setInt(L"ConnectorType", 3);
    ASSERT_GT(junction.insert(), 0);
    kvo::CityFeature bench(db, std::wstring(L"CityFurniture"));
    bench.setGeometry(kvo::GeometryBuffer::FromWkt(L"POINT (500050 5400050)"));
    ASSERT_GT(bench.insert(), 0);

    std::vector<kvo::ClassFeatureID> features;
    for (const wchar_t* cls : {L"Pipelines", L"Structures", L"PipeConnectors", L"CityFurniture"}) {
        // Each of these classes holds the one feature inserted above, so the id is 1 throughout.
        features.push_back({db->GetClassID(cls), 1});
    }
    const std::wstring path = root + L"network.fbx";
    log.clear();
    ASSERT_TRUE(source->exportModel(path.c_str(), features, region(0, 0, 100, 100), false));
    const ReadScene scene = readScene(path);
    ymr::BBox3d tube, body;
    // The line is the pipe's axis: half a metre around heights 2 and 1 gives 0.5 to 2.5. The x
    // range ends exactly at 10 and 30, so the end sections stand upright; set square to the slope
    // of 1 in 20, they would reach about 2.5 cm further.
    tube.add({{10 - 50.0, 39.5 - 50, 0.5}});
    tube.add({{30 - 50.0, 40.5 - 50, 2.5}});
    // The structure's point is the middle of its base, so it stands from 1 to 1 + 3 = 4 and
    // reaches 1 m to each side.
    body.add({{29 - 50.0, 39 - 50, 1}});
    body.add({{31 - 50.0, 41 - 50, 4}});
    ASSERT_EQ(scene.boxes.count("Pipelines_1"), 1u);
    ASSERT_EQ(scene.boxes.count("Structures_1"), 1u);
    expectBox(scene.boxes.at("Pipelines_1"), tube);
    expectBox(scene.boxes.at("Structures_1"), body);
    EXPECT_TRUE(log.contains(kvo::log::Warn, "1 feature(s) of Pipe connectors left out"));
    EXPECT_TRUE(log.contains(kvo::log::Warn, "1 feature(s) of City furniture left out"));
    // The caller is told as well, not only the log.
    const auto said = [this](const char* what) {
        for (const std::wstring& note : source->lastRunNotes()) {
            if (kvo::W2U(note).find(what) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(said("1 feature(s) of City furniture left out"));

    // The exchange file: pipes and structures (the connectors with them) in their tables, with
    // their sizes, read by GDAL; the furniture named.
    const std::wstring qmx = root + L"network.qmx";
    log.clear();
    ASSERT_TRUE(exportQmx(qmx, region(0, 0, 100, 100)));
    // This export writes the class as CityFurniture, where the FBX export wrote City furniture, so
    // the two searches need different texts.
    EXPECT_TRUE(log.contains(kvo::log::Warn, "1 feature(s) of CityFurniture left out")) << logText();
    EXPECT_TRUE(said("1 feature(s) of CityFurniture left out: the model exchange file has no table"));
    // Drivers have to be registered before GDALOpenEx. Naming SQLite as the one allowed driver
    // makes the opening fail if the file is of another kind.
    GDALAllRegister();
    const char* const sqlite[] = {"SQLite", nullptr};
    GDALDatasetH ds = GDALOpenEx(kvo::W2U(qmx).c_str(), GDAL_OF_VECTOR, sqlite, nullptr, nullptr);
    ASSERT_TRUE(ds);
    struct Row
    {
        const char* sql;
        double expected;
    } rows[] = {
        {"SELECT COUNT(*) FROM PIPES", 1},
        {"SELECT P_OUTER_DIAMETER_OR_WIDTH FROM PIPES", 1},
        {"SELECT COUNT(*) FROM STRUCTS", 2},
        {"SELECT MAX(ST_HEIGHT) FROM STRUCTS", 3},
        {"SELECT MAX(ST_DIAMETER_OR_WIDTH) FROM STRUCTS", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql);
        OGRLayerH result = GDALDatasetExecuteSQL(ds, r.sql, nullptr, "SQLITE");
        ASSERT_TRUE(result);
        OGRFeatureH f = OGR_L_GetNextFeature(result);
        ASSERT_TRUE(f);
        EXPECT_DOUBLE_EQ(OGR_F_GetFieldAsDouble(f, 0), r.expected);
        // The feature goes before the result set it came from, and the result sets are released
        // before the dataset is closed.
        OGR_F_Destroy(f);
        GDALDatasetReleaseResultSet(ds, result);
    }
    GDALClose(ds);
}

// A tree's height and crown make no shape of their own: trees without a 3D model are left out of
// the FBX file, and the export says how many of which class and why.
TEST_F(Export, TreesWithoutAModelAreLeftOutSayingWhy)
{
    // Two trees, so they get the ids 1 and 2 used below and the message has to count 2.
    for (double x : {20.0, 25.0}) {
        kvo::CityFeature tree(db, std::wstring(L"Trees"));
        tree.setGeometry(kvo::GeometryBuffer::FromWkt(L"POINT (" + std::to_wstring(X0 + x) + L" " +
                                                      std::to_wstring(Y0 + 60) + L")"));
        tree.setDouble(L"Height", 10);
        tree.setDouble(L"CrownDiameter", 4);
        ASSERT_GT(tree.insert(), 0);
    }
    const int16_t trees = db->GetClassID(L"Trees");
    // The house gives the export something to write; without any shape the trees' reason could not
    // be checked on a successful run.
    const std::vector<kvo::ClassFeatureID> features = {
        {db->GetClassID(L"Houses"), 1}, {trees, 1}, {trees, 2}};
    const std::wstring path = root + L"trees.fbx";
    log.clear();
    ASSERT_TRUE(source->exportModel(path.c_str(), features, region(0, 50, 50, 90), false));
    std::vector<std::string> nodes;
    readFbx(path, &nodes);
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "Houses_1"), 1);
    for (const std::string& node : nodes) {
        EXPECT_EQ(node.find("Trees"), std::string::npos) << node;
    }
    const std::string why =
        "FBX export: 2 feature(s) of Trees left out: points make no shape without a 3D model of their own";
    EXPECT_TRUE(log.contains(kvo::log::Warn, why)) << logText();
    // Height and crown are set on both trees, so the reason given must not be a missing size.
    EXPECT_FALSE(log.contains("no size or height")) << logText();
    // Compares the whole list: exactly one note, with the same text as in the log.
    EXPECT_EQ(source->lastRunNotes(), std::vector<std::wstring>{kvo::U2W(why)});

    // The next export's notes are its own.
    const std::vector<kvo::ClassFeatureID> house = {{db->GetClassID(L"Houses"), 1}};
    ASSERT_TRUE(source->exportModel(path.c_str(), house, region(0, 50, 50, 90), false));
    // An export without omissions has to drop the notes of the run before it, or the caller would
    // be told about trees that were not part of it.
    EXPECT_TRUE(source->lastRunNotes().empty());
}

TEST_F(Export, FbxFailuresLeaveNoFileAndKeepAnOldOne)
{
    const std::vector<kvo::ClassFeatureID> house = {{db->GetClassID(L"Houses"), 1}};
    const std::wstring missing = root + L"no/such/folder/out.fbx";
    EXPECT_FALSE(source->exportModel(missing.c_str(), house, region(0, 60, 50, 90), true));
    EXPECT_FALSE(kvo::File::Exists(missing));

    // Nothing in the region: a failure that says so, and the old file stays as it was.
    const std::wstring path = root + L"old.fbx";
    // This text serves as a marker: it must still be there unchanged after the failed export.
    writeFile(path, "old");
    log.clear();
    // Unlike the model exchange export, which writes a valid file with empty tables for such a
    // region, the FBX export reports failure.
    EXPECT_FALSE(source->exportModel(path.c_str(), house, region(500, 500, 600, 600), true));
    EXPECT_TRUE(log.contains(kvo::log::Error, "nothing to export in the region"));
    EXPECT_EQ(fileText(path), "old");

    EXPECT_FALSE(source->exportModel(L"", house, region(0, 60, 50, 90), true));
    EXPECT_TRUE(log.contains(kvo::log::Error, "model export: Missing target file."));
}

} // namespace
