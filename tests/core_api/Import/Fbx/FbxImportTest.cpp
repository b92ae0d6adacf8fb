// 3D model files: provider with and without a placement file, import as one feature, failures.

#include "core_api/Import/Vector/VectorFixture.h"

#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Import/Fbx/FbxDataProvider.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/PosFile.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Fbx/FbxExportConfig.h"
#include "YMR_Fbx/FbxExporter.h"
#include "YMR_Fbx/SffFile.h"
#include "support/ModelFiles.h"

using namespace ymrtest;
using kvo::api::FbxDataImportConfig;

namespace {

class FbxImport : public VectorFixture
{
protected:
    // Runs the provider on one file and returns the configuration it announces. The result is null
    // when there is none or when it is of another type, because the dynamic cast then yields null;
    // callers therefore assert it before use.
    std::shared_ptr<FbxDataImportConfig> connectModel(const std::wstring& file)
    {
        kvo::api::FbxDataProvider provider;
        std::vector<std::shared_ptr<FbxDataImportConfig>> configs;
        auto list = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>(
            [&configs](std::shared_ptr<kvo::api::DataImportConfig> c) {
                configs.push_back(std::dynamic_pointer_cast<FbxDataImportConfig>(c));
            });
        MessageList messages;
        provider.fileConnect(model.get(), list, file.c_str(), messages);
        EXPECT_EQ(configs.size(), 1u);
        return configs.empty() ? nullptr : configs[0];
    }

    // The one feature of a class: its row object, read.
    std::unique_ptr<kvo::CityFeature> feature(const std::wstring& className)
    {
        // The count of one is part of the check: a repeated import that added a second row instead
        // of updating the first would fail here. The import into this class must have run before.
        auto f = std::make_unique<kvo::CityFeature>(model->Db(), className);
        EXPECT_EQ(f->queryCount(), 1);
        f->querySequential();
        EXPECT_TRUE(f->readNext());
        return f;
    }

    // A house 10 wide, 8 deep and 6 high (Y up in the file) with a placement file.
    void writeHouse(const std::wstring& name, bool withPos)
    {
        writeBoxObj(root + name + L".obj", 0, 0, 0, 10, 6, 8);
        if (withPos) {
            kvo::PosFile pos;
            pos.offset = ymr::Vec<3, double>{{500000, 5400000, 0}};
            pos.coordSys = L"UTM84-32N";
            // Scaling applies once Z is up, so the factor 2 doubles the height and leaves the
            // depth of 8 alone.
            pos.scale = ymr::Vec<3, double>{{1, 1, 2}};
            ASSERT_TRUE(pos.Save(root + name + L".pos"));
        }
    }
};

// Follows one model from connecting to the stored row: the placement file fills the configuration,
// an import without a target class fails with advice, one with a class succeeds, and a repeat
// updates the same row.
TEST_F(FbxImport, AModelWithAPlacementFileBecomesOneBuildingWithFootprintAndRoofHeight)
{
    writeHouse(L"house", true);
    auto c = connectModel(root + L"house.obj");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, L"house");
    EXPECT_EQ(c->sourceCoordSys, L"UTM84-32N");
    EXPECT_EQ(c->offset[0], 500000);
    EXPECT_EQ(c->scaling[2], 2);
    // Without a target class the user learns which classes can take the model.
    c->targetClassName.clear();
    EXPECT_FALSE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    const std::string why = kvo::W2U(c->importError());
    EXPECT_NE(why.find("names no target class of the model; the classes that can take house: "),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("Buildings"), std::string::npos) << why;
    EXPECT_NE(why.find("Trees"), std::string::npos) << why;
    c->targetClassName = L"Buildings";
    ASSERT_TRUE(c->isComplete());
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));

    auto house = feature(L"Buildings");
    // The footprint is the base of the box moved by the offset: x 0 to 10 becomes 500000 to
    // 500010, and depth 0 to 8 becomes y 5400000 down to 5399992.
    const ymr::BBox2d box = house->getGeometry()->GetBBox2d();
    EXPECT_NEAR(box.min[0], 500000, 1e-6);
    EXPECT_NEAR(box.max[0], 500010, 1e-6);
    EXPECT_NEAR(box.min[1], 5399992, 1e-6); // the file's depth runs towards -y once Z is up
    EXPECT_NEAR(box.max[1], 5400000, 1e-6);
    EXPECT_EQ(house->getGeometry()->type(), kvo::GeometryBuffer::Type::Polygon);
    EXPECT_NEAR(house->getDouble(L"RoofHeight"), 12, 1e-9); // 6 high, z scaled by 2
    EXPECT_EQ(house->getExternalID(), L"house.sff");
    EXPECT_EQ(house->getName(), L"house.sff");
    EXPECT_EQ(house->getInt(kvo::CityFeature::_ModelVisible()), 1);
    const std::wstring uri = house->getModelUri();
    EXPECT_EQ(uri, std::wstring(c->getResourcePath()) + L"house.sff");
    kvo::SffFile sff;
    // The URI loses its first character before the rest is resolved to a file on disk.
    ASSERT_TRUE(kvo::SffFile::Read(model->Db()->ResolveInternalResourcePath(uri.substr(1)), sff));
    // Six faces of the box with two triangles each.
    EXPECT_EQ(sff.triangleCount(), 12u);

    // Importing again takes the feature over.
    uint64_t inserted = 9, updated = 9, removed = 9;
    // The counters start at 9, so a count that the import does not write would show up as a
    // failure.
    ASSERT_TRUE(c->import(nullptr, &inserted, &updated, &removed, true));
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(updated, 1u);
    EXPECT_EQ(removed, 0u);
}

// Uses the same box without a .pos file: the source system becomes the local XY-M, offset and
// scale stay neutral, and the configuration is incomplete until it is given a position.
TEST_F(FbxImport, WithoutAPlacementFileTheModelIsLocal)
{
    writeHouse(L"tree", false);
    auto c = connectModel(root + L"tree.obj");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sourceCoordSys, L"XY-M");
    EXPECT_EQ(c->posCoordSys, model->getUserCS()->GetCode());
    EXPECT_EQ(c->offset[0], 0);
    EXPECT_EQ(c->scaling[2], 1);
    EXPECT_FALSE(c->isComplete()) << "a local model needs a position";

    // Placed as a tree: the centre of its base; split, it gets its footprint.
    c->posCoordSys = L"UTM84-32N";
    c->position = ymr::Vec<3, double>{{600000, 5000000, 0}};
    c->targetClassName = L"Trees";
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    auto tree = feature(L"Trees");
    const kvo::GeometryBufferPtr point = tree->getGeometry();
    ASSERT_EQ(point->type(), kvo::GeometryBuffer::Type::Point);
    const auto& p = point->parts()[0][0];
    // Half the width and half the depth from the position: 600000 + 10 / 2 = 600005, and 5000000 -
    // 8 / 2 = 4999996, as depth runs towards -y.
    EXPECT_NEAR(p.x, 600005, 1e-6);
    EXPECT_NEAR(p.y, 4999996, 1e-6);
    // An unsplit model leaves this field null rather than 0.
    EXPECT_TRUE(tree->isNull(kvo::CityFeature::_ModelSplit()));

    // The same configuration is imported again, so the one Trees row changes from a point to a
    // polygon; feature() would notice a second row.
    c->flags.split = true;
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    tree = feature(L"Trees");
    EXPECT_EQ(tree->getGeometry()->type(), kvo::GeometryBuffer::Type::Polygon);
    EXPECT_EQ(tree->getInt(kvo::CityFeature::_ModelSplit()), 1);
}

// Writes one file through the exporter and one as OBJ, then compares the up axis that connecting
// sets in the load flags.
TEST_F(FbxImport, AModelTakesTheUpAxisItsFileStates)
{
    // An FBX file written Z up (as the FBX export writes it) and an OBJ, which states nothing.
    kvo::FbxExportConfig out;
    out.outputFile = root + L"zup.fbx";
    out.coordSys = kvo::SRSCoordSys::Create(L"UTM84-32N");
    kvo::FbxExporter exporter(out);
    kvo::GeneratedFeature f;
    f.className = L"Buildings";
    f.featureId = 1;
    // A single upright triangle, 4 wide and 9 high, is enough, as only the axis of the file is
    // examined.
    f.meshes.push_back({{{{0, 0, 0}}, {{4, 0, 0}}, {{0, 0, 9}}}, {0, 1, 2}});
    ASSERT_TRUE(exporter.processFeature(f));
    // The file has to be finished before the provider opens it below.
    ASSERT_TRUE(exporter.finish());
    writeHouse(L"house", false);

    auto fbx = connectModel(root + L"zup.fbx");
    ASSERT_TRUE(fbx);
    EXPECT_EQ(fbx->flags.upAxis, kvo::ModelLoadFlags::ZUp);
    auto obj = connectModel(root + L"house.obj");
    ASSERT_TRUE(obj);
    // With no axis stated in the file, Y up is the default.
    EXPECT_EQ(obj->flags.upAxis, kvo::ModelLoadFlags::YUp);
}

// Imports a good model, spoils the source file at the same path and imports again. The second run
// must fail without touching what the first one stored.
TEST_F(FbxImport, AModelThatCannotBeReadFailsAndKeepsTheEarlierFeature)
{
    writeHouse(L"house", true);
    auto c = connectModel(root + L"house.obj");
    ASSERT_TRUE(c);
    c->targetClassName = L"Buildings";
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    const std::wstring before = feature(L"Buildings")->getModelUri();

    writeFile(root + L"house.obj", "this is no model\n");
    // Clearing the log ties the error found below to the second import.
    log.clear();
    EXPECT_FALSE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(log.contains(kvo::log::Error, "house.obj"));
    auto house = feature(L"Buildings");
    EXPECT_EQ(house->getModelUri(), before);
    // The row alone is not enough: the model file its URI points to must survive the failed import
    // too.
    EXPECT_TRUE(kvo::File::IsFile(model->Db()->ResolveInternalResourcePath(before.substr(1))));

    // The configuration travels with its load flags.
    c->flags.units = kvo::ModelLoadFlags::Feet;
    kvo::Dom json;
    c->toJson(json);
    // The factory picks the concrete type from the JSON. The static cast below checks nothing
    // itself and relies on that choice being the FBX configuration.
    auto back = kvo::api::DataImportConfig::Create(model.get(), json);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::static_pointer_cast<FbxDataImportConfig>(back)->flags.units, kvo::ModelLoadFlags::Feet);
}

} // namespace
