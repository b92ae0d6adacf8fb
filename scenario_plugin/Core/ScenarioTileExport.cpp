// Tiles of every layer, the ground image and the height field of a scenario package. The tiles
// are generated in parallel, one tile per task; the ground image and the height field are filled
// in place, each tile its own rectangle.

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/PvrTexUtil.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioHostAccess.h"
#include "scenario_plugin/Core/ScenarioResourceConverter.h"
#include "scenario_plugin/Core/TileExportTimeline.h"
#include "scenario_plugin/Core/TooltipFormatter.h"

#include "PVRTexLib/PvrFile.h"
#include "PVRTexLib/PvrTexture.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Image.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/SchemaInfo.h"
#include "YMR_Data/SchemaTranslator.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/DxtCodec.h"
#include "YMR_Raster/ImageUtil.h"
#include "YMR_SmartCity/FeatureIndex.h"
#include "YMR_ViewerCore/HeightField.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"
#include "YMR_Visualization/HeightMapElevationTest.h"
#include "YMR_Visualization/OrthoSnapshot.h"
#include "YMR_Visualization/TerrainLODUtil.h"
#include "YMR_Visualization/TileData2SFF.h"
#include "YMR_Visualization/TileDataModelProcessor.h"
#include "YMR_Visualization/TileDataPathUtil.h"

#include "FdoBridge/DatabaseDef.h"

#include <QCoreApplication>
#include <QString>

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

namespace {

constexpr int GroundImageSide = 1024;
constexpr int HeightFieldSide = 128;
constexpr int ElevationImageSide = 256;

struct LayerEntry
{
    std::vector<int16_t> classIds;
    std::wstring prefix;
    std::string narrowPrefix;
    bool containsGround = false;
    // Only terrain classes (or classes the generator skips): the layer's tile is its terrain
    // alone, which neither the elevation test nor the export region changes.
    bool terrainOnly = false;
    bool annotations = false; // one class, of annotations: a ".json" beside each tile
};

bool terrainOnly(const Database& db, const std::vector<int16_t>& classIds)
{
    for (int16_t id : classIds) {
        const ClassType type = db.GetClassType(id);
        if (type != ClassType::TerrainSurface && type != ClassType::TerrainTexture &&
            static_cast<int>(type) > 100) {
            return false;
        }
    }
    return true;
}

bool containsGround(const Database& db, const std::vector<int16_t>& classIds)
{
    for (int16_t id : classIds) {
        if (db.GetClassType(id) == ClassType::TerrainSurface) {
            return true;
        }
    }
    return false;
}

// A layer prefix names files in the package folder: it may not reach elsewhere, here or where the
// package is unpacked. Rows and columns have at most 7 digits within the tile limit.
bool safePrefix(const std::wstring& prefix)
{
    return prefix.find(L'/') == std::wstring::npos && prefix.find(L"..") == std::wstring::npos &&
           ScenarioResourceConverter::IsPortableName(prefix + L"_0000000_0000000.json");
}

std::vector<LayerEntry> readLayers(Database& db, ymrv::ScenarioInfo& info)
{
    std::vector<LayerEntry> entries;
    Layer layer(&db);
    if (!layer.querySequential()) {
        return entries;
    }
    // Prefixes already taken, case-folded: two layers of one prefix would write the same tile files
    // and tile-table rows, and prefixes that differ only by case collide where the package is
    // unpacked on a file system that ignores case.
    std::set<QString> taken;
    while (layer.readNext()) {
        LayerEntry e;
        e.classIds = layer.getClassIDs();
        e.prefix = layer.getNamePrefix();
        if (!safePrefix(e.prefix)) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"The layer \"" + layer.getName() +
                                                     L"\" is left out of the scenario: its name prefix \"" +
                                                     e.prefix + L"\" cannot name its tile files");
            continue;
        }
        if (!taken.insert(QString::fromStdWString(e.prefix).toCaseFolded()).second) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"The layer \"" + layer.getName() +
                                                     L"\" is left out of the scenario: its name prefix \"" +
                                                     e.prefix + L"\" is an earlier layer's");
            continue;
        }
        e.narrowPrefix = W2U(e.prefix);
        e.containsGround = containsGround(db, e.classIds);
        e.terrainOnly = terrainOnly(db, e.classIds);
        e.annotations =
            e.classIds.size() == 1 && db.GetClassType(e.classIds.front()) == ClassType::Annotation;
        std::string label;
        if (e.classIds.size() == 1) {
            const std::wstring className = db.Schema().Name(e.classIds.front());
            label = W2U(SchemaTranslator::Translate(db.GetSchemaInfo().displayName(className)));
        } else if (e.containsGround) {
            label = QCoreApplication::translate("kvo::Scenario", "Ground").toStdString();
        }
        if (!label.empty()) {
            info.setLayerLabel(e.narrowPrefix, label);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Sutherland-Hodgman against an axis-aligned box; enough for the region test and the generator's
// point-in-region checks (a concave ring may gain zero-width seams along the box edge).
std::vector<GeometryBuffer::Point> clipRing(std::vector<GeometryBuffer::Point> ring, const ymr::BBox2d& box)
{
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
        ring.pop_back();
    }
    for (int edge = 0; edge < 4 && !ring.empty(); ++edge) {
        const int axis = edge / 2;
        const bool isMin = edge % 2 == 0;
        const double bound = isMin ? box.min[axis] : box.max[axis];
        const auto inside = [&](const GeometryBuffer::Point& p) {
            const double v = axis == 0 ? p.x : p.y;
            return isMin ? v >= bound : v <= bound;
        };
        std::vector<GeometryBuffer::Point> out;
        for (size_t i = 0; i < ring.size(); ++i) {
            const auto& a = ring[i];
            const auto& b = ring[(i + 1) % ring.size()];
            if (inside(a)) {
                out.push_back(a);
            }
            if (inside(a) != inside(b)) {
                const double va = axis == 0 ? a.x : a.y;
                const double vb = axis == 0 ? b.x : b.y;
                const double t = (bound - va) / (vb - va);
                out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        ring.swap(out);
    }
    if (ring.size() >= 3) {
        ring.push_back(ring.front());
    } else {
        ring.clear();
    }
    return ring;
}

double ringArea(const std::vector<GeometryBuffer::Point>& ring)
{
    double twice = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    }
    return std::abs(twice) / 2;
}

// The area of interest inside the box, and its area (outer rings less holes).
GeometryBufferPtr clipToBox(const GeometryBuffer& area, const ymr::BBox2d& box, double& clippedArea)
{
    clippedArea = 0;
    auto out = std::make_shared<GeometryBuffer>();
    out->setType(GeometryBuffer::Type::MultiPolygon, false);
    const auto& parts = area.parts();
    const auto& groups = area.partGroups();
    int lastGroup = -1;
    bool outerKept = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const int group = i < groups.size() ? groups[i] : 0;
        const bool outer = i == 0 || group != lastGroup;
        lastGroup = group;
        if (!outer && !outerKept) {
            continue;
        }
        auto ring = clipRing(parts[i], box);
        if (outer) {
            outerKept = !ring.empty();
        }
        if (ring.empty()) {
            continue;
        }
        clippedArea += outer ? ringArea(ring) : -ringArea(ring);
        out->addPart(std::move(ring), group);
    }
    return out;
}

// Tile box rounded to whole pixels of an image of side n over the extent: adjacent tiles round
// their shared edge the same way, so their rectangles meet without overlap.
int toPixel(double v, int n)
{
    return int(std::floor(v * n + 0.5));
}

// The ground image (RGBA8888, row 0 in the north, transparent until a tile draws) with room for
// its MIP levels, so that the levels are made in place after the tiles.
pvr::Texture groundTexture()
{
    pvr::TextureHeader header;
    header.width = GroundImageSide;
    header.height = GroundImageSide;
    header.mipLevels = header.fullMipLevels();
    return pvr::Texture(header);
}

// [{"tooltip": HTML, "position": [x, y, z]}, ...] in package coordinates.
bool writeAnnotations(const TileData& tile, const std::wstring& path)
{
    Dom list(Dom::Array);
    for (const TileData::Annotation& a : tile.annotations) {
        Dom& item = list.append();
        item = Dom(Dom::Object);
        item[L"tooltip"] = U2W(TooltipFormatter::reformat(QString::fromStdString(a.text)));
        Dom& position = item[L"position"];
        position = Dom(Dom::Array);
        for (double c : a.position) {
            position.append(Dom(c));
        }
    }
    return DomWriterJson::ToFilename(list, path, L"\t", L"\r\n");
}

// Strips [first, last) of four rows of RGBA8888 into one level of DXT5: strips are independent
// blocks, so threads share them.
bool compressDxt5(const uint8_t* rgba, unsigned width, unsigned height, IImage& out, unsigned first,
                  unsigned last)
{
    const size_t stripBytes = IImage::LevelSize(IImage::DXT5, width, 4);
    for (unsigned k = first; k < last && k * 4 < height; ++k) {
        const unsigned y = k * 4;
        if (!DxtCodec::Compress(rgba + size_t(y) * width * 4, width, std::min(4u, height - y),
                                size_t(width) * 4, out.data() + size_t(k) * stripBytes, IImage::DXT5)) {
            return false;
        }
    }
    return true;
}

// A file written in parts at their offsets, by any thread: made under a temporary name in the
// target's folder and renamed onto the target once whole, so that no reader sees part of it.
// One that is never committed is removed.
//
// Writes to one file take the file's lock in the kernel, where the threads that wait for it spin
// on a core. So the threads' parts are queued and written by one thread at a time: a thread that
// finds another one writing leaves its part to that one and goes back to its own work.
class PartFile
{
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temp.c_str());
        }
    }

    bool open(const std::wstring& path)
    {
        m_path = W2U(path);
        m_fd = pvr::PvrFile::CreateBeside(m_path, &m_temp);
        return m_fd >= 0;
    }

    // Written now, by the calling thread.
    bool write(size_t offset, const void* data, size_t size) const
    {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::pwrite(m_fd, bytes, size, off_t(offset));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            bytes += n;
            offset += size_t(n);
            size -= size_t(n);
        }
        return true;
    }

    // Written by this thread, or by the one writing now; the data must stay until the commit.
    // A failure shows at the commit.
    void queue(size_t offset, const void* data, size_t size)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back({offset, data, size});
            if (m_writing) {
                return;
            }
            m_writing = true;
        }
        std::vector<Part> parts;
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty()) {
                    m_writing = false;
                    // Under the lock: once commit() sees the queue done, the file may go away.
                    m_written.notify_all();
                    return;
                }
                parts.swap(m_queue);
            }
            for (const Part& p : parts) {
                if (!write(p.offset, p.data, p.size)) {
                    m_failed = true;
                }
            }
            parts.clear();
        }
    }

    // Once every queued part is written.
    bool commit()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_written.wait(lock, [this] { return !m_writing && m_queue.empty(); });
        }
        if (m_fd < 0) {
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        const bool closed = ::close(fd) == 0;
        if (m_failed || !closed || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            ::unlink(m_temp.c_str());
            return false;
        }
        return true;
    }

private:
    struct Part
    {
        size_t offset;
        const void* data;
        size_t size;
    };

    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_written;
    std::vector<Part> m_queue;
    bool m_writing = false;
    std::atomic<bool> m_failed{false};
};

// The ground image's rows a tile row draws: [first, last) counted from the south.
std::pair<int, int> groundRows(double tileSize, float height, int64_t row)
{
    const double y0 = double(row) * tileSize;
    const double y1 = std::min(double(row + 1) * tileSize, double(height));
    return {toPixel(y0 / height, GroundImageSide), toPixel(y1 / height, GroundImageSide)};
}

// One tile's work once its terrain test is done, shared by the threads that make its layers.
struct TileWork
{
    explicit TileWork(const SmartCityGenerator::Settings& settings) : settings(settings) {}

    int64_t index = 0;
    int64_t row = 0;
    int64_t column = 0;
    // The passes' settings: the elevation test and the export region of the tile; each thread
    // sets its own connection.
    SmartCityGenerator::Settings settings;
    GeometryBufferPtr clipped; // the area within the tile
    bool inArea = false;
    TileDataPtr terrain; // the ground layer's tile, when that is the terrain alone
};

// Everything one run shares between its threads.
struct Run
{
    Run(const SmartCityGenerator::Settings& settings, const GeometryBuffer& area, ymr::Vec<2, double> origin,
        double tileSize, int64_t rows, int64_t columns, float width, float height, std::wstring dataFolder,
        const std::vector<LayerEntry>& layers, const LayerEntry* ground, ymrv::TileManager& tiles,
        ScenarioResourceConverter& converter, Progress& progress, ymrv::HeightField& heightField,
        TileExportTimeline* timeline)
        : settings(settings), area(area), origin(origin), tileSize(tileSize), columns(columns), width(width),
          height(height), dataFolder(std::move(dataFolder)), layers(layers), ground(ground), tiles(tiles),
          converter(converter), progress(progress), tileCount(rows * columns), heightField(heightField),
          timeline(timeline), groundLeft(rows * columns), rowLeft(new std::atomic<int64_t>[size_t(rows)])
    {
        for (int64_t r = 0; r < rows; ++r) {
            rowLeft[size_t(r)] = columns;
        }
        taken.reset(new std::atomic<bool>[size_t(tileCount)]);
        for (int64_t i = 0; i < tileCount; ++i) {
            taken[size_t(i)] = false;
        }
    }

    const SmartCityGenerator::Settings& settings;
    const GeometryBuffer& area;
    ymr::Vec<2, double> origin;
    double tileSize;
    int64_t columns;
    float width;
    float height;
    std::wstring dataFolder;
    const std::vector<LayerEntry>& layers;
    const LayerEntry* ground;
    ymrv::TileManager& tiles;
    ScenarioResourceConverter& converter;
    Progress& progress;
    std::atomic<bool> writeFailed{false};
    // A tile or layer whose making threw: the package would miss its files.
    std::atomic<bool> tileFailed{false};
    // Tiles in the loop's order (set once the index is read), which of them are taken, the
    // first that may not be, and how many have started.
    const std::vector<int64_t>* order = nullptr;
    std::unique_ptr<std::atomic<bool>[]> taken;
    std::atomic<int64_t> front{0};
    std::atomic<int64_t> started{0};
    int64_t tileCount;
    // Layers of tiles left to any thread (the loop's end).
    std::mutex layerMutex;
    std::deque<std::pair<std::shared_ptr<TileWork>, const LayerEntry*>> layerJobs;
    // Pixels of the ground image (RGBA8888): each tile writes its own rectangle. Made beside
    // the threads' setup and first tiles; null when it could not be made.
    uint8_t* groundBits = nullptr;
    size_t groundStride = size_t(GroundImageSide) * 4;
    ymrv::HeightField& heightField;
    TileExportTimeline* timeline;
    // Tiles whose ground products are not drawn yet, in all and per tile row: the ground image's
    // files are made in bands as the tile rows under them are drawn.
    std::atomic<int64_t> groundLeft;
    std::unique_ptr<std::atomic<int64_t>[]> rowLeft;
    std::mutex groundMutex;
    // Signalled when a tile row's ground, all ground or a band of the ground files is done, and
    // when the ground image is made: threads without tiles wait on it for work of the files.
    std::condition_variable changed;
    // Counts the signals, so that a thread that found no work before a signal does not wait for
    // the next one.
    std::atomic<uint64_t> generation{0};
    std::atomic<bool> groundImageMade{false};

    // The next tile for a thread, -1 when every tile has started. Each thread keeps to columns of
    // its own where it can (a strip of the grid), looking no further than the row after the first
    // tile not yet taken, so that the rows, and with them the ground image's bands, are done in
    // turn: its connection then reads again the rows of the model it has read for the tile above,
    // which its page cache still holds, instead of the pages of other threads' tiles. A few tiles
    // a thread bound the look ahead, so that long rows cost no long scans.
    int64_t takeTile(int thread, int threads)
    {
        const auto claim = [&](int64_t k) {
            if (taken[size_t(k)] || taken[size_t(k)].exchange(true)) {
                return false;
            }
            ++started;
            return true;
        };
        int64_t k = front;
        while (k < tileCount && taken[size_t(k)]) {
            ++k;
        }
        for (int64_t f = front; f < k && !front.compare_exchange_weak(f, k);) {
        }
        if (k >= tileCount) {
            return -1;
        }
        const int64_t lastRow = (*order)[size_t(k)] / columns + 1;
        const int64_t end = std::min(tileCount, k + 16 * int64_t(threads));
        for (int64_t j = k; j < end; ++j) {
            const int64_t tile = (*order)[size_t(j)];
            if (tile / columns > lastRow) {
                break;
            }
            if ((tile % columns) * threads / columns == thread && claim(j)) {
                return tile;
            }
        }
        for (int64_t j = k; j < tileCount; ++j) {
            if (claim(j)) {
                return (*order)[size_t(j)];
            }
        }
        return -1;
    }

    void groundTileDone(int64_t row)
    {
        const bool rowDone = --rowLeft[size_t(row)] == 0;
        if (--groundLeft == 0 || rowDone) {
            notify();
        }
    }

    void handOver(std::shared_ptr<TileWork> work, const LayerEntry* layer)
    {
        {
            const std::lock_guard<std::mutex> lock(layerMutex);
            layerJobs.emplace_back(std::move(work), layer);
        }
        notify();
    }

    std::pair<std::shared_ptr<TileWork>, const LayerEntry*> takeLayer()
    {
        const std::lock_guard<std::mutex> lock(layerMutex);
        if (layerJobs.empty()) {
            return {};
        }
        auto job = std::move(layerJobs.front());
        layerJobs.pop_front();
        return job;
    }

    void notify()
    {
        {
            const std::lock_guard<std::mutex> lock(groundMutex);
            ++generation;
        }
        changed.notify_all();
    }

    void setGroundImage(uint8_t* bits)
    {
        {
            const std::lock_guard<std::mutex> lock(groundMutex);
            groundBits = bits;
            groundImageMade = true;
            ++generation;
        }
        changed.notify_all();
    }

    uint8_t* waitForGroundImage()
    {
        std::unique_lock<std::mutex> lock(groundMutex);
        changed.wait(lock, [this] { return groundImageMade.load(); });
        return groundBits;
    }

    bool step()
    {
        if (progress.isInterrupted()) {
            return false;
        }
        progress.advance();
        return !progress.isInterrupted();
    }
};

// The ground image's files and the height field, made in parts while the tiles are still being
// made: a band of the image's rows once the tile rows that draw it are drawn (its DXT5 strips,
// its rows of the PVR's levels down to the one where the band is a single row, each written at
// its place in the files), the PVR's smaller levels once every band is, the height field once
// every tile's ground is. Jobs: the bands, then the levels, and the height field.
class GroundFiles
{
public:
    static constexpr unsigned BandRows = 16; // a power of two of at least 4 (DXT5 blocks)
    // The PVR levels a band makes: 1 .. BandLevels, halving its rows down to one.
    static constexpr unsigned BandLevels = 4;
    static_assert(BandRows >> BandLevels == 1, "a band ends as one row of its last level");
    static constexpr int Bands = int(GroundImageSide / BandRows);
    static constexpr int Levels = Bands;
    static constexpr int Heights = Bands + 1;
    static constexpr int Jobs = Bands + 2;

    GroundFiles(const Run& run, int64_t rows)
    {
        for (int b = 0; b < Bands; ++b) {
            // Rows from the south, as the tiles draw them; band 0 is the image's north edge.
            const int south = GroundImageSide - int(BandRows) * (b + 1), north = south + int(BandRows);
            m_needs[size_t(b)] = {rows, -1};
            for (int64_t r = 0; r < rows; ++r) {
                const auto [first, last] = groundRows(run.tileSize, run.height, r);
                if (first < north && last > south) {
                    m_needs[size_t(b)].first = std::min(m_needs[size_t(b)].first, r);
                    m_needs[size_t(b)].second = std::max(m_needs[size_t(b)].second, r);
                }
            }
            m_claimed[size_t(b)] = false;
        }
    }

    // Made beside the threads' setup, before any job can start: the files with their headers.
    bool start(const std::wstring& folder, pvr::Texture& image, IImage& dxt)
    {
        m_image = &image;
        m_dxt = &dxt;
        std::vector<uint8_t> pvrHead, ddsHead;
        std::vector<std::pair<const uint8_t*, size_t>> levels;
        if (!pvr::PvrFile::Layout(image, pvr::PvrFile::Legacy, pvrHead, levels) ||
            !DDSFileUtil::TextureHeader(dxt, ddsHead) || levels.size() != image.header().mipLevels ||
            levels.size() <= BandLevels) {
            return false;
        }
        size_t at = pvrHead.size();
        for (const auto& level : levels) {
            m_levelAt.push_back(at);
            at += level.second;
        }
        m_levelAt.push_back(at);
        m_ddsHead = ddsHead.size();
        return m_pvr.open(folder + L"lod.rgb.pvr") && m_dds.open(folder + L"lod.rgb.dds") &&
               m_pvr.write(0, pvrHead.data(), pvrHead.size()) &&
               m_dds.write(0, ddsHead.data(), ddsHead.size());
    }

    // A job whose inputs are ready and that no thread has taken; -1 when there is none now.
    int take(Run& run)
    {
        if (stopped(run) || !run.groundImageMade) {
            return -1;
        }
        // The height field, the longest job, first: it is ready with the last tile row's bands
        // and would otherwise start after them, at the very end.
        if (run.groundLeft == 0 && !m_heightsClaimed && !m_heightsClaimed.exchange(true)) {
            if (m_levelsClaimed) {
                run.notify();
            }
            return Heights;
        }
        for (int b = 0; b < Bands; ++b) {
            if (!m_claimed[size_t(b)] && rowsDrawn(run, m_needs[size_t(b)]) &&
                !m_claimed[size_t(b)].exchange(true)) {
                return b;
            }
        }
        // Once both last jobs are claimed the waiting threads may leave: they are told.
        if (m_bandsDone == Bands && !m_levelsClaimed.exchange(true)) {
            if (m_heightsClaimed) {
                run.notify();
            }
            return Levels;
        }
        return -1;
    }

    // No job is left to take, or none will be run.
    bool over(const Run& run) const { return stopped(run) || (m_levelsClaimed && m_heightsClaimed); }

    // Until a signal after seen (the generation read before looking for work). A cancel or
    // another thread's failure is not signalled, so the wait ends after a while regardless.
    void wait(Run& run, uint64_t seen) const
    {
        std::unique_lock<std::mutex> lock(run.groundMutex);
        run.changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return run.generation != seen; });
    }

    void work(Run& run, int job, int thread, const std::wstring& folder)
    {
        try {
            if (job < Bands) {
                band(run, unsigned(job), thread);
            } else if (job == Levels) {
                const TileExportTimeline::Scope span(run.timeline, thread, "PVR levels");
                const pvr::TextureHeader& h = m_image->header();
                bool ok = true;
                for (unsigned l = BandLevels + 1; ok && l < h.mipLevels; ++l) {
                    ok = m_image->makeMipRows(l, 0, h.levelHeight(l));
                    if (ok) {
                        m_pvr.queue(m_levelAt[l], m_image->surface(l), h.surfaceSize(l));
                    }
                }
                if (!ok || m_failed || !m_pvr.commit()) {
                    m_failed = true;
                }
            } else {
                const TileExportTimeline::Scope span(run.timeline, thread, "height field");
                run.heightField.rebuildQuadTree();
                const std::string bytes = run.heightField.toBytes();
                PartFile file;
                if (!file.open(folder + L"hf.grd") || !file.write(0, bytes.data(), bytes.size()) ||
                    !file.commit()) {
                    m_failed = true;
                }
            }
        } catch (const std::exception& e) {
            KVO_LOG_ERROR(scenariolog::Scenario, std::string("The ground image's files failed: ") + e.what());
            m_failed = true;
        }
        if (m_failed) {
            run.notify();
        }
        ++m_jobsDone;
    }

    bool failed() const { return m_failed; }
    bool complete() const { return !m_failed && m_jobsDone == Jobs; }
    void fail() { m_failed = true; }

private:
    bool stopped(const Run& run) const
    {
        return m_failed || run.writeFailed || run.progress.isInterrupted() ||
               (run.groundImageMade && !run.groundBits);
    }

    static bool rowsDrawn(const Run& run, const std::pair<int64_t, int64_t>& rows)
    {
        for (int64_t r = rows.first; r <= rows.second; ++r) {
            if (run.rowLeft[size_t(r)] != 0) {
                return false;
            }
        }
        return true;
    }

    void band(Run& run, unsigned b, int thread)
    {
        const TileExportTimeline::Scope span(run.timeline, thread, "ground band");
        const unsigned top = b * BandRows;
        const unsigned width = GroundImageSide;
        const size_t strip = IImage::LevelSize(IImage::DXT5, width, 4);
        const uint8_t* bits = m_image->surface(0);
        const size_t rowBytes = size_t(width) * 4;
        bool ok = compressDxt5(bits, width, GroundImageSide, *m_dxt, top / 4, (top + BandRows) / 4);
        if (ok) {
            m_dds.queue(m_ddsHead + top / 4 * strip, m_dxt->data() + top / 4 * strip, BandRows / 4 * strip);
            m_pvr.queue(m_levelAt[0] + top * rowBytes, bits + top * rowBytes, BandRows * rowBytes);
        }
        // Each level's rows under the band come from the band's rows of the level above alone,
        // so the levels down to one row a band need no other band: less is left for the end.
        for (unsigned l = 1; ok && l <= BandLevels; ++l) {
            const size_t levelRow = rowBytes >> l;
            ok = m_image->makeMipRows(l, top >> l, (top + BandRows) >> l);
            if (ok) {
                m_pvr.queue(m_levelAt[l] + (top >> l) * levelRow, m_image->surface(l) + (top >> l) * levelRow,
                            (BandRows >> l) * levelRow);
            }
        }
        if (!ok) {
            m_failed = true;
        }
        if (++m_bandsDone == Bands) {
            if (m_failed || !m_dds.commit()) {
                m_failed = true;
            }
            run.notify();
        }
    }

    std::array<std::pair<int64_t, int64_t>, Bands> m_needs; // tile rows, first and last
    std::array<std::atomic<bool>, Bands> m_claimed;
    std::atomic<int> m_bandsDone{0};
    std::atomic<bool> m_levelsClaimed{false};
    std::atomic<bool> m_heightsClaimed{false};
    std::atomic<int> m_jobsDone{0};
    std::atomic<bool> m_failed{false};
    pvr::Texture* m_image = nullptr;
    IImage* m_dxt = nullptr;
    std::vector<size_t> m_levelAt; // where each PVR level starts in the file, then its end
    size_t m_ddsHead = 0;
    PartFile m_pvr;
    PartFile m_dds;
};

// The feature index read in parts from one queue by every thread with a connection of its own:
// the export's threads and a side thread that starts on it before they do. The terrain's parts
// come first, as a TIN row is read whole by one part, the longest of them (a TIN that is not a
// plain mesh is triangulated there); each class's parts are joined by the thread that reads the
// last of them, beside the other classes' reads.
class IndexReads
{
public:
    IndexReads(const SmartCityGenerator::Settings& settings, const std::vector<int16_t>& classIds, int parts,
               double cellSize, TileExportTimeline* timeline)
        : m_cellSize(cellSize), m_timeline(timeline)
    {
        try {
            m_parts = FeatureIndex::Plan(settings, classIds, parts);
            // A class's parts stay together and in id order.
            std::stable_partition(m_parts.begin(), m_parts.end(), [&](const FeatureIndex::Part& p) {
                return settings.db->GetClassType(p.classId) == ClassType::TerrainSurface;
            });
            for (size_t k = 0; k < m_parts.size(); ++k) {
                if (k == 0 || m_parts[k].classId != m_parts[k - 1].classId) {
                    m_classes.push_back({k, k});
                }
                ++m_classes.back().second;
                m_classOfPart.push_back(m_classes.size() - 1);
            }
            m_partsLeft.reset(new std::atomic<size_t>[m_classes.size()]);
            for (size_t c = 0; c < m_classes.size(); ++c) {
                m_partsLeft[c] = m_classes[c].second - m_classes[c].first;
            }
            m_joined.resize(m_classes.size());
        } catch (const std::bad_alloc&) {
            m_indexed = false;
            m_parts.clear();
            m_classOfPart.clear();
        }
    }

    // Reads parts until none is left to take. Without a connection (null) the parts taken stay
    // unread, which leaves their classes out of the index.
    void read(const SmartCityGenerator::Settings* reader, int thread)
    {
        for (size_t k = m_next++; k < m_parts.size(); k = m_next++) {
            try {
                if (reader) {
                    const TileExportTimeline::Scope span(m_timeline, thread, "index part");
                    FeatureIndex::Read(*reader, m_parts[k], m_cellSize);
                }
                const size_t c = m_classOfPart[k];
                if (--m_partsLeft[c] == 0 && m_indexed) {
                    const TileExportTimeline::Scope span(m_timeline, thread, "index join");
                    const auto [first, end] = m_classes[c];
                    m_joined[c] = FeatureIndex::Join(
                        std::vector<FeatureIndex::Part>(
                            std::make_move_iterator(m_parts.begin() + std::ptrdiff_t(first)),
                            std::make_move_iterator(m_parts.begin() + std::ptrdiff_t(end))),
                        m_cellSize);
                }
            } catch (const std::exception& e) {
                // The passes then read their classes whole, with the same tiles. The part is
                // counted below whatever happens here: after an out-of-memory the message
                // itself may not be made.
                m_indexed = false;
                try {
                    KVO_LOG_WARN(scenariolog::Scenario,
                                 std::string("The scenario's feature index failed: ") + e.what());
                } catch (...) {
                }
            } catch (...) {
                m_indexed = false;
            }
            if (++m_done == m_parts.size()) {
                finish(thread);
            }
        }
        if (m_parts.empty()) {
            finish(thread);
        }
    }

    // Run once, by the thread that reads the last part, before any waiting thread goes on: a
    // step of one thread that needs the whole index costs the others no second wait.
    void whenRead(std::function<void(int thread)> step) { m_whenRead = std::move(step); }

    // Until every part is read and joined and the step after them is done.
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_read.wait(lock, [this] { return m_finished; });
    }

    bool indexed() const { return m_indexed; }
    void fail() { m_indexed = false; }
    // Each class's index once every part is read.
    std::vector<std::shared_ptr<FeatureIndex>>& joined() { return m_joined; }

private:
    double m_cellSize;
    TileExportTimeline* m_timeline;
    std::vector<FeatureIndex::Part> m_parts;
    std::vector<std::pair<size_t, size_t>> m_classes; // their parts: [first, end)
    std::vector<size_t> m_classOfPart;
    std::unique_ptr<std::atomic<size_t>[]> m_partsLeft;
    std::vector<std::shared_ptr<FeatureIndex>> m_joined;
    std::atomic<bool> m_indexed{true};
    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_done{0};
    std::function<void(int thread)> m_whenRead;
    std::atomic<bool> m_finishing{false};
    bool m_finished = false; // under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_read;

    void finish(int thread)
    {
        if (m_finishing.exchange(true)) {
            return;
        }
        try {
            if (m_whenRead) {
                m_whenRead(thread);
            }
        } catch (...) {
            // The step leaves what it could not do undone (the tiles in their plain order).
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_read.notify_all();
    }
};

ymr::Vec<3, double> origin3(const ymr::Vec<2, double>& o)
{
    return ymr::Vec<3, double>{{o[0], o[1], 0.0}};
}

TileDataPtr generate(const Run& run, const SmartCityGenerator::Settings& settings, const ymr::BBox2d& box,
                     const std::vector<int16_t>& classIds)
{
    TileDataModelProcessor processor(origin3(run.origin));
    if (!SmartCityGenerator::Generate(processor, settings, box, std::wstring(), classIds)) {
        throw std::runtime_error("the generator failed for classes of the tile (see the log)");
    }
    return processor.getTileData();
}

bool validBox(const ymr::BBox<3, float>& b)
{
    return !b.isEmpty();
}

void groundProducts(Run& run, TileData& tile, const ymr::BBox<3, float>& tileBox, int64_t row, int64_t column)
{
    tile.modelGroups.clear();
    tile.resolveAndLoadAll(run.settings.textureCache.get());
    const double t = run.tileSize;
    const double x0 = double(column) * t;
    const double x1 = std::min(double(column + 1) * t, double(run.width));
    const double y0 = double(row) * t;
    const double y1 = std::min(double(row + 1) * t, double(run.height));
    const int px0 = toPixel(x0 / run.width, GroundImageSide), px1 = toPixel(x1 / run.width, GroundImageSide);
    const auto [py0, py1] = groundRows(t, run.height, row);
    const int hx0 = toPixel(x0 / run.width, HeightFieldSide), hx1 = toPixel(x1 / run.width, HeightFieldSide);
    const int hy0 = toPixel(y0 / run.height, HeightFieldSide),
              hy1 = toPixel(y1 / run.height, HeightFieldSide);
    const int pw = px1 - px0, ph = py1 - py0, cw = hx1 - hx0, ch = hy1 - hy0;
    if (pw <= 0 && cw <= 0) {
        return;
    }

    OrthoSnapshot::Config config;
    config.scene = TerrainLODUtil::CreateLODSnapshotScene(tile, run.settings.textureCache.get());
    config.box = ymr::BBox3d();
    config.box.add(ymr::Vec<3, double>{{x0, y0, double(tileBox.min[2])}});
    config.box.add(ymr::Vec<3, double>{{x1, y1, double(tileBox.max[2])}});
    config.colorWidth = std::max(pw, 0);
    config.colorHeight = std::max(ph, 0);
    config.heightWidth = std::max(cw, 0);
    config.heightHeight = std::max(ch, 0);
    const OrthoSnapshot::Result shot = OrthoSnapshot::Create(config);

    // The snapshot's last row is the tile's southern edge; the ground image's row 0 its north.
    uint8_t* const bits = shot.color.isNull() ? nullptr : run.waitForGroundImage();
    if (bits) {
        const int copy = std::min(pw, GroundImageSide - px0);
        for (int k = 0; k < ph && py0 + k < GroundImageSide; ++k) {
            std::memcpy(bits + run.groundStride * (GroundImageSide - 1 - (py0 + k)) + px0 * 4,
                        shot.color.constScanLine(ph - 1 - k), size_t(copy) * 4);
        }
    }
    if (!shot.heights.isNull()) {
        run.heightField.setArea(hx0, hy0, cw, ch, shot.heights.values.data(), true);
    }
}

// Whether a terrain-only layer's pass over layerBox makes the same tile as one over box: the
// same box, or the index finds the same triangles of every class for both.
bool sameTerrain(const LayerEntry& layer, const SmartCityGenerator::Settings& settings,
                 const ymr::BBox2d& box, const ymr::BBox2d& layerBox)
{
    if (!layer.terrainOnly) {
        return false;
    }
    if (box == layerBox) {
        return true;
    }
    for (int16_t id : layer.classIds) {
        if (settings.db->GetClassType(id) != ClassType::TerrainSurface) {
            continue;
        }
        if (!settings.index || !settings.index->covers(id) ||
            settings.index->triangles(id, box) != settings.index->triangles(id, layerBox)) {
            return false;
        }
    }
    return true;
}

// Counts a tile's ground products as drawn once, however its work ends.
class GroundDone
{
public:
    GroundDone(Run& run, int64_t row) : m_run(run), m_row(row) {}
    ~GroundDone() { signal(); }
    GroundDone(const GroundDone&) = delete;
    GroundDone& operator=(const GroundDone&) = delete;

    void signal()
    {
        if (!m_done) {
            m_done = true;
            m_run.groundTileDone(m_row);
        }
    }

private:
    Run& m_run;
    int64_t m_row;
    bool m_done = false;
};

// Makes one layer's tile of a tile whose terrain test is done, through the calling thread's
// connection.
void exportLayer(Run& run, TileWork& work, const LayerEntry& entry, Database& db, int thread)
{
    if (!run.step()) {
        return;
    }
    const TileExportTimeline::Scope step(run.timeline, thread, "layer", work.index);
    try {
        if (!work.inArea) {
            return;
        }
        SmartCityGenerator::Settings settings = work.settings;
        settings.db = &db;
        TileDataPtr tile;
        if (&entry == run.ground && work.terrain) {
            tile = std::move(work.terrain);
        } else {
            tile = generate(run, settings, work.clipped->GetBBox2d(), entry.classIds);
        }
        if (!tile) {
            return;
        }
        const ymr::BBox<3, float> box = tile->bounds();
        if (!validBox(box)) {
            return;
        }
        TileDataPathUtil::ResolveTilePaths(*tile, settings.folders.resourcesPathResolver());
        std::vector<uint8_t> bytes;
        TileData2SFF::SerializeTile(*tile, &run.converter, bytes);
        const std::wstring path = run.dataFolder + entry.prefix + L"_" + std::to_wstring(work.row) + L"_" +
                                  std::to_wstring(work.column) + L".sff";
        std::ofstream file(W2U(path), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        file.close();
        if (!file) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"The tile file " + path + L" could not be written");
            run.writeFailed = true;
            return;
        }
        if (entry.annotations && !writeAnnotations(*tile, File::ReplaceExtensionName(path, L".json"))) {
            KVO_LOG_ERROR(scenariolog::Scenario, "An annotation file could not be written for the scenario.");
            run.writeFailed = true;
        }
        run.tiles.layer(entry.narrowPrefix).set(work.row, work.column, box.min[2], box.max[2]);
        if (&entry == run.ground) {
            const TileExportTimeline::Scope image(run.timeline, thread, "ground image", work.index);
            groundProducts(run, *tile, box, work.row, work.column);
        }
    } catch (const std::exception& e) {
        KVO_LOG_WARN(scenariolog::Scenario,
                     std::string("Exception during generation of SmartCity tile: ") + e.what());
        run.tileFailed = true;
    }
}

// One tile or layer of the parallel loop: its failure is logged and the loop goes on, as no
// exception may leave the parallel region; the run then fails, as its package misses that work.
template <class Step> void loopStep(Run& run, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        KVO_LOG_WARN(scenariolog::Scenario,
                     std::string("Exception during generation of SmartCity tile: ") + e.what());
        run.tileFailed = true;
    } catch (...) {
        KVO_LOG_WARN(scenariolog::Scenario, "Exception during generation of SmartCity tile: unknown");
        run.tileFailed = true;
    }
}

void exportTile(Run& run, Database& db, int64_t index, GroundDone& groundDone)
{
    if (!run.step()) {
        return;
    }
    const int thread = omp_get_thread_num();
    const TileExportTimeline::Scope span(run.timeline, thread, "tile", index);
    auto work = std::make_shared<TileWork>(run.settings);
    work->index = index;
    work->row = index / run.columns;
    work->column = index % run.columns;
    const double t = run.tileSize;
    const ymr::BBox2d world = ymr::makeBox2d(
        run.origin[0] + double(work->column) * t, run.origin[1] + double(work->row) * t,
        run.origin[0] + double(work->column + 1) * t, run.origin[1] + double(work->row + 1) * t);

    SmartCityGenerator::Settings& settings = work->settings;
    settings.db = &db;
    settings.elevationTest.reset();
    // Every layer's pass covers the part of the area inside the tile.
    double clippedArea = 0;
    work->clipped = clipToBox(run.area, world, clippedArea);
    work->inArea = work->clipped && !work->clipped->parts().empty();
    // The terrain of the tile, made once for the elevation test and, when it is the whole of the
    // ground layer's tile, written as that tile too.
    if (run.ground) {
        const TileExportTimeline::Scope step(run.timeline, thread, "terrain test", index);
        try {
            const TileDataPtr tile = generate(run, settings, world, run.ground->classIds);
            if (work->inArea && sameTerrain(*run.ground, settings, world, work->clipped->GetBBox2d())) {
                work->terrain = tile;
            }
            const ymr::BBox<3, float> box = tile ? tile->bounds() : ymr::BBox<3, float>();
            if (tile && validBox(box)) {
                OrthoSnapshot::Config config;
                config.scene = TerrainLODUtil::CreateLODSnapshotScene(*tile, settings.textureCache.get());
                config.box.add(ymr::Vec<3, double>{
                    {world.min[0] - run.origin[0], world.min[1] - run.origin[1], double(box.min[2])}});
                config.box.add(ymr::Vec<3, double>{
                    {world.max[0] - run.origin[0], world.max[1] - run.origin[1], double(box.max[2])}});
                config.heightWidth = ElevationImageSide;
                config.heightHeight = ElevationImageSide;
                settings.elevationTest =
                    std::make_shared<HeightMapElevationTest>(world, OrthoSnapshot::Create(config).heights);
            }
        } catch (const std::exception& e) {
            KVO_LOG_WARN(scenariolog::Scenario,
                         std::string("Exception during generation of SmartCity tile: ") + e.what());
        }
    }
    // A tile wholly inside the area needs no region test per feature.
    if (work->inArea && clippedArea < t * t * (1 - 1e-9)) {
        settings.exportRegion = work->clipped;
    }

    // The ground layer first: once it has drawn, the ground image's files need this tile no more.
    if (run.ground) {
        exportLayer(run, *work, *run.ground, db, thread);
    }
    groundDone.signal();
    for (const LayerEntry& entry : run.layers) {
        if (&entry == run.ground) {
            continue;
        }
        // With no tile left to start, threads run out of work: the tile's other layers go to
        // whichever thread is free first (this one included), so the loop ends more evenly.
        if (run.started >= run.tileCount && omp_get_num_threads() > 1) {
            run.handOver(work, &entry);
            continue;
        }
        exportLayer(run, *work, entry, db, thread);
    }
}

} // namespace

Scenario::StatusResult Scenario::exportLayersAndHeightMap(const SRSCoordSys* utm, ymrv::TileManager* tiles,
                                                          ymrv::ScenarioInfo& info,
                                                          const std::shared_ptr<GeometryBuffer>& area,
                                                          const ymr::Vec<2, double>& origin,
                                                          const SmartCityGenerator::Settings& settings,
                                                          const std::wstring& dataFolder, bool mobile,
                                                          bool web, TileExportTimeline* timeline) const
{
    if (!tiles || !area || !settings.db) {
        KVO_LOG_ERROR(scenariolog::Scenario, "The tile export has no tile grid, area or model database");
        return Failed;
    }
    if (utm) {
        info.setCS(W2U(utm->GetCode()));
    }
    info.setOrigin(ymrv::vec3f(float(origin[0]), float(origin[1]), 0.0f));

    std::vector<LayerEntry> layers;
    {
        const TileExportTimeline::Scope span(timeline, 0, "layers");
        layers = readLayers(*settings.db, info);
    }
    const LayerEntry* ground = nullptr;
    for (const LayerEntry& e : layers) {
        if (e.containsGround) {
            ground = &e;
        }
    }

    const int64_t rows = tiles->rows();
    const int64_t columns = tiles->columns();
    if (rows <= 0 || columns <= 0) {
        // An area without width or height, or a tile size that the grid's single precision turns
        // into 0 or infinity: a package without tiles is no export of the area. An area too wide
        // for single precision gives no grid either, but would need more tiles than the limit.
        const ymr::BBox2d box = area->GetBBox2d();
        const double side = tiles->tileSize();
        const bool tooLarge =
            side > 0 && std::isfinite(side) && box.max[0] > box.min[0] && box.max[1] > box.min[1] &&
            std::ceil((box.max[0] - box.min[0]) / side) * std::ceil((box.max[1] - box.min[1]) / side) >
                double(MaxExportTiles);
        KVO_LOG_ERROR(scenariolog::Scenario,
                      tooLarge ? L"The scenario's area is too large: tiles of size " +
                                     std::to_wstring(getTileSize()) + L" over it are more than " +
                                     std::to_wstring(MaxExportTiles) + L": choose a larger tile size"
                               : L"The scenario's area holds no tile of size " +
                                     std::to_wstring(getTileSize()) + L": choose another tile size or area");
        return Failed;
    }
    if (columns > MaxExportTiles / rows) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"The scenario's area needs " + std::to_wstring(rows) + L" x " +
                                                 std::to_wstring(columns) + L" tiles, more than " +
                                                 std::to_wstring(MaxExportTiles) +
                                                 L": choose a larger tile size");
        return Failed;
    }
    const int64_t tileCount = rows * columns;
    Progress progress(L"Exporting Scenario", (long long)(tileCount * int64_t(layers.size() + 1)), 2, true);

    const ymr::BBox2d extent = area->GetBBox2d();
    pvr::Texture image; // made by the side thread once it has no part of the index left
    IImagePtr dxt;
    const float width = float(extent.max[0] - extent.min[0]);
    const float height = float(extent.max[1] - extent.min[1]);
    ymrv::HeightField heightField(HeightFieldSide, width / HeightFieldSide, height / HeightFieldSide);

    std::wstring folder = dataFolder;
    if (!folder.empty() && folder.back() != L'/') {
        folder += L'/';
    }
    ScenarioResourceConverter converter(folder.c_str(), settings.folders.resourcesPathResolver(),
                                        getMaxImageSize(), mobile, web);
    // The data folder's other textures, which a resource of the same name would overwrite or be
    // overwritten by: the ground image and the textures of the run's later steps.
    converter.reserve({L"lod", L"Watermarks/", L"sky/", L"avatar/"});
    converter.setResourceLibraries(userResourceLibraries());
    // Whatever the run's end, the caller learns what was left out.
    struct LeftOut
    {
        const ScenarioResourceConverter& converter;
        LeftOutFiles& files;
        LeftOutFiles& replaced;
        ~LeftOut()
        {
            files.add(converter.leftOut());
            replaced.add(converter.replaced());
        }
    } leftOut{converter, m_leftOut, m_replaced};

    // One read of every class the layers show, so that each tile's passes read only their own
    // features; cells of a tile's side keep a tile's candidates to its neighbourhood.
    std::vector<int16_t> classIds;
    for (const LayerEntry& e : layers) {
        classIds.insert(classIds.end(), e.classIds.begin(), e.classIds.end());
    }
    SmartCityGenerator::Settings shared = settings;

    Run run(shared, *area, origin, getTileSize(), rows, columns, width, height, folder, layers, ground,
            *tiles, converter, progress, heightField, timeline);
    GroundFiles groundFiles(run, rows);

    // Two parts a thread, so that a large part does not hold the others up.
    std::optional<IndexReads> index;
    {
        const TileExportTimeline::Scope span(timeline, 0, "index plan");
        index.emplace(settings, classIds, 2 * omp_get_max_threads(), getTileSize(), timeline);
    }

    std::vector<int64_t> order(size_t(tileCount), 0);
    std::iota(order.begin(), order.end(), int64_t(0));
    std::vector<double> cost(size_t(tileCount), 0);
    run.order = &order;
    // The tiles' order: tile rows in turn, so that the ground image's bands can be made while
    // later rows are; in a row the tiles with the most to make (as the index estimates it) start
    // first, so that the row does not end waiting for one large tile. Made by the thread that
    // reads the index's last part, while the others wait for the index anyway.
    index->whenRead([&](int thread) {
        const TileExportTimeline::Scope span(timeline, thread, "tile order");
        std::vector<std::shared_ptr<FeatureIndex>>& joined = index->joined();
        try {
            if (index->indexed()) {
                shared.index = FeatureIndex::Merge(joined);
            }
        } catch (const std::bad_alloc&) {
            index->fail();
        }
        joined.clear();
        if (!index->indexed()) {
            KVO_LOG_WARN(scenariolog::Scenario, "No room for the index of the scenario's features");
        }
        for (int64_t i = 0; i < tileCount; ++i) {
            const int64_t row = i / columns, column = i % columns;
            const double t = getTileSize();
            const ymr::BBox2d box =
                ymr::makeBox2d(origin[0] + double(column) * t, origin[1] + double(row) * t,
                               origin[0] + double(column + 1) * t, origin[1] + double(row + 1) * t);
            for (int16_t id : classIds) {
                cost[size_t(i)] += shared.index ? shared.index->estimate(id, box) : 0;
            }
        }
        std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
            const int64_t rowA = a / columns, rowB = b / columns;
            return rowA != rowB ? rowA < rowB : cost[size_t(a)] > cost[size_t(b)];
        });
    });
    // A thread of its own starts on the index (the terrain first) before the export's threads
    // have started and opened their connections. Then it makes the ground image, which is
    // zero-filled, slow page by page on fresh memory; the first tiles wait for it only to copy
    // their ground image in.
    std::thread sideThread([&] {
        try {
            Database own;
            bool open = false;
            {
                const TileExportTimeline::Scope span(timeline, -1, "open");
                open = own.OpenReader(*settings.db);
            }
            // Without a connection of its own the export's threads read every part.
            if (open) {
                SmartCityGenerator::Settings reader = settings;
                reader.db = &own;
                index->read(&reader, -1);
            }
        } catch (const std::exception& e) {
            KVO_LOG_WARN(scenariolog::Scenario,
                         std::string("The side thread of the scenario's index failed: ") + e.what());
        }
        uint8_t* bits = nullptr;
        try {
            const TileExportTimeline::Scope span(timeline, -1, "ground texture");
            image = groundTexture();
            dxt = ImageUtil::CreateImage(GroundImageSide, GroundImageSide, IImage::DXT5, 1);
            bits = dxt ? image.surface(0) : nullptr;
            if (bits && !groundFiles.start(folder, image, *dxt)) {
                KVO_LOG_ERROR(scenariolog::Scenario,
                              L"The ground image's files could not be made in " + folder);
                groundFiles.fail();
            }
        } catch (const std::bad_alloc&) {
            bits = nullptr;
        }
        if (!bits) {
            KVO_LOG_ERROR(scenariolog::Scenario, "No room for the ground image of the scenario");
            run.writeFailed = true;
        }
        run.setGroundImage(bits);
    });
    // Joined however the export leaves.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } sideJoiner{sideThread};

    // Each thread reads the model through its own read-only connection (one connection is not
    // shared between threads), which takes the schema from the caller's instead of loading it.
    const std::wstring dbPath = settings.db->Path();
#pragma omp parallel
    {
        // The threads read the index in parts, each through its own connection. Without the
        // index (out of memory) every pass reads its classes whole, with the same tiles.
        const int thread = omp_get_thread_num();
        Database own;
        bool open = false;
        {
            const TileExportTimeline::Scope span(timeline, thread, "open");
            open = own.OpenReader(*settings.db);
        }
        if (!open) {
            run.writeFailed = true;
        }
        SmartCityGenerator::Settings reader = settings;
        reader.db = &own;
        // A thread starts on the index as soon as its connection is open.
        index->read(open ? &reader : nullptr, thread);
        index->wait();
        // Layers handed over at the loop's end come first, as each is longer than a job of the
        // ground files and the run's end waits for both; then the ground files' jobs, as the
        // loop's end waits for the last of them; then the tiles, one at a time from the shared
        // order. A thread with no tile left waits for the jobs that the other threads' tiles
        // will make ready.
        for (;;) {
            const uint64_t seen = run.generation;
            if (const auto [work, layer] = run.takeLayer(); work) {
                const TileExportTimeline::Scope span(timeline, thread, "tile", work->index);
                loopStep(run, [&] { exportLayer(run, *work, *layer, own, thread); });
                continue;
            }
            const int job = groundFiles.take(run);
            if (job >= 0) {
                groundFiles.work(run, job, thread, folder);
                continue;
            }
            if (const int64_t index = run.takeTile(thread, omp_get_num_threads()); index >= 0) {
                GroundDone groundDone(run, index / columns);
                if (!open) {
                    continue;
                }
                loopStep(run, [&] { exportTile(run, own, index, groundDone); });
                continue;
            }
            if (groundFiles.over(run)) {
                break;
            }
            const TileExportTimeline::Scope span(timeline, thread, "wait for ground");
            groundFiles.wait(run, seen);
        }
    }

    sideThread.join();

    // A run that does not succeed leaves no ground image or height field: they may have been
    // written before the cancel or the failure was seen.
    const auto removeGroundFiles = [&] {
        for (const wchar_t* name : {L"lod.rgb.pvr", L"lod.rgb.dds", L"hf.grd"}) {
            File::Remove(folder + name);
        }
    };
    if (progress.isInterrupted()) {
        removeGroundFiles();
        return Cancelled;
    }
    if (run.tileFailed) {
        removeGroundFiles();
        KVO_LOG_ERROR(scenariolog::Scenario,
                      "Tiles of the scenario could not be made: the package would miss them");
        return Failed;
    }
    if (run.writeFailed) {
        removeGroundFiles();
        KVO_LOG_ERROR(scenariolog::Scenario, L"The model database " + dbPath +
                                                 L" could not be read by every "
                                                 L"worker, or a tile could not be written");
        return Failed;
    }
    if (!groundFiles.complete()) {
        removeGroundFiles();
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The ground image or the height field could not be written to " + folder);
        return Failed;
    }
    if (converter.failed()) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      "Resources of the scenario's tiles could not be written to the package");
        return Failed;
    }
    return Succeeded;
}

} // namespace kvo
