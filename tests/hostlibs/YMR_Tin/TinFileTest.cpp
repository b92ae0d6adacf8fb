/*
 * Checks that kvo::TinFile turns a TinData into bytes or a file and back without loss, and that
 * damaged bytes are refused. The tests start from the small surface built by sample(). The damage
 * cases encode it, alter bytes at fixed offsets, and reseal the checksum where the payload was
 * altered but a check after the checksum is the target.
 */
#include "YMR_Tin/TinFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using kvo::TinData;
using kvo::TinFile;

namespace {

TinData sample()
{
    TinData data;
    data.flags = TinData::MeshOutline;
    data.points = {{{0, 0, 1}}, {{10, 0, 2}}, {{0, 10, 3.5}}, {{10, 10, -4}}};
    data.edges = {{{0, 1}}, {{1, 3}}};
    data.hidden = {{{0, 1, 2}}};
    return data;
}

// Stores the value lowest byte first over eight existing bytes; the vector is not grown, so at + 8
// must not exceed its size. For example, 0x0102 at 12 gives bytes[12] = 2 and bytes[13] = 1.
void putU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Rewrites the checksum so that a change of the payload reaches the checks behind it.
void reseal(std::vector<uint8_t>& bytes)
{
    // 32-bit FNV-1a over everything after the 40-byte header; the multiplication wraps modulo
    // 2^32. The result goes into bytes 36 to 39, outside the hashed range, so the vector needs at
    // least 40 bytes.
    uint32_t hash = 2166136261u;
    for (size_t i = 40; i < bytes.size(); ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    for (int i = 0; i < 4; ++i) {
        bytes[36 + i] = static_cast<uint8_t>(hash >> (8 * i));
    }
}

} // namespace

TEST(TinFile, RoundTripKeepsEverything)
{
    const TinData in = sample();
    const auto bytes = TinFile::Encode(in);
    // Header, four points of three doubles, two edges of two 32-bit indexes and one hidden
    // triangle of three: 40 + 96 + 16 + 12 = 164.
    ASSERT_EQ(bytes.size(), 40u + 4 * 24 + 2 * 8 + 12);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "YTIN");
    TinData out;
    std::wstring error;
    ASSERT_TRUE(TinFile::Decode(bytes.data(), bytes.size(), out, error)) << error;
    EXPECT_EQ(out.flags, in.flags);
    EXPECT_EQ(out.points.size(), 4u);
    EXPECT_EQ(out.points[3][2], -4);
    EXPECT_EQ(out.edges, in.edges);
    EXPECT_EQ(out.hidden, in.hidden);
}

TEST(TinFile, EdgesHandedOverAreWrittenAsListedOnes)
{
    // Enough edges for more than one piece of the writer.
    TinData listed = sample();
    listed.edges.clear();
    for (uint32_t i = 0; i < 300000; ++i) {
        // The two ends always differ, as 7i + 1 - i is odd; the pairs repeat from i = 4 on, so
        // duplicates must survive too.
        listed.edges.push_back({{i % 4, (i * 7 + 1) % 4}});
    }
    TinData bare = listed;
    bare.edges.clear();
    QTemporaryDir dir;
    const std::wstring a = (dir.path() + "/a.qcvl").toStdWString(),
                       b = (dir.path() + "/b.qcvl").toStdWString();
    ASSERT_TRUE(TinFile::Write(a, listed));
    // The edge count is given ahead of the callback, which must then pass exactly that many edges
    // to take.
    ASSERT_TRUE(TinFile::Write(b, bare, listed.edges.size(),
                               [&](const std::function<void(uint32_t, uint32_t)>& take) {
                                   for (const auto& e : listed.edges) {
                                       take(e[0], e[1]);
                                   }
                               }));
    QFile fa(QString::fromStdWString(a)), fb(QString::fromStdWString(b));
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fa.readAll() == fb.readAll());
    TinData out;
    std::wstring error;
    ASSERT_TRUE(TinFile::Read(b, out, error)) << error;
    EXPECT_EQ(out.edges, listed.edges);
    EXPECT_EQ(out.hidden, listed.hidden);
}

TEST(TinFile, RefusesDamagedFiles)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"header cut", [](auto& b) { b.resize(39); }},
        {"payload cut", [](auto& b) { b.pop_back(); }},
        {"trailing byte", [](auto& b) { b.push_back(0); }},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }},
        {"newer version", [](auto& b) { b[4] = 2; }},
        {"huge point count", [](auto& b) { putU64(b, 12, std::numeric_limits<uint64_t>::max() / 8); }},
        {"counts overflow into size",
         [](auto& b) {
             // 24 bytes per point times this count is 2^64 + 8, which wraps to just 8 in 64 bits.
             putU64(b, 12, 0x0AAAAAAAAAAAAAABull);
             reseal(b);
         }},
        {"payload changed", [](auto& b) { b[50] ^= 1; }},
        {"edge index out of range",
         [](auto& b) {
             // Low byte of the first edge's first index; with four points, 4 is the smallest
             // invalid index.
             b[40 + 4 * 24] = 4;
             reseal(b);
         }},
        {"hidden index out of range",
         [](auto& b) {
             // Skips both edges and two indexes to reach the hidden triangle's third.
             b[40 + 4 * 24 + 16 + 8] = 9;
             reseal(b);
         }},
        {"coordinate not a number",
         [](auto& b) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&b[40], &nan, 8);
             reseal(b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = TinFile::Encode(sample());
        c.damage(bytes);
        TinData out;
        std::wstring error;
        EXPECT_FALSE(TinFile::Decode(bytes.data(), bytes.size(), out, error));
        EXPECT_FALSE(error.empty());
        // A refused file must leave no points behind in the output.
        EXPECT_TRUE(out.points.empty());
    }
}
