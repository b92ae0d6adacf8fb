// A 2 km x 2 km model: a sloped terrain of 50 m cells and 10,000 buildings of 10 m x 10 m on a
// 20 m grid, in two layers (ground, buildings). The tile export runs over 256 m tiles (8 x 8)
// with 1, 2, 4, ... threads up to all of them in one process; each run writes a fresh folder.
// Printed per thread count (best of three runs): seconds, tiles per second per thread, scaling
// against linear (goal 0.8 at 8 threads) and the peak resident memory above the start of a run.
#include "scenario_plugin/Core/Scenario.h"

#include "YMR_Core/File.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"

#include <QTemporaryDir>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kvo {

namespace {

constexpr double X0 = 500000, Y0 = 5400000, Side = 2000, Tile = 256;

double statusMb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atof(line.c_str() + field.size() + 1) / 1024.0;
        }
    }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::wstring square(double x0, double y0, double x1, double y1)
{
    const auto p = [](double x, double y) {
        return std::to_wstring(X0 + x) + L" " + std::to_wstring(Y0 + y);
    };
    return L"POLYGON ((" + p(x0, y0) + L", " + p(x1, y0) + L", " + p(x1, y1) + L", " + p(x0, y1) + L", " +
           p(x0, y0) + L"))";
}

bool makeModel(Database& db, const std::wstring& root, const SRSCoordSysPtr& cs)
{
    if (!db.Create(root + L"City.sqlite", cs, L"") ||
        !File::CheckCreateDirectory(db.FilesPath() + L"Resources")) {
        return false;
    }
    const auto h = [](double x, double y) { return 20.0 + 0.01 * x + 0.005 * y; };
    std::vector<TinSurface::Point3> corners;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            const double x = 50.0 * i, y = 50.0 * j;
            const auto p = [&](double px, double py) {
                return TinSurface::Point3{{X0 + px, Y0 + py, h(px, py)}};
            };
            corners.insert(corners.end(), {p(x, y), p(x + 50, y), p(x + 50, y + 50)});
            corners.insert(corners.end(), {p(x, y), p(x + 50, y + 50), p(x, y + 50)});
        }
    }
    if (!TinSurface::CreateFromTriangles(corners, db.FilesPath() + L"Resources/ground.qcvl")) {
        return false;
    }
    TerrainSurface ground(&db);
    ground.setUri(L"/Resources/ground.qcvl");
    ground.setGeometry(GeometryBuffer::FromWkt(square(0, 0, Side, Side)));
    if (ground.insert() <= 0) {
        return false;
    }
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
            CityFeature b(&db, std::wstring(L"Buildings"));
            const double x = 20.0 * i + 5, y = 20.0 * j + 5;
            b.setGeometry(GeometryBuffer::FromWkt(square(x, y, x + 10, y + 10)));
            b.setDouble(L"RoofHeight", 6 + (i * 7 + j * 13) % 30);
            if (b.insert() <= 0) {
                return false;
            }
        }
    }
    for (auto [name, classes, prefix] : {std::make_tuple(L"Ground", L"TerrainSurfaces", L"G"),
                                         std::make_tuple(L"Buildings", L"Buildings", L"B")}) {
        Layer l(&db);
        l.setName(name);
        l.setClassNames(classes);
        l.setNamePrefix(prefix);
        if (l.insert() <= 0) {
            return false;
        }
    }
    return true;
}

} // namespace

class ScenarioPublishBench
{
public:
    static int run()
    {
        QTemporaryDir dir;
        const std::wstring root = fromQ(dir.path()) + L"/";
        const SRSCoordSysPtr cs = SRSCoordSys::Create(L"UTM84-32N");
        Database db;
        if (!makeModel(db, root, cs)) {
            std::fprintf(stderr, "the model could not be made\n");
            return 1;
        }
        SmartCityGenerator::Settings settings(db.FilesPath(), root + L"resources");
        settings.db = &db;
        settings.tempFolder = root;
        settings.transform.initForFlatWorld(cs, cs);
        const GeometryBufferPtr area = GeometryBuffer::FromWkt(square(0, 0, Side, Side));
        Scenario scenario;
        scenario.setTileSize(Tile);

        const int all = omp_get_max_threads();
        std::vector<int> counts;
        for (int n = 1; n < all; n *= 2) {
            counts.push_back(n);
        }
        counts.push_back(all);
        std::printf("scenario tile export: %.0f m x %.0f m, 10000 buildings, %.0f m tiles, 2 layers\n", Side,
                    Side, Tile);
        std::printf("%8s %10s %8s %14s %10s %12s\n", "threads", "seconds", "tiles", "tiles/s/thread",
                    "scaling", "peak MB");
        double single = 0;
        for (int n : counts) {
            omp_set_num_threads(n);
            // Best of three runs: the machine is shared, and one run is short.
            double best = 0, peak = 0, count = 0;
            for (int attempt = 0; attempt < 3; ++attempt) {
                const std::wstring out =
                    root + L"run" + std::to_wstring(n) + L"-" + std::to_wstring(attempt) + L"/";
                File::CheckCreateDirectory(out);
                ymrv::TileManager tiles(float(Tile), ymrv::vec2f(0, 0),
                                        ymrv::vec2f(float(Side), float(Side)));
                ymrv::ScenarioInfo info;
                const double before = statusMb("VmRSS");
                resetPeak();
                const auto t0 = std::chrono::steady_clock::now();
                const Scenario::StatusResult status = scenario.exportLayersAndHeightMap(
                    cs.get(), &tiles, info, area, ymr::Vec<2, double>{{X0, Y0}}, settings, out, true, true);
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (status != Scenario::Succeeded) {
                    std::fprintf(stderr, "the export failed with %d threads\n", n);
                    return 1;
                }
                best = attempt == 0 ? s : std::min(best, s);
                peak = std::max(peak, statusMb("VmHWM") - before);
                count = double(tiles.rows() * tiles.columns());
            }
            const double rate = count / best / n;
            single = n == 1 ? rate : single;
            std::printf("%8d %10.2f %8.0f %14.3f %10.2f %12.1f\n", n, best, count, rate, rate / single, peak);
        }
        std::printf("goal: scaling >= 0.80 of linear at 8 threads; peak memory bounded by threads x tile\n");
        return 0;
    }
};

} // namespace kvo

int main()
{
    return kvo::ScenarioPublishBench::run();
}
