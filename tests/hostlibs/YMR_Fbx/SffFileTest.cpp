#include "YMR_Fbx/SffFile.h"

#include <gtest/gtest.h>

namespace {

kvo::SffFile twoTriangles()
{
    kvo::SffFile f;
    f.materials.push_back({{{1.0f, 0.5f, 0.0f, 1.0f}}, L"walls/brick.png"});
    f.materials.push_back({{{0.2f, 0.2f, 0.2f, 0.5f}}, L""});
    kvo::SffFile::Mesh m;
    m.material = 1;
    for (int i = 0; i < 4; ++i) {
        kvo::SffFile::Vertex v;
        v.position[0] = float(i & 1);
        v.position[1] = float(i >> 1);
        v.position[2] = float(i);
        v.uv[0] = float(i) / 4;
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 1, 3, 2};
    f.meshes.push_back(m);
    return f;
}

TEST(SffFile, BytesReadBackToTheSameModel)
{
    const kvo::SffFile f = twoTriangles();
    kvo::SffFile back;
    ASSERT_TRUE(kvo::SffFile::FromBytes(f.toBytes(), back));
    ASSERT_EQ(back.materials.size(), 2u);
    EXPECT_EQ(back.materials[0].texture, L"walls/brick.png");
    EXPECT_EQ(back.materials[1].diffuse[3], 0.5f);
    ASSERT_EQ(back.meshes.size(), 1u);
    EXPECT_EQ(back.meshes[0].material, 1u);
    EXPECT_EQ(back.meshes[0].indices, f.meshes[0].indices);
    EXPECT_EQ(back.meshes[0].vertices[3].position[2], 3.0f);
    EXPECT_EQ(back.meshes[0].vertices[2].uv[0], 0.5f);
    EXPECT_EQ(back.triangleCount(), 2u);
    EXPECT_EQ(back.bounds().max[2], 3.0);
}

TEST(SffFile, DamagedBytesAreRefused)
{
    const std::vector<uint8_t> good = twoTriangles().toBytes();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"trailing bytes",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"another magic",
         [&] {
             auto b = good;
             b[0] = 'X';
             return b;
         }()},
        {"an index past the vertices",
         [&] {
             auto b = good;
             b[b.size() - 4] = 9;
             return b;
         }()},
        {"a huge count",
         [&] {
             auto b = good;
             // the material count follows the 8-byte header and the 48-byte box
             b[56] = b[57] = b[58] = b[59] = 0xff;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::SffFile f = twoTriangles();
        EXPECT_FALSE(kvo::SffFile::FromBytes(c.bytes, f));
        EXPECT_EQ(f.materials.size(), 2u) << "unchanged";
    }
}

} // namespace
