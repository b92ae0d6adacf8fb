// The generator with and without its feature index over a small model made here: a sloped
// terrain of 300 m x 200 m in 50 m cells and buildings placed on, across and beside the edges of
// 100 m tiles. A pass with the index must give the same tile, byte for byte, as a full read.

#include "YMR_SmartCity/FeatureIndex.h"
#include "YMR_Core/File.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"
#include "YMR_Visualization/TileData2SFF.h"
#include "YMR_Visualization/TileDataModelProcessor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kvo {

namespace {

constexpr double X0 = 500000, Y0 = 5400000;

std::wstring rectangle(double x0, double y0, double x1, double y1)
{
    const auto p = [](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y);
    };
    return L"POLYGON ((" + p(x0, y0) + L", " + p(x1, y0) + L", " + p(x1, y1) + L", " + p(x0, y1) + L", " +
           p(x0, y0) + L"))";
}

ymr::BBox2d box(double x0, double y0, double x1, double y1)
{
    return ymr::makeBox2d(X0 + x0, Y0 + y0, X0 + x1, Y0 + y1);
}

} // namespace

class FeatureIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::wstring root = fromQ(dir.path()) + L"/";
        const SRSCoordSysPtr cs = SRSCoordSys::Create(L"UTM84-32N");
        ASSERT_TRUE(db.Create(root + L"Index.sqlite", cs, L""));
        ASSERT_TRUE(File::CheckCreateDirectory(db.FilesPath() + L"Resources"));
        std::vector<TinSurface::Point3> corners;
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 4; ++j) {
                const double x = 50.0 * i, y = 50.0 * j;
                const auto p = [](double px, double py) {
                    return TinSurface::Point3{{X0 + px, Y0 + py, 10 + 0.02 * px + 0.01 * py}};
                };
                corners.insert(corners.end(), {p(x, y), p(x + 50, y), p(x + 50, y + 50)});
                corners.insert(corners.end(), {p(x, y), p(x + 50, y + 50), p(x, y + 50)});
            }
        }
        ASSERT_TRUE(TinSurface::CreateFromTriangles(corners, db.FilesPath() + L"Resources/ground.qcvl"));
        TerrainSurface ground(&db);
        ground.setUri(L"/Resources/ground.qcvl");
        ground.setGeometry(GeometryBuffer::FromWkt(rectangle(0, 0, 300, 200)));
        ASSERT_GT(ground.insert(), 0);
        terrainClass = ground.classId();

        inside = building(rectangle(20, 20, 40, 40), 6);     // in tile (0, 0)
        across = building(rectangle(90, 90, 110, 110), 12);  // over four tiles
        touching = building(rectangle(200, 30, 220, 50), 8); // its west edge on a tile edge
        large = building(rectangle(60, 60, 260, 180), 20);   // over most tiles
        beside = building(rectangle(400, 400, 410, 410), 5); // outside the terrain

        settings = std::make_unique<SmartCityGenerator::Settings>(db.FilesPath(), root + L"resources");
        settings->db = &db;
        settings->transform.initForFlatWorld(cs, cs);
    }

    int64_t building(const std::wstring& wkt, double height)
    {
        CityFeature b(&db, std::wstring(L"Buildings"));
        b.setGeometry(GeometryBuffer::FromWkt(wkt));
        b.setDouble(L"RoofHeight", height);
        buildingClass = b.classId();
        return b.insert();
    }

    // The tile of one pass as the tile files store it; empty when the pass made nothing.
    std::vector<uint8_t> tile(const SmartCityGenerator::Settings& s, const ymr::BBox2d& b)
    {
        TileDataModelProcessor processor(ymr::Vec<3, double>{{X0, Y0, 0}});
        EXPECT_TRUE(
            SmartCityGenerator::Generate(processor, s, b, std::wstring(), {terrainClass, buildingClass}));
        std::vector<uint8_t> bytes;
        if (processor.getTileData()) {
            EXPECT_TRUE(TileData2SFF::SerializeTile(*processor.getTileData(), nullptr, bytes));
        }
        return bytes;
    }

    void passesMatch(const SmartCityGenerator::Settings& indexed);

    QTemporaryDir dir;
    Database db;
    std::unique_ptr<SmartCityGenerator::Settings> settings;
    int16_t terrainClass = 0, buildingClass = 0;
    int64_t inside = 0, across = 0, touching = 0, large = 0, beside = 0;
};

namespace {

// An index read in parts, each through a connection of its own, and joined, whole or class by
// class and merged: what threads that share the build make. Class by class, the readers make
// the parts' grids, as the tile export's threads do; whole, the join makes them.
std::shared_ptr<const FeatureIndex> buildInParts(const SmartCityGenerator::Settings& settings,
                                                 const std::vector<int16_t>& classIds, int parts,
                                                 bool byClass = false)
{
    std::vector<FeatureIndex::Part> plan = FeatureIndex::Plan(settings, classIds, parts);
    for (FeatureIndex::Part& part : plan) {
        Database own;
        EXPECT_TRUE(own.OpenReader(*settings.db));
        SmartCityGenerator::Settings reader = settings;
        reader.db = &own;
        FeatureIndex::Read(reader, part, byClass ? 100 : 0);
    }
    if (!byClass) {
        return FeatureIndex::Join(std::move(plan), 100);
    }
    std::vector<std::shared_ptr<FeatureIndex>> classes;
    for (size_t first = 0, end = 0; first < plan.size(); first = end) {
        for (end = first; end < plan.size() && plan[end].classId == plan[first].classId; ++end) {
        }
        classes.push_back(
            FeatureIndex::Join(std::vector<FeatureIndex::Part>(plan.begin() + std::ptrdiff_t(first),
                                                               plan.begin() + std::ptrdiff_t(end)),
                               100));
    }
    EXPECT_GE(classes.size(), 2u);
    return FeatureIndex::Merge(classes);
}

} // namespace

TEST_F(FeatureIndexTest, PassesGiveTheSameTilesWithTheIndex)
{
    // Another terrain row, so that the terrain is read in parts too.
    TerrainSurface more(&db);
    more.setUri(L"/Resources/ground.qcvl");
    more.setGeometry(GeometryBuffer::FromWkt(rectangle(0, 0, 300, 200)));
    ASSERT_GT(more.insert(), 0);
    // Buildings have ids 1-5: three parts of two, two and one.
    ASSERT_EQ(3u, FeatureIndex::Plan(*settings, {buildingClass}, 3).size());
    for (const auto& [parts, byClass] :
         {std::make_pair(0, false), std::make_pair(2, false), std::make_pair(3, false),
          std::make_pair(7, false), std::make_pair(3, true)}) {
        SCOPED_TRACE(std::to_string(parts) + (byClass ? " joined by class" : ""));
        SmartCityGenerator::Settings indexed = *settings;
        indexed.index = parts ? buildInParts(*settings, {terrainClass, buildingClass}, parts, byClass)
                              : FeatureIndex::Build(*settings, {terrainClass, buildingClass}, 100);
        ASSERT_TRUE(indexed.index->covers(terrainClass));
        ASSERT_TRUE(indexed.index->covers(buildingClass));
        passesMatch(indexed);
    }
}

void FeatureIndexTest::passesMatch(const SmartCityGenerator::Settings& indexed)
{
    struct Case
    {
        const char* name;
        ymr::BBox2d box;
    } cases[] = {
        {"tile 0 0", box(0, 0, 100, 100)},
        {"tile 1 0", box(100, 0, 200, 100)},
        {"tile 2 0", box(200, 0, 300, 100)},
        {"tile 0 1", box(0, 100, 100, 200)},
        {"tile 1 1", box(100, 100, 200, 200)},
        {"tile 2 1", box(200, 100, 300, 200)},
        {"off the grid's cells", box(130, 20, 170, 45)},
        {"the whole model", box(-50, -50, 500, 500)},
        {"nothing there", box(1000, 1000, 1100, 1100)},
    };
    int nonEmpty = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> full = tile(*settings, c.box);
        EXPECT_EQ(tile(indexed, c.box), full);
        nonEmpty += full.empty() ? 0 : 1;
    }
    EXPECT_EQ(nonEmpty, 8);
}

TEST_F(FeatureIndexTest, FindsTheFeaturesWhoseBoundsMeetABox)
{
    struct Case
    {
        const char* name;
        ymr::BBox2d box;
        std::vector<int64_t> expected;
    } cases[] = {
        {"tile 0 0", box(0, 0, 100, 100), {inside, across, large}},
        {"edge shared with a building", box(100, 0, 200, 100), {across, touching, large}},
        {"corner only", box(260, 180, 300, 200), {large}},
        {"far away", box(1000, 1000, 1100, 1100), {}},
        {"outside the terrain", box(395, 395, 405, 405), {beside}},
    };
    // Whole, or in three parts (ids 1-2, 3-4, 5).
    for (const auto& index : {FeatureIndex::Build(*settings, {buildingClass}, 100),
                              buildInParts(*settings, {buildingClass}, 3)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(index->features(buildingClass, c.box), c.expected);
        }
        EXPECT_FALSE(index->covers(terrainClass));
    }
}

// The estimate ranks boxes as their items do: none far away, at least the distinct items over
// the whole extent (an item is listed in every cell it reaches), more where more items lie.
TEST_F(FeatureIndexTest, EstimatesRankBoxesByTheirItems)
{
    const auto index = FeatureIndex::Build(*settings, {terrainClass, buildingClass}, 100);
    for (int16_t id : {terrainClass, buildingClass}) {
        EXPECT_EQ(index->estimate(id, box(1000, 1000, 1100, 1100)), 0);
        const ymr::BBox2d all = box(0, 0, 420, 420);
        EXPECT_GE(index->estimate(id, all), double(index->count(id, all)));
        EXPECT_EQ(index->estimate(id, all), index->estimate(id, all));
    }
    // Three buildings against the corner of one.
    EXPECT_GT(index->estimate(buildingClass, box(0, 0, 100, 100)),
              index->estimate(buildingClass, box(200, 100, 300, 200)));
    // A tile against a quarter of it on the uniform terrain.
    EXPECT_GT(index->estimate(terrainClass, box(100, 0, 200, 100)),
              index->estimate(terrainClass, box(100, 0, 150, 50)));
    EXPECT_EQ(index->estimate(int16_t(terrainClass + buildingClass + 1), box(0, 0, 100, 100)), 0);
}

TEST_F(FeatureIndexTest, LeavesAClassWithAnUnreadableSurfaceToTheFullRead)
{
    TerrainSurface missing(&db);
    missing.setUri(L"/Resources/missing.qcvl");
    missing.setGeometry(GeometryBuffer::FromWkt(rectangle(0, 0, 10, 10)));
    ASSERT_GT(missing.insert(), 0);
    // Read whole or in parts, of which only the second holds the unreadable row.
    for (const auto& index : {FeatureIndex::Build(*settings, {terrainClass, buildingClass}, 100),
                              buildInParts(*settings, {terrainClass, buildingClass}, 2)}) {
        EXPECT_FALSE(index->covers(terrainClass));
        EXPECT_TRUE(index->covers(buildingClass));
    }
}

} // namespace kvo
