// A 3D model imported with a position in a projected model is drawn at its place in the
// scenario's tiles: the import gives it its placement, and the tile export carries it.

#include "scenario_plugin/Core/Scenario.h"

#include "support/CoreModelFixture.h"
#include "support/ModelFiles.h"

#include "core_api/Import/Fbx/FbxDataImportConfig.h"
#include "core_api/Import/Fbx/FbxDataProvider.h"

#include "YMR_Core/File.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvo {

// A friend of the scenario: it runs the tile export step alone.
class ScenarioPlacedModelTest : public ymrtest::ModelFixture
{
protected:
    // Friendship does not pass to derived classes, and TEST_F makes each test a class derived from
    // this fixture. The test body therefore reaches the scenario's step through this protected
    // method instead of calling it directly.
    Scenario::StatusResult exportTiles(Scenario& scenario, const SRSCoordSys* cs, ymrv::TileManager* tiles,
                                       ymrv::ScenarioInfo& info, const std::shared_ptr<GeometryBuffer>& area,
                                       const ymr::Vec<2, double>& origin,
                                       const SmartCityGenerator::Settings& settings, const std::wstring& out)
    {
        return scenario.exportLayersAndHeightMap(cs, tiles, info, area, origin, settings, out, true, true);
    }
};

namespace {

TEST_F(ScenarioPlacedModelTest, AnImportedModelHoldsItsPlaceInTheTile)
{
    api::NewCityModelConfig config;
    config.modelCSCode = L"UTM84-32N";
    api::CoreCityModelPtr model = createModel(L"Kiosks", config);
    ASSERT_TRUE(model);
    Database* db = model->Db();

    // 4 wide, 3 high and 6 deep (Y up), its origin placed at (321660, 4297700, 10).
    ymrtest::writeBoxObj(root + L"kiosk.obj", 0, 0, 0, 4, 3, 6);
    api::FbxDataProvider provider;
    std::shared_ptr<api::FbxDataImportConfig> c;
    // The callback keeps only the cast of the last config it is given, and the cast is null for a
    // config of another type. The assertion on c after fileConnect catches both that and no config
    // at all.
    auto configs = enumerateWith<std::shared_ptr<api::DataImportConfig>>(
        [&c](std::shared_ptr<api::DataImportConfig> made) {
            c = std::dynamic_pointer_cast<api::FbxDataImportConfig>(made);
        });
    auto messages = enumerateWith<const wchar_t*>([](const wchar_t*) {});
    const std::wstring file = root + L"kiosk.obj";
    provider.fileConnect(model.get(), configs, file.c_str(), messages);
    ASSERT_TRUE(c);
    c->posCoordSys = L"UTM84-32N";
    c->position = ymr::Vec<3, double>{{321660, 4297700, 10}};
    // The same class name is given to the layer below, which is how the imported kiosk comes to be
    // among the objects that layer exports.
    c->targetClassName = L"Buildings";
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true)) << W2U(c->importError());

    Layer layer(db);
    layer.setName(L"Kiosks");
    layer.setClassNames(L"Buildings");
    layer.setNamePrefix(L"B");
    ASSERT_GT(layer.insert(), 0);

    const SRSCoordSysPtr cs = db->GetCoordinateSystem();
    SmartCityGenerator::Settings settings(db->FilesPath(), resources);
    settings.db = db;
    settings.tempFolder = root;
    settings.transform.initForFlatWorld(cs, cs);
    // The lower left corner of the area serves as the export origin. The area is 200 by 200, the
    // same as the tile size, so the kiosk at (60, 50) from the corner falls into the single tile
    // 0_0.
    const double x0 = 321600, y0 = 4297650;
    const auto area = GeometryBuffer::FromWkt(L"POLYGON ((321600 4297650, 321800 4297650, 321800 4297850, "
                                              L"321600 4297850, 321600 4297650))");
    const std::wstring out = root + L"package/";
    ASSERT_TRUE(File::CheckCreateDirectory(out));
    Scenario scenario;
    ASSERT_TRUE(scenario.setTileSize(200));
    ymrv::TileManager tiles(200, ymrv::vec2f(0, 0), ymrv::vec2f(200, 200));
    ymrv::ScenarioInfo info;
    ASSERT_EQ(Scenario::Succeeded, exportTiles(scenario, cs.get(), &tiles, info, area,
                                               ymr::Vec<2, double>{{x0, y0}}, settings, out));

    // The layer is looked up by its name prefix "B", not by its name "Kiosks"; the tile's file
    // name starts with the same prefix.
    const ymrv::Layer* kiosks = tiles.findLayer("B");
    ASSERT_TRUE(kiosks);
    const auto extents = kiosks->tiles();
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_NEAR(extents.begin()->second.minZ, 10, 1e-3);
    EXPECT_NEAR(extents.begin()->second.maxZ, 13, 1e-3);

    // The tile's triangles, in package coordinates, span the model's place.
    SffFile tile;
    ASSERT_TRUE(SffFile::Read(out + L"B_0_0.sff", tile));
    ymr::BBox3d box;
    for (const auto& mesh : tile.meshes) {
        for (const auto& v : mesh.vertices) {
            // Vertices are relative to the origin, which is added back in double precision. Single
            // precision values near 4297700 are 0.5 apart, far coarser than the 1e-3 tolerance
            // below.
            box.add(ymr::Vec<3, double>{{x0 + v.position[0], y0 + v.position[1], double(v.position[2])}});
        }
    }
    // The box's Y up becomes Z up: the width of 4 runs from 321660 to 321664, the height of 3 from
    // 10 to 13, and the depth of 6 runs towards smaller y, from 4297700 down to 4297694.
    EXPECT_NEAR(box.min[0], 321660, 1e-3);
    EXPECT_NEAR(box.max[0], 321664, 1e-3);
    EXPECT_NEAR(box.min[1], 4297694, 1e-3);
    EXPECT_NEAR(box.max[1], 4297700, 1e-3);
    EXPECT_NEAR(box.min[2], 10, 1e-3);
    EXPECT_NEAR(box.max[2], 13, 1e-3);
}

} // namespace

} // namespace kvo
