/*
 * Cuts a large image into tiles and builds the coarser levels while the finest one is still being
 * read. Create checks the input, sets up one Build and starts the workers, which draw leaf
 * positions from a shared counter. Each worker carries its tile upward in deliver: the processor
 * takes it, halveInto shrinks it into the parent, and the worker that brings the last child goes
 * on with that parent. Waiting parents and the count of finished tiles are shared under one mutex,
 * while the calling thread stays in watch until no worker is running.
 */
#include "YMR_CityModelBase/ImagePyramid.h"

#include "YMR_CityModelBase/LogSources.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/MemoryImage.h"
#include "YMR_Core/Processors.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace kvo {

namespace {
// Division rounded up, for a >= 0 and b > 0: ceilDiv(1000, 256) is 1255 / 256 = 4.
int64_t ceilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

int64_t roundUp(int64_t value, int64_t multiple)
{
    // A multiple of 0 or 1 leaves the value alone, which also keeps zero out of the division.
    return multiple < 2 ? value : ceilDiv(value, multiple) * multiple;
}

// Every other bit of a Z-order index.
uint32_t compact(uint64_t v)
{
    // Keeps the even bits, then each step doubles the packed groups until 32 bits lie together.
    // For index 6 (binary 110) work gets column 2 from compact(6) and row 1 from compact(3).
    v &= 0x5555555555555555ull;
    v = (v | (v >> 1)) & 0x3333333333333333ull;
    v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    v = (v | (v >> 4)) & 0x00FF00FF00FF00FFull;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    v = (v | (v >> 16)) & 0x00000000FFFFFFFFull;
    return static_cast<uint32_t>(v);
}

// NaN needs its own test: it compares unequal to everything, and a single one would spoil the
// average.
bool valid(float v)
{
    return v != IImage::NoDataValue && !std::isnan(v);
}

// Writes the child, halved, into the parent from (ox, oy) on; what falls past the parent is
// left out. Colours average their 2 x 2 cells, heights the cells that hold one.
void halveInto(const IImage& child, IImage& parent, unsigned ox, unsigned oy)
{
    const unsigned cw = child.width(), ch = child.height();
    // An odd side rounds up: a child 5 wide fills 3 parent cells, and the last of them counts
    // column 4 twice because x1 is held at cw - 1. An offset past the parent gives 0 instead of an
    // unsigned wrap-around.
    const unsigned w = std::min((cw + 1) / 2, parent.width() > ox ? parent.width() - ox : 0);
    const unsigned h = std::min((ch + 1) / 2, parent.height() > oy ? parent.height() - oy : 0);
    const bool colour = child.format() == IImage::RGBA8;
    for (unsigned y = 0; y < h; ++y) {
        const unsigned y0 = 2 * y, y1 = std::min(2 * y + 1, ch - 1);
        for (unsigned x = 0; x < w; ++x) {
            const unsigned x0 = 2 * x, x1 = std::min(2 * x + 1, cw - 1);
            if (colour) {
                const uint8_t* p[4] = {child.rowBytes(y0) + x0 * 4, child.rowBytes(y0) + x1 * 4,
                                       child.rowBytes(y1) + x0 * 4, child.rowBytes(y1) + x1 * 4};
                uint8_t* out = parent.rowBytes(oy + y) + (ox + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    // Adding 2 rounds to the nearest: 10, 10, 11, 11 sum to 42 and give 11, not
                    // 10.
                    out[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
                }
            } else {
                const float v[4] = {child.floatRow(y0)[x0], child.floatRow(y0)[x1], child.floatRow(y1)[x0],
                                    child.floatRow(y1)[x1]};
                double sum = 0;
                int n = 0;
                for (float f : v) {
                    if (valid(f)) {
                        sum += f;
                        ++n;
                    }
                }
                // Divides by the number of cells that hold a height: 10 and 12 beside two empty
                // cells give 11, and four empty cells stay empty.
                parent.floatRow(oy + y)[ox + x] = n ? static_cast<float>(sum / n) : IImage::NoDataValue;
            }
        }
    }
}

// One build: the level geometry, the work queue and the coarser tiles waiting for children.
class Build
{
public:
    Build(ImagePyramid::ITiledImage& image, ImagePyramid::IImageProcessor& processor, int64_t sizeMultiple,
          const Progress* progress)
        : m_image(image), m_processor(processor), m_progress(progress), m_tile(image.tileSize()),
          m_multiple(sizeMultiple), m_format(image.pixelFormat())
    {
        m_leaf = ImagePyramid::GetLeafLevel(image.imageSize(), m_tile);
        m_sizes.resize(m_leaf + 1);
        m_sizes[m_leaf] = image.imageSize();
        // For 1000 x 600 pixels and tiles of 256 the leaf level is 2, and levels 2, 1 and 0
        // measure 1000 x 600, 500 x 300 and 250 x 150.
        for (int k = m_leaf; k > 0; --k) {
            m_sizes[k - 1] = ImagePyramid::Size{{ceilDiv(m_sizes[k][0], 2), ceilDiv(m_sizes[k][1], 2)}};
        }
        const ImagePyramid::Size leafTiles = tilesOf(m_leaf);
        // Z-order codes fill a square whose side is a power of two, so the 4 x 3 leaf tiles of
        // that image need 16 codes; work skips the 4 that fall outside.
        int64_t side = 1;
        while (side < std::max(leafTiles[0], leafTiles[1])) {
            side *= 2;
        }
        m_zCount = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
        m_coarsest = std::clamp(processor.coarsestLevel(), 0, m_leaf);
        m_leavesRead = m_coarsest == m_leaf && processor.readsLeafTiles();
        // Counts just the levels that get built, so that progress can reach 100: 12 + 4 + 1 = 17
        // tiles down to level 0, but 16 when the processor stops at level 1.
        for (int k = m_coarsest; k <= m_leaf; ++k) {
            const ImagePyramid::Size tiles = tilesOf(k);
            m_total += tiles[0] * tiles[1];
        }
    }

    // Body of one thread. An exception leaving it would end the process, so both handlers turn it
    // into a failed build, and finishWorker still runs; without that call watch would wait for
    // ever.
    void work(unsigned worker)
    {
        try {
            const ImagePyramid::Size leafTiles = tilesOf(m_leaf);
            while (!stopping()) {
                // The atomic increment gives each code to one worker. Siblings have neighbouring
                // codes, so they are read close together and few parents wait at a time.
                const uint64_t z = m_next++;
                if (z >= m_zCount) {
                    break;
                }
                const int64_t x = compact(z), y = compact(z >> 1);
                if (x >= leafTiles[0] || y >= leafTiles[1]) {
                    continue;
                }
                IImagePtr tile = m_leavesRead ? nullptr : m_image.readTile(x, y);
                // The format must match because halveInto picks its branch by the child's format
                // but writes into a parent made in m_format.
                if (!m_leavesRead && (!tile || tile->format() != m_format)) {
                    fail(L"Could not read the tile at column " + std::to_wstring(x) + L", row " +
                         std::to_wstring(y) + L".");
                    break;
                }
                if (!deliver(m_leaf, x, y, std::move(tile), worker)) {
                    break;
                }
            }
        } catch (const std::exception& e) {
            fail(L"The image pyramid stopped: " + U2W(e.what()));
        } catch (...) {
            fail(L"The image pyramid stopped on an unknown exception.");
        }
        finishWorker();
    }

    // Reports progress on the calling thread until the workers are done.
    ImagePyramid::Result watch(Progress* progress)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Both values are read under one lock, so the pass that sees no worker left also
            // reports the final count. The lock is released during updateValue so that workers
            // need not wait for it.
            const int64_t done = m_done;
            const bool finished = m_running == 0;
            lock.unlock();
            if (progress) {
                progress->updateValue(m_total ? static_cast<int>(done * 100 / m_total) : 100);
            }
            lock.lock();
            if (finished) {
                break;
            }
            // A change signalled while the lock was released is missed here; the 50 ms limit
            // bounds the delay.
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (m_failed) {
            return ImagePyramid::Failed;
        }
        // A cancel is recognised by the missing tiles, so one requested after the last tile still
        // gives Completed.
        return m_done < m_total ? ImagePyramid::Cancelled : ImagePyramid::Completed;
    }

    // Must be called before the first worker starts: watch takes 0 as finished, and finishWorker
    // counts down from this number.
    void setRunning(unsigned workers) { m_running = workers; }

private:
    // A coarser tile under construction; remaining counts the children not yet averaged into it.
    struct Waiting
    {
        IImagePtr image;
        int remaining = 0;
    };
    using Key = std::tuple<int, int64_t, int64_t>;

    ImagePyramid::Size tilesOf(int level) const
    {
        return ImagePyramid::Size{{ceilDiv(m_sizes[level][0], m_tile), ceilDiv(m_sizes[level][1], m_tile)}};
    }

    // Processes a tile, then lets it take its part in its parent; the last child of a parent
    // builds and delivers the parent in turn.
    bool deliver(int level, int64_t x, int64_t y, IImagePtr tile, unsigned worker)
    {
        for (;;) {
            if (!m_processor.processTile({level, static_cast<int32_t>(y), static_cast<int32_t>(x)}, tile,
                                         worker)) {
                fail(L"The tile at level " + std::to_wstring(level) + L", column " + std::to_wstring(x) +
                     L", row " + std::to_wstring(y) + L" could not be processed.");
                return false;
            }
            tileDone();
            // A null leaf tile ends here too: m_leavesRead is set only when the leaf level is the
            // coarsest, so it never reaches halveInto.
            if (level == m_coarsest || stopping()) {
                return !stopping();
            }
            const int64_t px = x / 2, py = y / 2;
            IImagePtr parent = waitingParent(level - 1, px, py);
            // Runs without the lock, since siblings write to separate quarters of the parent. With
            // tiles of 256, leaf column 3 goes to parent column 1 at cell offset 128.
            halveInto(*tile, *parent, static_cast<unsigned>((x % 2) * (m_tile / 2)),
                      static_cast<unsigned>((y % 2) * (m_tile / 2)));
            tile.reset();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_waiting.find(Key(level - 1, px, py));
                // Counting down under the mutex, after the cells are written, lets the worker that
                // reaches 0 see everything its siblings wrote. The others go back to fetch new
                // leaves.
                if (--it->second.remaining > 0) {
                    return true;
                }
                // Drops the map's reference; the local pointer keeps the image alive for the next
                // round of the loop.
                m_waiting.erase(it);
            }
            level -= 1, x = px, y = py, tile = std::move(parent);
        }
    }

    // The parent tile that collects its children, made by the first of them.
    IImagePtr waitingParent(int level, int64_t px, int64_t py)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Waiting& w = m_waiting[Key(level, px, py)];
        if (!w.image) {
            const ImagePyramid::Size childTiles = tilesOf(level + 1);
            // Parents at the edge have fewer than four children: with 4 x 3 child tiles, the
            // parent at column 1, row 1 waits for 2 x 1 = 2. Too high a count would leave it in
            // the map for ever.
            w.remaining = static_cast<int>(std::min<int64_t>(2, childTiles[0] - 2 * px) *
                                           std::min<int64_t>(2, childTiles[1] - 2 * py));
            // On a level of 500 x 300 with a multiple of 8, column 1 has 244 pixels left and
            // becomes 248 wide; the tile size is the upper limit.
            const int64_t width = std::min(m_tile, roundUp(m_sizes[level][0] - px * m_tile, m_multiple));
            const int64_t height = std::min(m_tile, roundUp(m_sizes[level][1] - py * m_tile, m_multiple));
            auto image = std::make_shared<MemoryImage>(static_cast<unsigned>(width),
                                                       static_cast<unsigned>(height), m_format);
            // Cells that no child reaches, such as those added by rounding up, must read as empty
            // heights. The single fill relies on the rows lying back to back.
            if (m_format == IImage::Float32) {
                std::fill_n(image->floatRow(0), size_t(width) * size_t(height), IImage::NoDataValue);
            }
            w.image = image;
        }
        return w.image;
    }

    // A failure, or a cancel asked for on the progress (its flag is safe to read from any thread).
    bool stopping() const { return m_stop || (m_progress && m_progress->isCancelRequested()); }

    void tileDone()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
        m_changed.notify_all();
    }

    void fail(const std::wstring& why)
    {
        KVO_LOG_ERROR(logsrc::ImagePyramid, why);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_stop = true;
        m_changed.notify_all();
    }

    void finishWorker()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }

    ImagePyramid::ITiledImage& m_image;
    ImagePyramid::IImageProcessor& m_processor;
    const Progress* m_progress;
    const int64_t m_tile;
    const int64_t m_multiple;
    const int m_format;
    int m_leaf = 0;
    int m_coarsest = 0;
    bool m_leavesRead = false;               // the processor reads the leaf tiles itself
    std::vector<ImagePyramid::Size> m_sizes; // image size per level
    uint64_t m_zCount = 0;
    int64_t m_total = 0;

    std::atomic<uint64_t> m_next{0};
    // Atomic and outside the mutex, so stopping can read it without locking.
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_changed;
    std::map<Key, Waiting> m_waiting;
    int64_t m_done = 0;
    unsigned m_running = 0;
    bool m_failed = false;
};

} // namespace

int ImagePyramid::GetLeafLevel(const Size& imageSize, int64_t tileSize)
{
    // A side of 1 halves to 1 again, so a tile size of 0 or less would keep the loop below running
    // for ever.
    if (tileSize <= 0) {
        return 0;
    }
    int64_t side = std::max(imageSize[0], imageSize[1]);
    int level = 0;
    while (side > tileSize) {
        // Rounds up like the level sizes in Build: 1025 with tiles of 256 goes 513, 257, 129 and
        // gives level 3.
        side = ceilDiv(side, 2);
        ++level;
    }
    return level;
}

ImagePyramid::Size ImagePyramid::TilesOnLevel(const Size& imageSize, int64_t tileSize, int halvings)
{
    if (tileSize <= 0 || imageSize[0] <= 0 || imageSize[1] <= 0) {
        return Size{{0, 0}};
    }
    // Halvings run against the level numbers: level k is the leaf level minus k halvings away from
    // full resolution.
    Size size = imageSize;
    for (int i = 0; i < halvings; ++i) {
        size = Size{{ceilDiv(size[0], 2), ceilDiv(size[1], 2)}};
    }
    return Size{{ceilDiv(size[0], tileSize), ceilDiv(size[1], tileSize)}};
}

int64_t ImagePyramid::TileCount(const Size& imageSize, int64_t tileSize)
{
    int64_t total = 0;
    const int leaf = GetLeafLevel(imageSize, tileSize);
    for (int h = 0; h <= leaf; ++h) {
        const Size tiles = TilesOnLevel(imageSize, tileSize, h);
        total += tiles[0] * tiles[1];
    }
    return total;
}

ImagePyramid::Result ImagePyramid::Create(ITiledImage& image, IImageProcessor& processor,
                                          int64_t sizeMultiple, Progress* progress, unsigned threads)
{
    const Size size = image.imageSize();
    const int format = image.pixelFormat();
    // Tile sides stay even so that a child's half lands on whole cells of its parent.
    if (size[0] <= 0 || size[1] <= 0 || image.tileSize() < 2 || image.tileSize() % 2 != 0 ||
        (format != IImage::RGBA8 && format != IImage::Float32)) {
        KVO_LOG_ERROR(logsrc::ImagePyramid, L"Nothing to build an image pyramid of.");
        return Failed;
    }
    if (threads == 0) {
        threads = kvo::UsableProcessors();
    }
    Build build(image, processor, sizeMultiple, progress);
    build.setRunning(threads);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&build, i] { build.work(i); });
    }
    const Result result = build.watch(progress);
    // A worker may still be leaving finishWorker when watch returns, so all are joined before
    // build, which they hold by reference, is destroyed.
    for (auto& t : workers) {
        t.join();
    }
    return result;
}

} // namespace kvo
