// Tiles of every layer, the ground image and the height field of a scenario package. The tiles
// are generated in parallel, one tile per task; the ground image and the height field are filled
// in place, each tile its own rectangle.

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/PvrTexUtil.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioResourceConverter.h"
#include "scenario_plugin/Core/TileExportTimeline.h"
#include "scenario_plugin/Core/TooltipFormatter.h"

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

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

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
    bool annotations = false; // one class, of annotations: a ".json" beside each tile
};

bool containsGround(const Database& db, const std::vector<int16_t>& classIds)
{
    for (int16_t id : classIds) {
        if (db.GetClassType(id) == ClassType::TerrainSurface) {
            return true;
        }
    }
    return false;
}

// A layer prefix names files in the package folder: it may not reach elsewhere.
bool safePrefix(const std::wstring& prefix)
{
    return prefix.find_first_of(L"/\\") == std::wstring::npos && prefix.find(L"..") == std::wstring::npos;
}

std::vector<LayerEntry> readLayers(Database& db, ymrv::ScenarioInfo& info)
{
    std::vector<LayerEntry> entries;
    Layer layer(&db);
    if (!layer.querySequential()) {
        return entries;
    }
    while (layer.readNext()) {
        LayerEntry e;
        e.classIds = layer.getClassIDs();
        e.prefix = layer.getNamePrefix();
        if (!safePrefix(e.prefix)) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"The layer \"" + layer.getName() +
                                                     L"\" is left out of the scenario: its name prefix \"" +
                                                     e.prefix + L"\" holds a path");
            continue;
        }
        e.narrowPrefix = W2U(e.prefix);
        e.containsGround = containsGround(db, e.classIds);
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

// Everything one run shares between its threads.
struct Run
{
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
    std::atomic<long long> done;
    std::atomic<bool> writeFailed;
    // Pixels of the ground image (RGBA8888): each tile writes its own rectangle. Made beside
    // the threads' setup and first tiles; null when it could not be made.
    uint8_t* groundBits;
    size_t groundStride;
    ymrv::HeightField& heightField;
    TileExportTimeline* timeline;
    // Tiles whose ground products are not drawn yet; the ground image's files wait for none.
    std::atomic<int64_t> groundLeft;
    std::mutex groundMutex;
    std::condition_variable groundDrawn;
    bool groundImageMade = false;
    std::condition_variable groundImageReady;

    void groundTileDone()
    {
        if (--groundLeft == 0) {
            const std::lock_guard<std::mutex> lock(groundMutex);
            groundDrawn.notify_all();
        }
    }

    void setGroundImage(uint8_t* bits)
    {
        const std::lock_guard<std::mutex> lock(groundMutex);
        groundBits = bits;
        groundImageMade = true;
        groundImageReady.notify_all();
    }

    uint8_t* waitForGroundImage()
    {
        std::unique_lock<std::mutex> lock(groundMutex);
        groundImageReady.wait(lock, [this] { return groundImageMade; });
        return groundBits;
    }

    void waitForGround()
    {
        std::unique_lock<std::mutex> lock(groundMutex);
        groundDrawn.wait(lock, [this] { return groundLeft.load() == 0; });
    }

    bool step()
    {
        if (progress.isInterrupted()) {
            return false;
        }
        progress.updateValue(++done);
        return !progress.isInterrupted();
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
    const int py0 = toPixel(y0 / run.height, GroundImageSide),
              py1 = toPixel(y1 / run.height, GroundImageSide);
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

// Counts a tile's ground products as drawn once, however its work ends.
class GroundDone
{
public:
    explicit GroundDone(Run& run) : m_run(run) {}
    ~GroundDone() { signal(); }
    GroundDone(const GroundDone&) = delete;
    GroundDone& operator=(const GroundDone&) = delete;

    void signal()
    {
        if (!m_done) {
            m_done = true;
            m_run.groundTileDone();
        }
    }

private:
    Run& m_run;
    bool m_done = false;
};

void exportTile(Run& run, Database& db, int64_t index, GroundDone& groundDone)
{
    if (!run.step()) {
        return;
    }
    const int thread = omp_get_thread_num();
    const TileExportTimeline::Scope span(run.timeline, thread, "tile", index);
    const int64_t row = index / run.columns;
    const int64_t column = index % run.columns;
    const double t = run.tileSize;
    const ymr::BBox2d world =
        ymr::makeBox2d(run.origin[0] + double(column) * t, run.origin[1] + double(row) * t,
                       run.origin[0] + double(column + 1) * t, run.origin[1] + double(row + 1) * t);

    SmartCityGenerator::Settings settings = run.settings;
    settings.db = &db;
    settings.elevationTest.reset();
    if (run.ground) {
        const TileExportTimeline::Scope step(run.timeline, thread, "terrain test", index);
        try {
            const TileDataPtr tile = generate(run, settings, world, run.ground->classIds);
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

    // The ground layer first: once it has drawn, the ground image's files need this tile no more.
    std::vector<const LayerEntry*> entries;
    if (run.ground) {
        entries.push_back(run.ground);
    }
    for (const LayerEntry& entry : run.layers) {
        if (&entry != run.ground) {
            entries.push_back(&entry);
        }
    }
    const GeometryBufferPtr fullRegion = settings.exportRegion;
    for (const LayerEntry* layer : entries) {
        if (layer != run.ground) {
            groundDone.signal();
        }
        const LayerEntry& entry = *layer;
        if (!run.step()) {
            return;
        }
        const TileExportTimeline::Scope step(run.timeline, thread, "layer", index);
        try {
            double clippedArea = 0;
            const GeometryBufferPtr clipped = clipToBox(run.area, world, clippedArea);
            if (!clipped || clipped->parts().empty()) {
                continue;
            }
            // A tile wholly inside the area needs no region test per feature.
            settings.exportRegion = clippedArea >= t * t * (1 - 1e-9) ? fullRegion : clipped;
            const TileDataPtr tile = generate(run, settings, clipped->GetBBox2d(), entry.classIds);
            if (!tile) {
                continue;
            }
            const ymr::BBox<3, float> box = tile->bounds();
            if (!validBox(box)) {
                continue;
            }
            TileDataPathUtil::ResolveTilePaths(*tile, settings.folders.resourcesPathResolver());
            std::vector<uint8_t> bytes;
            TileData2SFF::SerializeTile(*tile, &run.converter, bytes);
            const std::wstring path = run.dataFolder + entry.prefix + L"_" + std::to_wstring(row) + L"_" +
                                      std::to_wstring(column) + L".sff";
            std::ofstream file(W2U(path), std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            file.close();
            if (!file) {
                KVO_LOG_ERROR(scenariolog::Scenario, L"The tile file " + path + L" could not be written");
                run.writeFailed = true;
                continue;
            }
            if (entry.annotations && !writeAnnotations(*tile, File::ReplaceExtensionName(path, L".json"))) {
                KVO_LOG_ERROR(scenariolog::Scenario,
                              "An annotation file could not be written for the scenario.");
                run.writeFailed = true;
            }
            run.tiles.layer(entry.narrowPrefix).set(row, column, box.min[2], box.max[2]);
            if (&entry == run.ground) {
                const TileExportTimeline::Scope image(run.timeline, thread, "ground image", index);
                groundProducts(run, *tile, box, row, column);
            }
        } catch (const std::exception& e) {
            KVO_LOG_WARN(scenariolog::Scenario,
                         std::string("Exception during generation of SmartCity tile: ") + e.what());
        }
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
    if (rows > 0 && columns > MaxExportTiles / rows) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"The scenario's area needs " + std::to_wstring(rows) + L" x " +
                                                 std::to_wstring(columns) + L" tiles, more than " +
                                                 std::to_wstring(MaxExportTiles) +
                                                 L": choose a larger tile size");
        return Failed;
    }
    const int64_t tileCount = rows * columns;
    Progress progress(L"Exporting Scenario", (long long)(tileCount * int64_t(layers.size() + 1)), 2, true);

    const ymr::BBox2d extent = area->GetBBox2d();
    pvr::Texture image; // made by one thread while the others open their connections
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

    // One read of every class the layers show, so that each tile's passes read only their own
    // features; cells of a tile's side keep a tile's candidates to its neighbourhood.
    std::vector<int16_t> classIds;
    for (const LayerEntry& e : layers) {
        classIds.insert(classIds.end(), e.classIds.begin(), e.classIds.end());
    }
    SmartCityGenerator::Settings shared = settings;

    Run run{shared,
            *area,
            origin,
            getTileSize(),
            columns,
            width,
            height,
            folder,
            layers,
            ground,
            *tiles,
            converter,
            progress,
            {0},
            {false},
            nullptr,
            size_t(GroundImageSide) * 4,
            heightField,
            timeline,
            {tileCount},
            {},
            {}};

    // Each thread reads the model through its own read-only connection (one connection is not
    // shared between threads), which takes the schema from the caller's instead of loading it.
    const std::wstring dbPath = settings.db->Path();
    std::vector<FeatureIndex::Part> indexParts;
    std::vector<int64_t> order(size_t(tileCount), 0);
    std::vector<size_t> cost(size_t(tileCount), 0);
    std::atomic<bool> indexed{true};
    std::atomic<int64_t> nextTile{0};
    // After the tiles: the MIP levels and PVR, the height field, then the DXT5 in strips, the
    // last of which writes the DDS.
    constexpr unsigned DxtStripsPerJob = 16;
    constexpr int DxtJobs = int((GroundImageSide / 4 + DxtStripsPerJob - 1) / DxtStripsPerJob);
    constexpr int FinishJobs = 2 + DxtJobs;
    std::atomic<int> nextJob{0};
    std::atomic<int> jobsDone{0};
    std::atomic<int> dxtLeft{DxtJobs};
    std::atomic<bool> finishFailed{false};
    // The ground image is zero-filled, which is slow page by page on fresh memory: one thread
    // of its own makes it while the others set up and start their tiles, which wait for it only
    // to copy their ground image in.
    std::thread imageMaker([&] {
        uint8_t* bits = nullptr;
        try {
            const TileExportTimeline::Scope span(timeline, -1, "ground texture");
            image = groundTexture();
            dxt = ImageUtil::CreateImage(GroundImageSide, GroundImageSide, IImage::DXT5, 1);
            bits = dxt ? image.surface(0) : nullptr;
        } catch (const std::bad_alloc&) {
            bits = nullptr;
        }
        if (!bits) {
            KVO_LOG_ERROR(scenariolog::Scenario, "No room for the ground image of the scenario");
            run.writeFailed = true;
        }
        run.setGroundImage(bits);
    });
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
#pragma omp single
        try {
            const TileExportTimeline::Scope span(timeline, thread, "index plan");
            // Two parts a thread, so that a large part does not hold the others up.
            indexParts = FeatureIndex::Plan(settings, classIds, 2 * omp_get_num_threads());
        } catch (const std::bad_alloc&) {
            indexed = false;
        }
#pragma omp for schedule(dynamic, 1)
        for (int64_t k = 0; k < int64_t(indexParts.size()); ++k) {
            const TileExportTimeline::Scope span(timeline, thread, "index part");
            try {
                if (open) {
                    FeatureIndex::Read(reader, indexParts[size_t(k)]);
                }
            } catch (const std::bad_alloc&) {
                indexed = false;
            }
        }
#pragma omp single
        {
            try {
                const TileExportTimeline::Scope span(timeline, thread, "index join");
                if (indexed) {
                    shared.index = FeatureIndex::Join(std::move(indexParts), getTileSize());
                }
            } catch (const std::bad_alloc&) {
                indexed = false;
            }
            if (!indexed) {
                KVO_LOG_WARN(scenariolog::Scenario, "No room for the index of the scenario's features");
            }
        }
        // The tiles with the most to make start first, so that the loop does not end waiting for
        // one large tile; the index tells how much each tile holds.
#pragma omp for schedule(static)
        for (int64_t i = 0; i < tileCount; ++i) {
            if (shared.index) {
                const int64_t row = i / columns, column = i % columns;
                const double t = getTileSize();
                const ymr::BBox2d box =
                    ymr::makeBox2d(origin[0] + double(column) * t, origin[1] + double(row) * t,
                                   origin[0] + double(column + 1) * t, origin[1] + double(row + 1) * t);
                for (int16_t id : classIds) {
                    cost[size_t(i)] += shared.index->count(id, box);
                }
            }
            order[size_t(i)] = i;
        }
#pragma omp single
        {
            const TileExportTimeline::Scope span(timeline, thread, "tile order");
            std::stable_sort(order.begin(), order.end(),
                             [&](int64_t a, int64_t b) { return cost[size_t(a)] > cost[size_t(b)]; });
        }
        // Tiles one at a time from the shared order; a thread without tiles left helps with the
        // ground image's files and the height field, which need every tile's ground drawn but
        // not their other layers, so they run beside the loop's last tiles.
        for (;;) {
            const int64_t i = nextTile++;
            if (i >= tileCount) {
                break;
            }
            GroundDone groundDone(run);
            if (!open) {
                continue;
            }
            try {
                exportTile(run, own, order[size_t(i)], groundDone);
            } catch (const std::exception& e) {
                KVO_LOG_WARN(scenariolog::Scenario,
                             std::string("Exception during generation of SmartCity tile: ") + e.what());
            } catch (...) {
                KVO_LOG_WARN(scenariolog::Scenario, "Exception during generation of SmartCity tile: unknown");
            }
        }
        {
            const TileExportTimeline::Scope span(timeline, thread, "wait for ground");
            run.waitForGround();
            run.waitForGroundImage();
        }
        for (;;) {
            const int job = nextJob++;
            if (job >= FinishJobs || progress.isInterrupted() || run.writeFailed || !run.groundBits) {
                break;
            }
            try {
                if (job == 0) {
                    // The MIP levels only read the top level, which the DXT5 reads too; the
                    // texture is never reallocated (it was made with room for the levels).
                    const TileExportTimeline::Scope span(timeline, thread, "MIP levels and PVR");
                    if (!image.generateMipmaps() || !savePvrFile(image, folder + L"lod.rgb.pvr")) {
                        finishFailed = true;
                    }
                } else if (job == 1) {
                    const TileExportTimeline::Scope span(timeline, thread, "height field");
                    heightField.rebuildQuadTree();
                    if (!heightField.toFile(folder + L"hf.grd")) {
                        finishFailed = true;
                    }
                } else {
                    const unsigned strip = unsigned(job - 2) * DxtStripsPerJob;
                    {
                        const TileExportTimeline::Scope span(timeline, thread, "DXT5");
                        if (!compressDxt5(run.groundBits, GroundImageSide, GroundImageSide, *dxt, strip,
                                          strip + DxtStripsPerJob)) {
                            finishFailed = true;
                        }
                    }
                    if (--dxtLeft == 0) {
                        const TileExportTimeline::Scope span(timeline, thread, "DDS file");
                        if (!DDSFileUtil::SaveTexture(*dxt, folder + L"lod.rgb.dds")) {
                            finishFailed = true;
                        }
                    }
                }
            } catch (const std::bad_alloc&) {
                KVO_LOG_ERROR(scenariolog::Scenario, "Out of memory for the ground image's files");
                finishFailed = true;
            }
            ++jobsDone;
        }
    }

    imageMaker.join();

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
    if (run.writeFailed) {
        removeGroundFiles();
        KVO_LOG_ERROR(scenariolog::Scenario, L"The model database " + dbPath +
                                                 L" could not be read by every "
                                                 L"worker, or a tile could not be written");
        return Failed;
    }
    if (finishFailed || jobsDone != FinishJobs) {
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
