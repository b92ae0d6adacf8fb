// The pyramid on an image made in the test: level arithmetic, every tile of every level handed
// over once from 8 threads, coarser tiles as averages of their children, bounded memory, and
// how reads that fail, processors that refuse and cancels end a build.

#include "YMR_CityModelBase/ImagePyramid.h"

#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

using kvo::ImagePyramid;

namespace {

// A float image whose cell (x, y) holds x + 10000 * y; it counts the tiles alive at once.
class Ramp : public ImagePyramid::ITiledImage
{
public:
    Ramp(int64_t w, int64_t h, int64_t tile) : m_size{{w, h}}, m_tile(tile) {}

    kvo::IImagePtr readTile(int64_t column, int64_t row) override
    {
        if (column == failColumn && row == failRow) {
            return nullptr;
        }
        ++reads;
        const int64_t x0 = column * m_tile, y0 = row * m_tile;
        const unsigned w = static_cast<unsigned>(std::min(m_tile, m_size[0] - x0));
        const unsigned h = static_cast<unsigned>(std::min(m_tile, m_size[1] - y0));
        auto image = std::shared_ptr<Counted>(new Counted(w, h, *this));
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                image->floatRow(y)[x] = static_cast<float>(x0 + x + 10000 * (y0 + y));
            }
        }
        return image;
    }
    ImagePyramid::Size imageSize() const override { return m_size; }
    int64_t tileSize() const override { return m_tile; }
    bool isTexture() const override { return false; }
    int pixelFormat() const override { return kvo::IImage::Float32; }

    std::atomic<int> reads{0};
    std::atomic<int> alive{0};
    std::atomic<int> mostAlive{0};
    int64_t failColumn = -1, failRow = -1;

private:
    class Counted : public kvo::MemoryImage
    {
    public:
        Counted(unsigned w, unsigned h, Ramp& owner) : MemoryImage(w, h, Float32), m_owner(owner)
        {
            const int now = ++m_owner.alive;
            int most = m_owner.mostAlive;
            while (now > most && !m_owner.mostAlive.compare_exchange_weak(most, now)) {
            }
        }
        ~Counted() override { --m_owner.alive; }

    private:
        Ramp& m_owner;
    };

    ImagePyramid::Size m_size;
    int64_t m_tile;
};

struct Seen
{
    unsigned w, h;
    float first;
};

class Collector : public ImagePyramid::IImageProcessor
{
public:
    bool processTile(const ImagePyramid::TileKey& key, const kvo::IImagePtr& image, unsigned worker) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        workers.insert(worker);
        auto& entry = tiles[std::make_tuple(key.level, key.column, key.row)];
        ++entry.first;
        entry.second = {image->width(), image->height(), image->floatRow(0)[0]};
        if (cancelAfter >= 0 && int(tiles.size()) > cancelAfter) {
            progress->requestCancel();
        }
        return refuseAfter < 0 || int(tiles.size()) <= refuseAfter;
    }
    std::mutex mutex;
    std::map<std::tuple<int, int, int>, std::pair<int, Seen>> tiles;
    std::set<unsigned> workers;
    int refuseAfter = -1;
    int cancelAfter = -1;
    kvo::Progress* progress = nullptr;
};

} // namespace

TEST(ImagePyramid, LevelArithmetic)
{
    struct Case
    {
        int64_t w, h, tile;
        int leaf;
        int64_t leafX, leafY, count;
    } cases[] = {
        {5000, 3000, 2048, 2, 3, 2, 6 + 2 + 1},
        {2048, 2048, 2048, 0, 1, 1, 1},
        {2049, 10, 2048, 1, 2, 1, 3},
        {16384, 16384, 2048, 3, 8, 8, 64 + 16 + 4 + 1},
        {1, 1, 2048, 0, 1, 1, 1},
        {0, 10, 2048, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const ImagePyramid::Size size{{c.w, c.h}};
        EXPECT_EQ(ImagePyramid::GetLeafLevel(size, c.tile), c.leaf);
        EXPECT_EQ(ImagePyramid::TilesOnLevel(size, c.tile, 0), (ImagePyramid::Size{{c.leafX, c.leafY}}));
        EXPECT_EQ(ImagePyramid::TileCount(size, c.tile), c.count);
    }
}

TEST(ImagePyramid, EightThreadsHandOverEveryTileOnceAndAverageTheLevels)
{
    // 13 x 7 leaf tiles of 64 cells: levels of 13 x 7, 7 x 4, 4 x 2, 2 x 1, 1 x 1 tiles.
    Ramp image(13 * 64 - 5, 7 * 64 - 3, 64);
    Collector collector;
    kvo::Progress progress(L"pyramid", 0, 1, true);
    ASSERT_EQ(ImagePyramid::Create(image, collector, 2, &progress, 8), ImagePyramid::Completed);
    EXPECT_EQ(image.reads, 13 * 7);
    EXPECT_EQ(int64_t(collector.tiles.size()), ImagePyramid::TileCount(image.imageSize(), 64));
    EXPECT_GT(collector.workers.size(), 1u);
    EXPECT_EQ(progress.value(), 100);
    for (const auto& [key, entry] : collector.tiles) {
        EXPECT_EQ(entry.first, 1) << std::get<0>(key) << "/" << std::get<1>(key) << "/" << std::get<2>(key);
    }
    // The top tile: the image halved four times, each cell the mean of its 2 x 2 children.
    const Seen& top = collector.tiles.at({0, 0, 0}).second;
    EXPECT_EQ(top.w, 52u); // 827 -> 414 -> 207 -> 104 -> 52
    EXPECT_EQ(top.h, 28u); // 445 -> 223 -> 112 -> 56 -> 28
    EXPECT_FLOAT_EQ(top.first, 7.5f + 10000 * 7.5f);
    // A level-3 tile away from the corner starts at cell (64, 64) of level 3, (128, 128) of the leaves.
    EXPECT_FLOAT_EQ(collector.tiles.at({3, 1, 1}).second.first, 128.5f + 10000 * 128.5f);
    // Each thread holds one full-resolution tile at a time.
    EXPECT_LE(image.mostAlive, 8);
}

TEST(ImagePyramid, FailedReadsRefusalsAndCancelsStopTheBuild)
{
    {
        Ramp image(640, 640, 64);
        image.failColumn = 3, image.failRow = 4;
        Collector collector;
        EXPECT_EQ(ImagePyramid::Create(image, collector, 1, nullptr, 8), ImagePyramid::Failed);
        EXPECT_EQ(collector.tiles.count({4, 3, 4}), 0u);
    }
    {
        Ramp image(640, 640, 64);
        Collector collector;
        collector.refuseAfter = 5;
        EXPECT_EQ(ImagePyramid::Create(image, collector, 1, nullptr, 8), ImagePyramid::Failed);
        EXPECT_LT(collector.tiles.size(), 100u);
    }
    {
        // The user cancels while the tiles are made: the threads stop after the tiles in work.
        Ramp image(64 * 64, 64 * 64, 64);
        Collector collector;
        kvo::Progress progress(L"pyramid", 0, 1, true);
        collector.progress = &progress;
        collector.cancelAfter = 20;
        EXPECT_EQ(ImagePyramid::Create(image, collector, 1, &progress, 8), ImagePyramid::Cancelled);
        EXPECT_LT(image.reads, 20 + 8 * 2);
    }
    {
        Ramp image(0, 64, 64);
        Collector collector;
        EXPECT_EQ(ImagePyramid::Create(image, collector, 1, nullptr, 8), ImagePyramid::Failed);
    }
}

namespace {

// Takes the leaf level only and reads its leaves itself.
class LeafReader : public ImagePyramid::IImageProcessor
{
public:
    explicit LeafReader(int coarsest) : m_coarsest(coarsest) {}
    bool processTile(const ImagePyramid::TileKey& key, const kvo::IImagePtr& image, unsigned) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        keys.insert(std::make_tuple(key.level, key.column, key.row));
        nulls += image ? 0 : 1;
        return true;
    }
    int coarsestLevel() const override { return m_coarsest; }
    bool readsLeafTiles() const override { return true; }
    std::mutex mutex;
    std::set<std::tuple<int, int, int>> keys;
    int nulls = 0;

private:
    int m_coarsest;
};

} // namespace

TEST(ImagePyramid, AProcessorOfTheLeavesAloneMayReadThemItself)
{
    Ramp image(5 * 64, 3 * 64, 64);
    LeafReader leaves(ImagePyramid::GetLeafLevel(image.imageSize(), 64));
    ASSERT_EQ(ImagePyramid::Create(image, leaves, 1, nullptr, 3), ImagePyramid::Completed);
    EXPECT_EQ(image.reads, 0);
    EXPECT_EQ(leaves.keys.size(), 15u);
    EXPECT_EQ(leaves.nulls, 15);
    // Coarser levels are built from the leaves, so these are read for a processor that takes them.
    Ramp again(5 * 64, 3 * 64, 64);
    LeafReader all(0);
    ASSERT_EQ(ImagePyramid::Create(again, all, 1, nullptr, 3), ImagePyramid::Completed);
    EXPECT_EQ(again.reads, 15);
    EXPECT_EQ(all.nulls, 0);
    EXPECT_EQ(int64_t(all.keys.size()), ImagePyramid::TileCount(again.imageSize(), 64));
}
