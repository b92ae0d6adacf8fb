// Imports a 16384 x 16384 RGB image as terrain textures and an 8192 x 8192 float grid as terrain
// heights (both tiled GeoTIFFs made here with GDAL) into a new model, and runs gdal_translate +
// gdaladdo (a JPEG-compressed tiled GeoTIFF with its overviews) on the same image in the same run.
// Prints tiles per second, time per output pixel against the peer, and the peak memory of each
// import above what the process held before it.
//
// Runs at two sizes about 10x apart in pixels (5120 and 16384 image sides, grids of half the side).
// Usage: bench_raster_import [image side] [grid side] [work folder=a temporary one]
// Goals: the texture import no slower per output pixel than the peer; the memory of an import
// within the thread count (the processors the process may use) times the tile size, not growing
// with the size of the image.

#include "bench/BenchGoal.h"

#include "bench/BenchMemory.h"
#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"
#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/Import/Raster/RasterDataProvider.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Image.h"
#include "YMR_Core/Processors.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/TerrainBase.h"

#include <QTemporaryDir>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ymrbench::resetPeak;
using ymrbench::statusMb;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A tiled GeoTIFF in UTM 32N with 1 m cells, written 256 rows at a time; cells from value.
template <typename T, typename F>
bool writeTiled(const std::string& path, int side, int bands, GDALDataType type, F value)
{
    GDALAllRegister();
    const char* options[] = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=IF_SAFER", nullptr};
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side, side, bands, type,
                                 const_cast<char**>(options));
    if (!ds) {
        return false;
    }
    double gt[6] = {500000, 1, 0, 5000000.0 + side, 0, -1};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32632);
    GDALSetSpatialRef(ds, srs);
    OSRRelease(srs);
    std::vector<T> strip(size_t(side) * 256 * bands);
    bool ok = true;
    for (int y0 = 0; y0 < side && ok; y0 += 256) {
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < side; ++x) {
                for (int b = 0; b < bands; ++b) {
                    strip[(size_t(y) * side + x) * bands + b] = value(x, y0 + y, b);
                }
            }
        }
        ok = GDALDatasetRasterIO(ds, GF_Write, 0, y0, side, 256, strip.data(), side, 256, type, bands,
                                 nullptr, bands * int(sizeof(T)), side * bands * int(sizeof(T)),
                                 int(sizeof(T))) == CE_None;
    }
    GDALClose(ds);
    return ok;
}

struct First : kvo::IEnumerate<std::shared_ptr<kvo::api::DataImportConfig>>
{
    bool operator()(std::shared_ptr<kvo::api::DataImportConfig> c) override
    {
        config = std::static_pointer_cast<kvo::api::RasterDataImportConfig>(c);
        return false;
    }
    std::shared_ptr<kvo::api::RasterDataImportConfig> config;
};

struct Quiet : kvo::IEnumerate<const wchar_t*>
{
    bool operator()(const wchar_t*) override { return true; }
};

// Pixels of the tiles of a class with their full MIP chains.
double chainPixels(kvo::Database* db, const wchar_t* className)
{
    kvo::TerrainBase rows(db, className);
    double pixels = 0;
    rows.querySequential();
    while (rows.readNext()) {
        const unsigned w = unsigned(rows.getInt(kvo::TerrainBase::_CellsX()));
        const unsigned h = unsigned(rows.getInt(kvo::TerrainBase::_CellsY()));
        for (unsigned l = 0; l < kvo::IImage::FullChainLevels(w, h); ++l) {
            pixels += double(kvo::IImage::LevelWidth(w, l)) * kvo::IImage::LevelWidth(h, l);
        }
    }
    rows.endQuery();
    return pixels;
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    uint64_t tiles = 0;
    double peakAboveMb = 0;
};

Run import(kvo::api::CoreCityModel& model, const std::string& file, const wchar_t* target)
{
    Run r;
    First first;
    Quiet quiet;
    kvo::api::RasterDataProvider().fileConnect(&model, first, kvo::U2W(file).c_str(), quiet);
    if (!first.config) {
        return r;
    }
    first.config->targetClassName = target;
    first.config->clipToModelExtent = false;
    // Memory freed by the run before stays with the allocator unless handed back first.
    malloc_trim(0);
    const double before = statusMb("VmRSS");
    resetPeak();
    const double t = now();
    r.ok = first.config->import(nullptr, &r.tiles, nullptr, nullptr, true);
    r.seconds = now() - t;
    r.peakAboveMb = statusMb("VmHWM") - before;
    return r;
}

bool measure(int imageSide, int gridSide, const std::string& dir)
{
    const unsigned threads = kvo::UsableProcessors();
    const double tileMb = 2048.0 * 2048 * 4 / (1 << 20);
    std::cout << "image " << imageSide << " x " << imageSide << " RGB, grid " << gridSide << " x " << gridSide
              << " float, " << threads << " threads\n";

    const std::string image = dir + "/image.tif", grid = dir + "/grid.tif";
    double t = now();
    // Smooth colours with a little noise, as an aerial photograph has.
    uint32_t seed = 12345;
    const bool made = writeTiled<uint8_t>(image, imageSide, 3, GDT_Byte,
                                          [&](int x, int y, int b) {
                                              seed = seed * 1664525u + 1013904223u;
                                              const double v =
                                                  128 + 90 * std::sin((x * (b + 1) + y * (3 - b)) / 700.0);
                                              return uint8_t(std::clamp(v + int(seed >> 28) - 8, 0.0, 255.0));
                                          }) &&
                      writeTiled<float>(grid, gridSide, 1, GDT_Float32, [](int x, int y, int) {
                          return float(400 + 50 * std::sin(x / 900.0) * std::cos(y / 700.0));
                      });
    if (!made) {
        std::cerr << "cannot write the inputs into " << dir << "\n";
        return false;
    }
    std::cout << "inputs written in " << now() - t << " s\n";

    // The peer: a JPEG-compressed tiled GeoTIFF of the image and its overviews down to one tile.
    const std::string peer = dir + "/peer.tif";
    std::remove(peer.c_str());
    std::string levels;
    double peerPixels = double(imageSide) * imageSide;
    for (int f = 2; imageSide / f >= 256; f *= 2) {
        levels += " " + std::to_string(f);
        peerPixels += std::pow(std::ceil(double(imageSide) / f), 2);
    }
    t = now();
    const std::string translate = "gdal_translate -q --config GDAL_NUM_THREADS ALL_CPUS -co TILED=YES -co "
                                  "COMPRESS=JPEG -co NUM_THREADS=ALL_CPUS '" +
                                  image + "' '" + peer + "'";
    const std::string overviews =
        "gdaladdo -q --config GDAL_NUM_THREADS ALL_CPUS --config COMPRESS_OVERVIEW JPEG "
        "-r average '" +
        peer + "'" + levels;
    const int rc = std::system((translate + " && " + overviews).c_str());
    const double peerSeconds = now() - t;
    std::cout << "gdal_translate + gdaladdo: " << peerSeconds << " s" << (rc ? " (failed)" : "") << ", "
              << peerPixels / 1e6 << " Mpixels out\n";

    kvo::api::CoreCityModelManager manager;
    const std::wstring users = kvo::U2W(dir) + L"/users/", resources = kvo::U2W(dir) + L"/resources/";
    kvo::File::CheckCreateDirectory(users);
    kvo::File::CheckCreateDirectory(resources + L"assets");
    kvo::File::CheckCreateDirectory(resources + L"styles");
    std::ofstream(kvo::W2U(resources + L"styles/default.style")) << "{}";
    manager.setUserDataFolder(users.c_str());
    manager.setResourceDataFolder(resources.c_str());
    kvo::api::NewCityModelConfig config;
    config.name = L"Bench";
    config.modelCSCode = L"UTM84-32N";
    auto model = manager.newCityModel(config, (users + L"Bench.sqlite").c_str());
    if (!model) {
        std::cerr << "cannot make the model\n";
        return false;
    }

    const Run textures = import(*model, image, L"TerrainTextures");
    const double ourPixels = chainPixels(model->Db(), L"TerrainTextures");
    std::cout << "texture import: " << textures.seconds << " s" << (textures.ok ? "" : " (failed)") << ", "
              << textures.tiles << " tiles, " << textures.tiles / textures.seconds << " tiles/s, "
              << ourPixels / 1e6 << " Mpixels out (with MIP maps), peak memory +" << textures.peakAboveMb
              << " MB\n";
    const Run heights = import(*model, grid, L"TerrainSurfaces");
    std::cout << "height import: " << heights.seconds << " s" << (heights.ok ? "" : " (failed)") << ", "
              << heights.tiles << " tiles, " << heights.tiles / heights.seconds << " tiles/s, peak memory +"
              << heights.peakAboveMb << " MB\n";

    const double perPixel = (textures.seconds / ourPixels) / (peerSeconds / peerPixels);
    const double budget = threads * tileMb;
    std::cout << imageSide << "^2: height import peak memory against threads x tile "
              << heights.peakAboveMb / budget << " (image " << double(imageSide) * imageSide * 4 / (1 << 20)
              << " MB as 32-bit colour)\n"
              << std::flush;
    const std::string size = std::to_string(imageSide) + "^2 texture";
    char ours[64];
    std::snprintf(ours, sizeof ours, "%.2f s, %.1f Mpixels", textures.seconds, ourPixels / 1e6);
    char peerText[96];
    std::snprintf(peerText, sizeof peerText, "gdal_translate + gdaladdo %.2f s, %.1f Mpixels", peerSeconds,
                  peerPixels / 1e6);
    ymrbench::reportGoal("raster_import", "texture import, time per output pixel", size, ours, peerText,
                         perPixel, "<=", 1, "x");
    char memory[32];
    std::snprintf(memory, sizeof memory, "+%.1f MB", textures.peakAboveMb);
    char tiles[64];
    std::snprintf(tiles, sizeof tiles, "threads x tile %.0f MB", budget);
    ymrbench::reportGoal("raster_import", "texture import, peak memory", size, memory, tiles,
                         textures.peakAboveMb / budget, "<=", 1, "x");
    std::cout << "\n";
    return textures.ok && heights.ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int imageSide = argc > 1 ? std::atoi(argv[1]) : 0;
    const int gridSide = argc > 2 ? std::atoi(argv[2]) : 0;
    for (const int side : {5120, 16384}) {
        QTemporaryDir tmp;
        const std::string dir = argc > 3 ? std::string(argv[3]) : tmp.path().toStdString();
        if (!measure(imageSide > 0 ? imageSide : side, gridSide > 0 ? gridSide : side / 2, dir)) {
            return 1;
        }
        if (imageSide > 0) {
            break;
        }
    }
    return 0;
}
