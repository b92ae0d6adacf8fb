// The viewer records are checked through what they write: the JSON is read back with
// nlohmann::json, the height field with a few lines of byte reading.

#include "YMR_ViewerCore/HeightField.h"
#include "YMR_ViewerCore/JsonNode.h"
#include "YMR_ViewerCore/Reelcast.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"
#include "YMR_ViewerCore/Watermark.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

using namespace ymrv;
using nlohmann::json;

namespace {

// Builds each viewer record in memory, serialises it and compares the decoded result with expected
// values, so the written format is pinned down and not only the in-memory state. JSON goes either
// through a string stream or through a file in a temporary directory; height fields are read back
// at fixed byte offsets. The tests share no state beyond these stateless helpers. Order matters
// inside them: threads are joined before the tile table is written, the quad tree is rebuilt after
// the last height change, and the tiling and reelcast sections are filled before the scenario is
// written.
json parse(const JsonNode& node)
{
    std::ostringstream out;
    EXPECT_TRUE(node.write(out));
    // Malformed text makes json::parse throw, which GoogleTest reports as a failure of the calling
    // test, so callers need no check of their own.
    return json::parse(out.str());
}

json readJsonFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Binary mode matters here: a text-mode read on Windows would translate line ends and shift the
// offsets the height field test relies on.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Assembles a little-endian word whatever the host's byte order, by starting at the highest byte:
// 80 00 00 00 gives 128. The at() call throws when the file is too short instead of reading past
// its end.
uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    }
    return v;
}

float f32At(const std::string& bytes, size_t offset)
{
    const uint32_t bits = u32At(bytes, offset);
    float f;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules, which a
    // pointer cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

TEST(JsonNodeTest, StringsAreEscapedOnceAndStayUtf8)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected; // as a reader sees it
    } cases[] = {
        {"plain", "Harbour", "Harbour"},
        {"quote and backslash", "say \"hi\" \\o/", "say \"hi\" \\o/"},
        {"already escaped text stays as given", "a\\\"b", "a\\\"b"},
        {"control characters", "line\nnext\ttab\x01", "line\nnext\ttab\x01"},
        {"non-ASCII", "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC", "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC"},
        {"invalid byte", "a\xFFz", "a\xEF\xBF\xBDz"},
        {"truncated sequence", "a\xC3", "a\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"markup", "<b>x</b> & y", "<b>x</b> & y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonNode node;
        node["text"] = c.text;
        const std::string written = node.toString();
        // The comparison is made after decoding, so it does not depend on which escape form the
        // writer picks. Ill-formed UTF-8 has to be replaced by U+FFFD (EF BF BD) before this
        // point, because the parser rejects it: the truncated C3 gives one replacement, the
        // overlong C0 AF one for each byte.
        EXPECT_EQ(c.expected, json::parse(written).at("text").get<std::string>()) << written;
    }
}

TEST(JsonNodeTest, NumbersKeysAndOrder)
{
    JsonNode node;
    // This reference is held across the 50 insertions below and assigned afterwards, so members
    // must not move in memory when the list grows.
    JsonNode& first = node["z first"];
    for (int i = 0; i < 50; ++i) {
        node["k" + std::to_string(i)] = i; // grows the member list under the reference
    }
    first = 0.1f;
    node["double"] = 0.1;
    node["big"] = static_cast<int64_t>(1) << 40;
    // Has to come out as 4294967295; passing through a signed 32-bit integer would turn it into
    // -1.
    node["unsigned"] = 0xFFFFFFFFu;
    // JSON has no notation for NaN or infinity, so both are expected as null.
    node["nan"] = std::numeric_limits<double>::quiet_NaN();
    node["inf"] = std::numeric_limits<float>::infinity();
    node["yes"] = true;
    // append() returns the new element, which the assignment then fills; the two calls give a list
    // of mixed types.
    node["list"].append() = "a";
    node["list"].append() = 2;

    const std::string text = node.toString();
    // The comma in the search text ends the number, so 0.10000000149, the same float widened to
    // double, would not match.
    EXPECT_NE(std::string::npos, text.find("\"z first\":0.1,")) << "a float in its shortest form";
    const json j = json::parse(text);
    // Plain nlohmann::json sorts its keys; only ordered_json can show which member was written
    // first.
    EXPECT_EQ("z first", nlohmann::ordered_json::parse(text).begin().key()) << "members keep their order";
    EXPECT_EQ(0.1, j["double"].get<double>());
    EXPECT_EQ(1099511627776LL, j["big"].get<long long>());
    EXPECT_EQ(4294967295u, j["unsigned"].get<unsigned>());
    EXPECT_TRUE(j["nan"].is_null());
    EXPECT_TRUE(j["inf"].is_null());
    EXPECT_EQ(json::array({"a", 2}), j["list"]);

    const JsonNode copy = node;
    node["yes"] = false;
    EXPECT_TRUE(parse(copy)["yes"].get<bool>()) << "a copy is deep";
}

TEST(TileManagerTest, GridCoversTheExtent)
{
    struct Case
    {
        const char* name;
        float tileSize;
        float width, height;
        int64_t columns, rows;
    } cases[] = {
        {"500 by 300 in tiles of 200", 200, 500, 300, 3, 2},
        {"exact multiple", 200, 400, 200, 2, 1},
        {"smaller than a tile", 200, 10, 5, 1, 1},
        {"empty extent", 200, 0, 300, 0, 0},
        {"tile size 0", 0, 500, 300, 0, 0},
        {"negative tile size", -5, 500, 300, 0, 0},
        {"tile size not a number", std::nanf(""), 500, 300, 0, 0},
        {"more tiles than an int holds", 0.001f, 4.0e6f, 1.0e6f, 4000000000LL, 1000000000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lower corner is not the origin, so the counts must come from the difference of the
        // corners: 500 / 200 = 2.5 rounds up to 3 columns, 300 / 200 = 1.5 to 2 rows.
        const TileManager tiles(c.tileSize, vec2f(100, 50), vec2f(100 + c.width, 50 + c.height));
        // The tolerance is a millionth of the expected count, as 0.001f is not exactly 0.001. For
        // 4000000000 columns that allows 4000, while for small counts it stays far below 1 and so
        // demands the exact number.
        EXPECT_NEAR(static_cast<double>(c.columns), static_cast<double>(tiles.columns()), c.columns / 1e6);
        EXPECT_NEAR(static_cast<double>(c.rows), static_cast<double>(tiles.rows()), c.rows / 1e6);
    }
}

TEST(TileManagerTest, TileTableIsWrittenFromManyThreads)
{
    TileManager tiles(200, vec2f(0, 0), vec2f(500, 300));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread takes the indices equal to t modulo 4, so threads 0 and 2 share layer "T",
        // and 1 and 3 share "B". Both looking up a layer and setting tiles in it are therefore
        // contended. t is captured by value because the loop goes on changing it.
        threads.emplace_back([&tiles, t] {
            for (int64_t i = t; i < 600; i += 4) {
                tiles.layer(i % 2 ? "B" : "T")
                    .set(i / 3, i % 3, static_cast<float>(i), static_cast<float>(i) + 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    JsonNode node;
    tiles.writeToNode(node);
    const json j = parse(node);
    EXPECT_EQ(3, j["Columns"]);
    EXPECT_EQ(2, j["Rows"]);
    EXPECT_EQ(200.0, j["TileSize"]);
    EXPECT_EQ(json::array({500.0, 300.0}), j["Max"]);
    // 600 indices split evenly over two layers, each with its own row and column. Rows run up to
    // 199 although the grid has 2, so the table keeps entries beyond the extent too.
    ASSERT_EQ(300u, j["Layers"]["T"].size());
    ASSERT_EQ(300u, j["Layers"]["B"].size());
    const json& t = j["Layers"]["T"][1]; // i = 2: row 0, column 2, sorted by row then column
    EXPECT_EQ(0, t["Row"]);
    EXPECT_EQ(2, t["Column"]);
    EXPECT_EQ(2.0, t["MinZ"]);
    EXPECT_EQ(3.0, t["MaxZ"]);
    EXPECT_EQ(nullptr, tiles.findLayer("missing"));
}

TEST(HeightFieldTest, FileHoldsHeightsAndQuadTree)
{
    HeightField field(128, 500.0f / 128, 300.0f / 128);
    // A 2 by 3 block given top-down (as an image): its first row lands on the northern row 12.
    const float block[] = {1, 2, 3, 4, 5, 6};
    // Arguments are column, row, width, height. With the top-down flag the values 1, 2 land on row
    // 12 and 5, 6 on row 10.
    field.setArea(4, 10, 2, 3, block, true);
    field.setArea(127, 127, 2, 2, block, false); // only one cell inside the grid
    EXPECT_EQ(1.0f, field.height(4, 12));
    EXPECT_EQ(6.0f, field.height(5, 10));
    EXPECT_EQ(1.0f, field.height(127, 127));
    // Must follow the last setArea, since the node values checked below have to reflect both
    // blocks.
    field.rebuildQuadTree();

    QTemporaryDir dir;
    const std::string path = dir.filePath("hf.grd").toStdString();
    ASSERT_TRUE(field.toFile(QString::fromStdString(path).toStdWString()));
    const std::string bytes = readBytes(path);
    const size_t cells = 128 * 128;
    // Header, heights, 8 levels from 1x1 to 128x128 nodes of two floats.
    size_t nodes = 0;
    for (int side = 1; side <= 128; side *= 2) {
        nodes += static_cast<size_t>(side) * side;
    }
    // 20 header bytes, 65536 of heights, 4 for the level count and 21845 nodes of 8 bytes: 240320
    // in all.
    ASSERT_EQ(20 + cells * 4 + 4 + nodes * 8, bytes.size());
    EXPECT_EQ("HFGD", bytes.substr(0, 4));
    EXPECT_EQ(1u, u32At(bytes, 4));
    EXPECT_EQ(128u, u32At(bytes, 8));
    EXPECT_FLOAT_EQ(500.0f / 128, f32At(bytes, 12));
    EXPECT_FLOAT_EQ(300.0f / 128, f32At(bytes, 16));
    // Heights are stored row by row from row 0: cell (4, 12) is number 12 * 128 + 4 = 1540, at
    // byte 6180.
    const auto heightAt = [&bytes](size_t column, size_t row) {
        return f32At(bytes, 20 + (row * 128 + column) * 4);
    };
    EXPECT_EQ(1.0f, heightAt(4, 12));
    EXPECT_EQ(2.0f, heightAt(5, 12));
    EXPECT_EQ(5.0f, heightAt(4, 10));
    EXPECT_EQ(0.0f, heightAt(6, 10));
    const size_t tree = 20 + cells * 4;
    EXPECT_EQ(8u, u32At(bytes, tree));
    EXPECT_EQ(0.0f, f32At(bytes, tree + 4)) << "root minimum";
    EXPECT_EQ(6.0f, f32At(bytes, tree + 8)) << "root maximum";
    // Level 1: node (1, 1) covers the north-east quarter, where only cell (127, 127) is set.
    EXPECT_EQ(1.0f, f32At(bytes, tree + 12 + (1 * 2 + 1) * 8 + 4));
    // The same node through the accessor, which takes level, column, row. Its minimum is 0 because
    // the untouched cells count as well.
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), field.quadTreeNode(1, 1, 1));

    // The directory does not exist, and the failure is reported through the return value.
    EXPECT_FALSE(field.toFile(dir.filePath("missing/hf.grd").toStdWString()));
}

// Every node of every level against a scan of its cells in row order, where the first of equal
// values is kept (zeros of both signs) and a height that is not a number counts for nothing.
TEST(HeightFieldTest, QuadTreeNodesHoldTheirCellsMinimumAndMaximum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int cells;
        bool signedZeros;
    };
    // 6 is not a power of two, so its nodes cover unequal numbers of cells; 1 gives a tree that is
    // only a root.
    for (const Case c : {Case{8, false}, Case{8, true}, Case{6, false}, Case{1, false}}) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, signed zeros " << c.signedZeros);
        HeightField field(c.cells);
        std::vector<float> heights(size_t(c.cells) * size_t(c.cells));
        for (size_t i = 0; i < heights.size(); ++i) {
            heights[i] = float((i * 37) % 11) - 5.0f;
        }
        if (c.cells > 1) {
            for (size_t i = 0; i < heights.size(); ++i) {
                heights[i] = std::max(heights[i], 0.5f); // zero below is the smallest
            }
            heights[3] = nan;
            heights[heights.size() - 1] = nan;
            // A node whose minimum is zero, met first as -0 in row order but as +0 by quarters.
            heights[2] = c.signedZeros ? -0.0f : 0.0f;
            // This cell, row 1 column 0, lies in the first 2 by 2 block, and row 0 column 2 in the
            // next one. Merging blocks therefore meets +0 first, a row scan -0.
            heights[size_t(c.cells)] = 0.0f;
        }
        field.setArea(0, 0, c.cells, c.cells, heights.data(), false);
        field.rebuildQuadTree();
        int level = 0;
        for (int side = 1;; side *= 2, ++level) {
            // Sides double until capped at the cell count: 6 cells give levels of 1, 2, 4 and 6
            // nodes.
            const int nodes = std::min(side, c.cells);
            for (int j = 0; j < nodes; ++j) {
                for (int i = 0; i < nodes; ++i) {
                    // Comparisons with NaN are false, so a node holding nothing but NaN keeps
                    // +infinity as minimum and -infinity as maximum, and the tree must return the
                    // same.
                    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                    // Integer division sets the borders: 6 cells over 4 nodes start at 0, 1, 3 and
                    // 4, covering 1, 2, 1 and 2 cells.
                    for (int r = j * c.cells / nodes; r < (j + 1) * c.cells / nodes; ++r) {
                        for (int k = i * c.cells / nodes; k < (i + 1) * c.cells / nodes; ++k) {
                            const float h = heights[size_t(r) * size_t(c.cells) + size_t(k)];
                            if (h < lo) {
                                lo = h;
                            }
                            if (h > hi) {
                                hi = h;
                            }
                        }
                    }
                    const auto node = field.quadTreeNode(level, i, j);
                    EXPECT_EQ(lo, node.first) << level << " " << i << " " << j;
                    // -0 and +0 compare equal, so only the sign bit tells which zero was kept.
                    EXPECT_EQ(std::signbit(lo), std::signbit(node.first)) << level << " " << i << " " << j;
                    EXPECT_EQ(hi, node.second) << level << " " << i << " " << j;
                }
            }
            if (nodes >= c.cells) {
                break;
            }
        }
        EXPECT_EQ(level + 1, field.quadTreeLevels());
    }
}

TEST(ReelcastTest, FadeWordPacksOpacityAndColour)
{
    // Opacity fills the top byte, followed by red, green and blue. 0.5 * 255 = 127.5 is cut to
    // 127, or 7F; rounding up would give 80.
    EXPECT_EQ(0x7FFF8000u, CameraPosition::fadeWord(0.5f, 255, 128, 0));
    EXPECT_EQ(0xFF000000u, CameraPosition::fadeWord(1.0f, 0, 0, 0));
    EXPECT_EQ(0x00010203u, CameraPosition::fadeWord(0.0f, 1, 2, 3));
}

TEST(ScenarioInfoTest, WritesEveryFieldItWasGiven)
{
    ScenarioInfo info;
    info.setRevGuid("{0f8c}");
    info.setCS("UTM84-32N");
    // Both coordinates are exactly representable as float, which allows an exact comparison after
    // reading back.
    info.setOrigin(vec3f(465000.5f, 5247000.0f, 0));
    info.setLayerLabel("BLD", "Geb\xC3\xA4ude");
    info.setLayerLabel("T", "Ground");
    info.setHomePosition(vec3f(1, 2, 3), vec3f(4, 5, 6));
    info.setTerrainLock(1);
    info.setWatermarkVisibilityOverride(true);
    info.setWatermark(Watermark("Logo \"A\"", true, "Watermarks/Logo/logo.dds", 3, 0.5f, vec2f(0.2f, 0.1f),
                                vec2f(10, 20), vec2f(256, 128)));

    TileManager tiles(200, vec2f(0, 0), vec2f(500, 300));
    tiles.layer("BLD").set(1, 2, -1.5f, 30.25f);
    // Writes straight into the node held by info, so this has to happen before info.write().
    tiles.writeToNode(info.getTiling());

    ReelcastManager reelcast;
    ReelcastSequence sequence;
    sequence.name = "Tour";
    sequence.thumbnailPath = "Reelcast/Storyboard_001/thumbnail.png";
    sequence.autoplay = true;
    Caption caption;
    caption.text = "<p>Welcome \"home\"</p>";
    caption.startTime = 1.5;
    sequence.captions.push_back(caption);
    ReelcastShot shot;
    shot.name = "0 - Shot 1";
    CameraPosition position;
    position.eye = vec3f(1, 2, 3);
    position.up = vec3f(0, 0, 1);
    position.lookAt = vec3f(7, 8, 9);
    position.fade = 0x7FFF8000u;
    shot.cameraPositions.assign(3, position);
    sequence.shots.push_back(shot);
    reelcast.addSequence(sequence);
    reelcast.writeToNode(info.getReelcastInfo());

    QTemporaryDir dir;
    const QString path = dir.filePath("scenario.json");
    ASSERT_TRUE(info.write(path.toStdWString()));
    const json j = readJsonFile(path.toStdString());
    EXPECT_EQ("{0f8c}", j["RevGuid"]);
    EXPECT_EQ("UTM84-32N", j["CS"]);
    EXPECT_EQ(json::array({465000.5, 5247000.0, 0.0}), j["Origin"]);
    EXPECT_EQ("Geb\xC3\xA4ude", j["LayerLabels"]["BLD"]);
    EXPECT_EQ(json::array({4.0, 5.0, 6.0}), j["Home"]["LookAt"]);
    EXPECT_EQ(1, j["TerrainLock"]);
    EXPECT_EQ(true, j["WatermarkVisibilityOverride"]);
    ASSERT_EQ(1u, j["Watermarks"].size());
    EXPECT_EQ("Logo \"A\"", j["Watermarks"][0]["Name"]);
    EXPECT_EQ(json::array({256.0, 128.0}), j["Watermarks"][0]["ImageSize"]);
    EXPECT_EQ(3, j["Tiling"]["Columns"]);
    EXPECT_EQ(30.25, j["Tiling"]["Layers"]["BLD"][0]["MaxZ"]);
    const json& seq = j["Reelcast"]["Sequences"][0];
    EXPECT_EQ(true, seq["Autoplay"]);
    EXPECT_EQ("<p>Welcome \"home\"</p>", seq["Captions"][0]["Text"]);
    EXPECT_EQ(1.5, seq["Captions"][0]["Start"]);
    // The test never sets a frame duration, so this checks the shot's default.
    EXPECT_EQ(0.1, seq["Shots"][0]["FrameDuration"].get<double>());
    ASSERT_EQ(3u, seq["Shots"][0]["Cameras"].size());
    // Each camera is one flat array of ten numbers: eye, up, look-at, then the fade word as an
    // unsigned integer.
    EXPECT_EQ(json::array({1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 7.0, 8.0, 9.0, 0x7FFF8000u}),
              seq["Shots"][0]["Cameras"][2]);

    // Neither section was requested from this record, so both must be absent, not present and
    // empty.
    ScenarioInfo bare;
    const json b = parse(bare.toNode());
    EXPECT_FALSE(b.contains("Tiling"));
    EXPECT_FALSE(b.contains("Reelcast"));
    EXPECT_FALSE(bare.write(dir.filePath("missing/scenario.json").toStdWString()));
}
