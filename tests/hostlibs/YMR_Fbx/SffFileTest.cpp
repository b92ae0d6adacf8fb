/*
 * Checks how a model of materials and meshes turns into bytes and back, and how broken bytes are
 * refused. One small model built in memory feeds the tests: it is written and read again, compared
 * with bytes put together by hand, and then damaged at chosen places and at each byte. The reader
 * that fills a model and the check that only answers yes or no are given the same damaged bytes,
 * so a rule added to one has to be added to the other.
 */
#include "YMR_Fbx/SffFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Seen along z this is a unit square cut into two triangles, with z rising so that the positions
// all differ: (0,0,0), (1,0,1), (0,1,2), (1,1,3). The box is therefore 0..1, 0..1, 0..3. Tests
// below count on these numbers, on the 15-byte first texture name and on 2 as the last index, so a
// change here moves their offsets and expected values.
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
    // Exact comparison is fine here: 0.5 and 3.0 have exact float forms, and the bytes carry the
    // bit pattern.
    EXPECT_EQ(back.materials[1].diffuse[3], 0.5f);
    ASSERT_EQ(back.meshes.size(), 1u);
    EXPECT_EQ(back.meshes[0].material, 1u);
    EXPECT_EQ(back.meshes[0].indices, f.meshes[0].indices);
    EXPECT_EQ(back.meshes[0].vertices[3].position[2], 3.0f);
    EXPECT_EQ(back.meshes[0].vertices[2].uv[0], 0.5f);
    EXPECT_EQ(back.triangleCount(), 2u);
    EXPECT_EQ(back.bounds().max[2], 3.0);
}

// The bytes as the format lays them out, value by value, little-endian: the mesh lists are
// copied whole where memory holds them in that order.
TEST(SffFile, BytesFollowTheLayoutValueByValue)
{
    kvo::SffFile f = twoTriangles();
    // One field is changed per vertex, each in a different place, so that swapped fields show. The
    // rest stays at the defaults; the check of normal[2] at the end relies on a fresh vertex
    // pointing along +z.
    kvo::SffFile::Mesh second;
    second.vertices.resize(3);
    second.vertices[1].normal[0] = -0.25f;
    second.vertices[2].uv[1] = 7.5f;
    second.indices = {2, 1, 0};
    f.meshes.push_back(second);

    std::vector<uint8_t> expected;
    // Shifting puts the low byte first whatever the machine's own byte order: 15 becomes 0f 00 00
    // 00.
    const auto u32 = [&](uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) {
            expected.push_back(uint8_t(v >> shift));
        }
    };
    const auto f32 = [&](float x) {
        // The bit pattern is copied, since a cast would convert the number and turn 0.5 into 0.
        uint32_t v;
        std::memcpy(&v, &x, 4);
        u32(v);
    };
    const auto f64 = [&](double x) {
        uint64_t v;
        std::memcpy(&v, &x, 8);
        // Low half first keeps all eight bytes little-endian: 1.0 is 0x3ff0000000000000 and ends
        // in f0 3f.
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    };
    // The assignment replaces the whole list, so it has to come before the first value is
    // appended.
    expected = {'S', 'F', 'F', '1'};
    u32(1);
    // The box, lowest corner first and then the highest. The second mesh must not widen it.
    for (double v : {0.0, 0.0, 0.0, 1.0, 1.0, 3.0}) {
        f64(v);
    }
    u32(2);
    for (float c : {1.0f, 0.5f, 0.0f, 1.0f}) {
        f32(c);
    }
    const std::string brick = "walls/brick.png";
    u32(uint32_t(brick.size()));
    expected.insert(expected.end(), brick.begin(), brick.end());
    for (float c : {0.2f, 0.2f, 0.2f, 0.5f}) {
        f32(c);
    }
    u32(0);
    u32(2);
    for (const kvo::SffFile::Mesh& m : f.meshes) {
        u32(m.material);
        u32(uint32_t(m.vertices.size()));
        for (const kvo::SffFile::Vertex& v : m.vertices) {
            for (float x : {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1],
                            v.normal[2], v.uv[0], v.uv[1]}) {
                f32(x);
            }
        }
        u32(uint32_t(m.indices.size()));
        for (uint32_t i : m.indices) {
            u32(i);
        }
    }
    EXPECT_EQ(f.toBytes(), expected);

    // and read back from that layout, value by value.
    kvo::SffFile back;
    ASSERT_TRUE(kvo::SffFile::FromBytes(expected, back));
    ASSERT_EQ(back.meshes.size(), 2u);
    EXPECT_EQ(back.meshes[0].vertices[3].position[2], 3.0f);
    EXPECT_EQ(back.meshes[0].vertices[2].uv[0], 0.5f);
    EXPECT_EQ(back.meshes[1].vertices[1].normal[0], -0.25f);
    EXPECT_EQ(back.meshes[1].vertices[0].normal[2], 1.0f);
    EXPECT_EQ(back.meshes[1].vertices[2].uv[1], 7.5f);
    EXPECT_EQ(back.meshes[1].indices, (std::vector<uint32_t>{2, 1, 0}));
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
             // The low byte of the last index goes from 2 to 9, while the mesh has only vertices 0
             // to 3.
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
        {"more vertices than bytes",
         [&] {
             auto b = good;
             // after the materials (colour, name size, name) come the mesh count and material
             const size_t at = 60 + (16 + 4 + 15) + (16 + 4) + 4 + 4;
             // This is offset 123, the low byte of the vertex count, which goes from 4 to 5. At 32
             // bytes a vertex the list would run from 127 to 287, past the 283 bytes there are.
             b[at] = 5;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts out filled, so that a refused read which had cleared or partly filled
        // it would show.
        kvo::SffFile f = twoTriangles();
        EXPECT_FALSE(kvo::SffFile::FromBytes(c.bytes, f));
        EXPECT_EQ(f.materials.size(), 2u) << "unchanged";
        EXPECT_FALSE(kvo::SffFile::IsWhole(c.bytes));
    }
}

// The check in place must take exactly what the reader takes: every cut of a file of two
// meshes (one without triangles, one without material) and every byte of it set to values that
// move counts, indexes and names.
TEST(SffFile, CheckInPlaceAgreesWithTheReader)
{
    kvo::SffFile model = twoTriangles();
    kvo::SffFile::Mesh empty;
    empty.material = 0;
    empty.vertices.resize(1);
    model.meshes.push_back(empty);
    kvo::SffFile noMaterial = twoTriangles();
    noMaterial.materials.clear();
    // With the material list empty, index 0 still has to count as whole; the assertion on the
    // undamaged bytes below holds that.
    noMaterial.meshes[0].material = 0;
    for (const kvo::SffFile& f : {model, noMaterial}) {
        const std::vector<uint8_t> good = f.toBytes();
        ASSERT_TRUE(kvo::SffFile::IsWhole(good));
        int refused = 0;
        const auto agree = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
            kvo::SffFile read;
            const bool reads = kvo::SffFile::FromBytes(bytes, read);
            EXPECT_EQ(kvo::SffFile::IsWhole(bytes), reads) << what;
            refused += reads ? 0 : 1;
        };
        // The last round, with n equal to the size, is the undamaged file.
        for (size_t n = 0; n <= good.size(); ++n) {
            agree(std::vector<uint8_t>(good.begin(), good.begin() + n), "cut at " + std::to_string(n));
        }
        for (size_t at = 0; at < good.size(); ++at) {
            for (const uint8_t value : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x09, 0x80, 0xff}) {
                std::vector<uint8_t> bytes = good;
                // The value may equal the byte already there; the file is then still good and both
                // must accept it.
                bytes[at] = value;
                agree(bytes, "byte " + std::to_string(at) + " set to " + std::to_string(value));
            }
        }
        // Cutting the end off gives at most good.size() refusals, so passing needs some of the
        // changed bytes to be refused too.
        EXPECT_GT(refused, int(good.size())) << "the cases reach the refusals";
    }
}

} // namespace
