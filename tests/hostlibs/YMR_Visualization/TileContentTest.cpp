// Tile content on its way to a package: the ".sff" bytes of a tile with placed models (read back
// with the format's own reader), and top-down snapshots of a known slope with the elevation test
// over them.

#include "YMR_Visualization/HeightMapElevationTest.h"
#include "YMR_Visualization/OrthoSnapshot.h"
#include "YMR_Visualization/TerrainLODUtil.h"
#include "YMR_Visualization/TileData.h"
#include "YMR_Visualization/TileData2SFF.h"
#include "YMR_Visualization/TileDataPathUtil.h"

#include "YMR_Core/PathResolver.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using kvo::TileData;

namespace {

struct PrefixVisitor : kvo::TileDataPathUtil::PathResolveVisitor
{
    std::vector<std::wstring> seen;
    void visit(std::wstring& path) override
    {
        seen.push_back(path);
        path = L"pkg/" + std::to_wstring(seen.size());
    }
    void resolve(std::wstring&) override {}
};

TileData::Mesh quad(uint32_t material, double x0, double y0, double x1, double y1,
                    double (*z)(double, double))
{
    TileData::Mesh m;
    m.material = material;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        TileData::Vertex v;
        v.position[0] = float(xs[i]);
        v.position[1] = float(ys[i]);
        v.position[2] = float(z(xs[i], ys[i]));
        v.uv[0] = i == 1 || i == 2 ? 1.0f : 0.0f;
        v.uv[1] = i >= 2 ? 0.0f : 1.0f;
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

double flat(double, double)
{
    return 1.0;
}

double slope(double x, double y)
{
    return 2.0 + 0.1 * x + 0.05 * y;
}

} // namespace

// Each instance places a copy of the model's meshes by its matrix; the model's relative texture
// name is taken from the model's folder and, like the tile's own texture, handed to the visitor,
// whose answer is what the file holds. A missing model is reported and left out.
TEST(TileData2SFF, PlacesModelInstancesAndVisitsEveryTexture)
{
    QTemporaryDir dir;
    const std::wstring root = kvo::fromQ(dir.path()) + L"/";
    kvo::SffFile model;
    model.materials.push_back({{{1.0f, 0.5f, 0.25f, 1.0f}}, L"skin.png"});
    kvo::SffFile::Mesh tri;
    tri.vertices.resize(3);
    tri.vertices[1].position[0] = 1.0f;
    tri.vertices[2].position[1] = 2.0f;
    tri.indices = {0, 1, 2};
    model.meshes.push_back(tri);
    ASSERT_TRUE(model.write(root + L"house.sff"));

    TileData tile;
    tile.meshes.push_back(quad(tile.material({10, 20, 30, 255}, root + L"ground.png"), 0, 0, 4, 4, flat));
    TileData::Instance moved;
    moved.transform(0, 3) = 100;
    moved.transform(1, 3) = 50;
    moved.transform(2, 3) = 3;
    TileData::Instance scaled = moved;
    scaled.transform(0, 0) = 2;
    scaled.transform(3, 3) = 2; // homogeneous: translation (50, 25, 1.5), x scale 1
    tile.modelGroup(root + L"house.sff").instances = {moved, scaled};

    const ymr::BBox<3, float> box = tile.bounds();
    EXPECT_EQ(0.0f, box.min[0]);
    EXPECT_EQ(100.0f, box.max[0]);
    EXPECT_EQ(50.0f, box.max[1]);
    EXPECT_EQ(1.0f, box.min[2]);
    EXPECT_EQ(3.0f, box.max[2]);

    PrefixVisitor visitor;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kvo::TileData2SFF::SerializeTile(tile, &visitor, bytes));
    EXPECT_EQ((std::vector<std::wstring>{root + L"ground.png", root + L"skin.png"}), visitor.seen);

    kvo::SffFile read;
    ASSERT_TRUE(kvo::SffFile::FromBytes(bytes, read));
    ASSERT_EQ(2u, read.materials.size());
    EXPECT_EQ(L"pkg/1", read.materials[0].texture);
    EXPECT_EQ(L"pkg/2", read.materials[1].texture);
    EXPECT_NEAR(20 / 255.0, read.materials[0].diffuse[1], 1e-6);
    ASSERT_EQ(3u, read.meshes.size());
    EXPECT_EQ(1u, read.meshes[1].material);
    // Vertex (1, 0, 0) of the model: moved to (101, 50, 3); scaled (2, 0, 0) + (100, 50, 3), halved.
    EXPECT_FLOAT_EQ(101.0f, read.meshes[1].vertices[1].position[0]);
    EXPECT_FLOAT_EQ(50.0f, read.meshes[1].vertices[1].position[1]);
    EXPECT_FLOAT_EQ(51.0f, read.meshes[2].vertices[1].position[0]);
    EXPECT_FLOAT_EQ(1.5f, read.meshes[2].vertices[2].position[2]);
    // The ground quad faces up.
    EXPECT_NEAR(1.0, read.meshes[0].vertices[0].normal[2], 1e-6);

    tile.modelGroup(root + L"missing.sff").instances = {moved};
    EXPECT_FALSE(kvo::TileData2SFF::SerializeTile(tile, nullptr, bytes));
    ASSERT_TRUE(kvo::SffFile::FromBytes(bytes, read));
    EXPECT_EQ(3u, read.meshes.size());
}

// Paths are made absolute through the resolver; what no folder holds is dropped.
TEST(TileDataPathUtil, ResolvesOrDropsResourcePaths)
{
    QTemporaryDir dir;
    const std::wstring root = kvo::fromQ(dir.path()) + L"/";
    ASSERT_TRUE(QImage(2, 2, QImage::Format_ARGB32).save(kvo::toQ(root + L"t.png")));
    TileData tile;
    tile.material({1, 2, 3, 255}, L"t.png");
    tile.material({1, 2, 3, 255}, L"gone.png");
    tile.modelGroup(L"gone.sff").instances.emplace_back();
    EXPECT_EQ(2, kvo::TileDataPathUtil::ResolveTilePaths(tile, kvo::PathResolver({root})));
    EXPECT_EQ(root + L"t.png", tile.materials[0].texture);
    EXPECT_EQ(L"", tile.materials[1].texture);
    EXPECT_TRUE(tile.modelGroups.empty());
}

// A slope z = 2 + 0.1x + 0.05y seen from above: the height image holds the slope's height at
// each pixel centre, the elevation test over the tile's world box (the content is relative to
// an origin) gives the slope between pixels, and the colour image the material's texture.
TEST(OrthoSnapshot, HeightsAndColoursOfASlope)
{
    TileData tile;
    tile.meshes.push_back(quad(tile.material({255, 255, 255, 255}, L"green.png"), 0, 0, 100, 50, slope));
    QImage green(2, 2, QImage::Format_ARGB32);
    green.fill(qRgba(0, 200, 0, 255));
    tile.materials[0].image = green;

    kvo::OrthoSnapshot::Config config;
    config.scene = kvo::TerrainLODUtil::CreateLODSnapshotScene(tile);
    config.box.add(ymr::Vec<3, double>{{0, 0, slope(0, 0)}});
    config.box.add(ymr::Vec<3, double>{{100, 50, slope(100, 50)}});
    config.colorWidth = 20;
    config.colorHeight = 10;
    config.heightWidth = 100;
    config.heightHeight = 50;
    const kvo::OrthoSnapshot::Result shot = kvo::OrthoSnapshot::Create(config);
    ASSERT_EQ(20, shot.color.width());
    EXPECT_EQ(qRgba(0, 200, 0, 255), shot.color.pixel(7, 3));
    ASSERT_EQ(100, shot.heights.width);
    // Pixel (30, 10): centre x = 30.5, y = 50 - 10.5.
    EXPECT_NEAR(slope(30.5, 39.5), shot.heights.at(30, 10), 1e-4);

    const double ox = 500000, oy = 5400000;
    const kvo::HeightMapElevationTest test(ymr::makeBox2d(ox, oy, ox + 100, oy + 50), shot.heights);
    double z = 0;
    ASSERT_TRUE(test.getElevation(ox + 12.25, oy + 33.8, z));
    EXPECT_NEAR(slope(12.25, 33.8), z, 1e-3);
    EXPECT_FALSE(test.getElevation(ox - 1, oy + 10, z));

    // Only a height image asked for; nothing drawn gives the box's floor.
    kvo::OrthoSnapshot::Config empty;
    empty.scene = kvo::TerrainLODUtil::CreateLODSnapshotScene(TileData());
    empty.box = config.box;
    empty.heightWidth = empty.heightHeight = 4;
    const kvo::OrthoSnapshot::Result none = kvo::OrthoSnapshot::Create(empty);
    EXPECT_TRUE(none.color.isNull());
    EXPECT_FLOAT_EQ(float(slope(0, 0)), none.heights.at(2, 2));
}
