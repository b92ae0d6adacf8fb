// A 2 km x 2 km model: a sloped terrain of 50 m cells and 10,000 buildings of 10 m x 10 m on a
// 20 m grid, in two layers (ground, buildings). The tile export runs over 256 m tiles (8 x 8)
// with 1, 2, 4, ... threads up to all of them in one process; each run writes a fresh folder.
//
// The machine is shared, so besides wall-clock figures the bench prints CPU-time figures that
// hold under load: the CPU time of all threads against the wall time (how many threads really
// ran), tiles per CPU-second (scaling against one thread: how much the threads slow each other
// through locks, allocator or cache contention), the time threads were runnable but waited for
// a core (the load of others), the share of time the threads were runnable at all (idle
// threads mean serial parts or imbalance) and the voluntary context switches (blocking on locks
// or I/O). Times are medians of the repetitions, which run in rounds over all thread counts.
// The wall time less each thread's share of the core wait gives a scaling corrected for the
// load of others; the timeline's CPU time per step, laid out again on the threads, another. A timeline of
// each run's steps splits the wall time into the parts that run on one thread (before and after the tile
// loop), the setup of the threads, the loop, and the thread-seconds of the loop that no tile used (waiting
// for the first tile, the loop's end). Run it on a fixed set of cores (taskset -c 0-7) and with
// OMP_WAIT_POLICY=passive, so that threads waiting at the loop's end do not spin on CPU time the figures
// count.
//
// The model of the goal (2 km, 64 tiles) is about half a second of work on one thread, so the
// parts that do not grow with the tiles (the ground image's files, the threads' setup) weigh
// on its scaling; --side 4000 (256 tiles, 40,000 buildings) shows the loop's own scaling.
// Every run's files are compared with the first run's; the bench fails when they differ.
//
// The first row's one thread runs on whichever core it is given, and the cores of a virtual machine
// need not run at one speed (here each is a hardware thread of the host, 1.4-1.5x faster while the
// host's other thread of its core is idle, whoever runs there). So the bench also runs the export
// on one thread pinned to each core in turn (in every round), and before the rounds one one-thread
// export per core at once, each in a process of its own that shares nothing with the others: the
// first added up is linear on these cores, the second what these cores give the work side by side.
// Threads that lose nothing to each other match the processes.
//
//   bench_scenario_publish [--side metres (2000)] [--spans] [--keep folder] [--no-cores]
//                          [repetitions (5)] [thread counts, e.g. 1 2 4 8 (1, 2, 4, ... all)]
#include "bench/BenchGoal.h"
#include "bench/BenchMemory.h"
#include "bench/scenario_publish/CoreSpeeds.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/TileExportTimeline.h"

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

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kvo {

namespace {

using ymrbench::resetPeak;
using ymrbench::statusMb;

constexpr double X0 = 500000, Y0 = 5400000, Tile = 256;
// The model's side in metres: 2,000 unless --side says otherwise.
double Side = 2000;
// --spans: every span of the last round's runs, thread by thread.
bool PrintSpans = false;
// --keep folder: the first run's files are kept there, to compare builds with each other.
std::wstring Keep;
// --no-cores: only the export's own runs, without the cores' one-thread runs and the processes
// side by side (no goal then): for profiling the threads of one process.
bool Cores = true;

// The machine's own scaling, beside the export's: every thread runs the same integer loop, which
// touches no memory, so on cores of their own n threads take as long as one. Two loops: one chain
// of dependent steps, which waits on each step's latency and leaves most of a core unused, and
// six independent chains, which keep a core's units busy. A virtual core that shares a physical
// core with another (the host's second hardware thread, busy with another guest or with one of
// ours) runs the first at full speed and the second slower; no change of the export can do
// better than the second. The wall time of the parallel region; the loop's result goes into the
// returned sum's parity so that it cannot be left out.
double loopSeconds(int threads, bool sixChains, unsigned* sink)
{
    unsigned total = 0;
    const auto start = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads) reduction(^ : total)
    {
        unsigned x[6];
        for (unsigned k = 0; k < 6; ++k) {
            x[k] = 2463534242u + 977u * k + unsigned(omp_get_thread_num());
        }
        if (sixChains) {
            for (int i = 0; i < 10000000; ++i) {
                for (unsigned& v : x) {
                    v ^= v << 13;
                    v ^= v >> 17;
                    v ^= v << 5;
                }
            }
        } else {
            for (int i = 0; i < 20000000; ++i) {
                x[0] ^= x[0] << 13;
                x[0] ^= x[0] >> 17;
                x[0] ^= x[0] << 5;
            }
        }
        total ^= x[0] ^ x[1] ^ x[2] ^ x[3] ^ x[4] ^ x[5];
    }
    *sink ^= total;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One line per thread: its spans in start order (milliseconds from the run's start, then after a
// slash the processor time the thread used in the span), tiles by number; the gaps between them
// are the thread's idle time.
void printSpans(std::vector<TileExportTimeline::Span> spans, int threads, double wall)
{
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) {
        return std::tie(a.thread, a.start) < std::tie(b.thread, b.start);
    });
    std::printf("\nspans with %d threads (ms; wall %.1f)\n", threads, wall * 1e3);
    int thread = -2;
    for (const auto& s : spans) {
        // Steps inside a tile are shown only by the tile itself.
        if (s.tile >= 0 && s.step != "tile") {
            continue;
        }
        if (s.thread != thread) {
            thread = s.thread;
            std::printf("%sthread %d:", thread == spans.front().thread ? "" : "\n", thread);
        }
        if (s.step == "tile") {
            std::printf(" %.1f-%.1f/%.1f t%lld", s.start * 1e3, s.end * 1e3, s.cpu * 1e3, (long long)s.tile);
        } else {
            std::printf(" %.1f-%.1f/%.1f %s", s.start * 1e3, s.end * 1e3, s.cpu * 1e3, s.step.c_str());
        }
    }
    std::printf("\n");
}

// Per thread of the process: seconds on a core and runnable without one (schedstat), voluntary
// context switches.
struct ThreadTimes
{
    double cpu = 0;
    double waitForCore = 0;
    double switches = 0;
};

std::map<std::string, ThreadTimes> threadTimes()
{
    std::map<std::string, ThreadTimes> all;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        return all;
    }
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        ThreadTimes& t = all[e->d_name];
        std::ifstream sched(task + "/schedstat");
        double run = 0, wait = 0;
        if (sched >> run >> wait) {
            t.cpu = run / 1e9;
            t.waitForCore = wait / 1e9;
        }
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                t.switches = std::atof(line.c_str() + 24);
            }
        }
    }
    closedir(dir);
    return all;
}

// What the threads did between two readings; a thread that ended meanwhile (the OpenMP pool
// shrinks to a smaller team) is left out, one that began counts from zero.
ThreadTimes between(const std::map<std::string, ThreadTimes>& before,
                    const std::map<std::string, ThreadTimes>& after)
{
    ThreadTimes sum;
    for (const auto& [tid, t] : after) {
        const auto it = before.find(tid);
        const ThreadTimes start = it == before.end() ? ThreadTimes() : it->second;
        sum.cpu += t.cpu - start.cpu;
        sum.waitForCore += t.waitForCore - start.waitForCore;
        sum.switches += t.switches - start.switches;
    }
    return sum;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Where the wall time of one run went, from its timeline (seconds of wall time unless said).
struct Breakdown
{
    double before = 0;    // start to the first thread's setup: the layers, one thread
    double setup = 0;     // to the first tile: index, ground texture, connections
    double loop = 0;      // first tile start to last tile end
    double startIdle = 0; // in the loop: thread-seconds before a thread's first tile
    double endIdle = 0;   // thread-seconds after a thread's last tile, to the loop's end
    double innerIdle = 0; // thread-seconds between tiles
    double after = 0;     // loop end to the run's end: ground image files, height field
    double open = 0;      // the slowest thread's connection
    double index = 0;     // first start to last end of the index's steps
    // Thread-seconds per step of a tile; the longest span of the other steps.
    std::map<std::string, double> steps;
};

Breakdown breakdown(const std::vector<TileExportTimeline::Span>& spans, int threads, double wall)
{
    Breakdown b;
    double setupStart = wall, loopStart = wall, loopEnd = 0, indexStart = wall, indexEnd = 0;
    std::map<int, std::vector<std::pair<double, double>>> tiles;
    for (const auto& s : spans) {
        if (s.step == "open" || s.step == "index plan" || s.step == "ground texture") {
            setupStart = std::min(setupStart, s.start);
        }
        if (s.step.rfind("index", 0) == 0) {
            indexStart = std::min(indexStart, s.start);
            indexEnd = std::max(indexEnd, s.end);
        }
        if (s.step == "open") {
            b.open = std::max(b.open, s.end - s.start);
        } else if (s.step == "tile") {
            tiles[s.thread].push_back({s.start, s.end});
            loopStart = std::min(loopStart, s.start);
            loopEnd = std::max(loopEnd, s.end);
        } else if (s.tile >= 0) {
            b.steps[s.step] += s.end - s.start;
        } else {
            b.steps[s.step] = std::max(b.steps[s.step], s.end - s.start);
        }
    }
    if (tiles.empty()) {
        return b;
    }
    b.index = std::max(0.0, indexEnd - indexStart);
    b.before = setupStart;
    b.setup = loopStart - setupStart;
    b.loop = loopEnd - loopStart;
    b.after = wall - loopEnd;
    double busy = 0;
    for (auto& [thread, list] : tiles) {
        std::sort(list.begin(), list.end());
        b.startIdle += list.front().first - loopStart;
        b.endIdle += loopEnd - list.back().second;
        for (const auto& [start, end] : list) {
            busy += end - start;
        }
    }
    // Threads that ran no tile were idle all through the loop.
    b.startIdle += double(threads - int(tiles.size())) * b.loop;
    b.innerIdle = double(threads) * b.loop - busy - b.startIdle - b.endIdle;
    return b;
}

// Names and bytes of every file under a folder, in name order.
QByteArray folderDigest(const std::wstring& folder)
{
    std::vector<QString> names;
    QDirIterator it(toQ(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names.push_back(it.next());
    }
    std::sort(names.begin(), names.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : names) {
        QFile f(name);
        hash.addData(name.mid(int(folder.size())).toUtf8());
        hash.addData(QByteArray(1, '\0'));
        if (f.open(QIODevice::ReadOnly)) {
            hash.addData(&f);
        }
    }
    return hash.result();
}

// The wall time the run would take with a core for each of its threads whenever it can run:
// the processor time of every step laid out again on the threads as the export lays them out
// (steps on one thread in turn, the index's parts, then the tiles and the ground image's bands
// in the order they started, each to the thread free first; the PVR's small levels and the
// height field once the last of those ends). CPU time the steps do not cover (setting up,
// closing) counts as serial.
double idleEstimate(const std::vector<TileExportTimeline::Span>& spans, int threads, double processCpu)
{
    std::map<std::string, double> serial;
    std::vector<std::pair<double, double>> parts; // start, cpu
    std::vector<std::pair<double, double>> loop;  // tiles and bands: start, cpu
    std::vector<double> last;                     // what waits for all of them
    double covered = 0, openMax = 0;
    for (const auto& s : spans) {
        if (s.step == "tile" || s.step == "ground band") {
            loop.push_back({s.start, s.cpu});
        } else if (s.step == "index part" || s.step == "index join") {
            parts.push_back({s.start, s.cpu});
        } else if (s.step == "open") {
            openMax = std::max(openMax, s.cpu);
        } else if (s.step == "PVR levels" || s.step == "height field") {
            last.push_back(s.cpu);
        } else if (s.tile < 0 && s.step != "ground texture" && s.step != "wait for ground") {
            serial[s.step] += s.cpu;
        }
        if ((s.tile < 0 || s.step == "tile") && s.step != "ground texture") {
            covered += s.cpu;
        }
    }
    std::vector<double> free(size_t(std::max(threads, 1)), 0.0);
    const auto take = [&](double earliest, double cpu) {
        auto it = std::min_element(free.begin(), free.end());
        *it = std::max(*it, earliest) + cpu;
        return *it;
    };
    double t = std::max(0.0, processCpu - covered) + openMax;
    for (const auto& [step, cpu] : serial) {
        t += cpu;
    }
    std::sort(parts.begin(), parts.end());
    std::fill(free.begin(), free.end(), t);
    for (const auto& p : parts) {
        take(0, p.second);
    }
    const double loopStart = *std::max_element(free.begin(), free.end());
    std::fill(free.begin(), free.end(), loopStart);
    std::sort(loop.begin(), loop.end());
    double loopEnd = loopStart;
    for (const auto& [start, cpu] : loop) {
        loopEnd = std::max(loopEnd, take(0, cpu));
    }
    for (double cpu : last) {
        take(loopEnd, cpu);
    }
    return *std::max_element(free.begin(), free.end());
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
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
    const int cells = int(Side / 50), plots = int(Side / 20);
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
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
    CityFeature bulk(&db, std::wstring(L"Buildings"));
    bulk.beginBulk();
    for (int i = 0; i < plots; ++i) {
        for (int j = 0; j < plots; ++j) {
            CityFeature b(&db, std::wstring(L"Buildings"));
            const double x = 20.0 * i + 5, y = 20.0 * j + 5;
            b.setGeometry(GeometryBuffer::FromWkt(square(x, y, x + 10, y + 10)));
            b.setDouble(L"RoofHeight", 6 + (i * 7 + j * 13) % 30);
            if (b.insert() <= 0) {
                bulk.endBulk(false);
                return false;
            }
        }
    }
    if (!bulk.endBulk()) {
        return false;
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

// The model and what an export of it needs.
struct Model
{
    QTemporaryDir dir;
    std::wstring root;
    SRSCoordSysPtr cs;
    Database db;
    std::optional<SmartCityGenerator::Settings> settings;
    GeometryBufferPtr area;
    Scenario scenario;

    bool make()
    {
        root = fromQ(dir.path()) + L"/";
        cs = SRSCoordSys::Create(L"UTM84-32N");
        if (!makeModel(db, root, cs)) {
            return false;
        }
        settings.emplace(db.FilesPath(), root + L"resources");
        settings->db = &db;
        settings->tempFolder = root;
        settings->transform.initForFlatWorld(cs, cs);
        area = GeometryBuffer::FromWkt(square(0, 0, Side, Side));
        scenario.setTileSize(Tile);
        return true;
    }
};

struct ExportRun
{
    bool ok = false;
    double wall = 0;
    ThreadTimes used;
    double tiles = 0;
};

} // namespace

class ScenarioPublishBench
{
public:
    // One export of the model into out (made here) with the given number of threads.
    static ExportRun exportOnce(Model& m, int threads, const std::wstring& out, TileExportTimeline* timeline)
    {
        omp_set_num_threads(threads);
        File::CheckCreateDirectory(out);
        ymrv::TileManager tiles(float(Tile), ymrv::vec2f(0, 0), ymrv::vec2f(float(Side), float(Side)));
        ymrv::ScenarioInfo info;
        ExportRun r;
        const auto t0 = threadTimes();
        const auto start = std::chrono::steady_clock::now();
        if (timeline) {
            timeline->start();
        }
        const Scenario::StatusResult status = m.scenario.exportLayersAndHeightMap(
            m.cs.get(), &tiles, info, m.area, ymr::Vec<2, double>{{X0, Y0}}, *m.settings, out, true, true,
            timeline);
        r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.used = between(t0, threadTimes());
        r.ok = status == Scenario::Succeeded;
        r.tiles = double(tiles.rows() * tiles.columns());
        return r;
    }

    // A child's work for the cores side by side: one-thread exports of a model of its own (wall
    // seconds of each; none when one fails).
    static bench::ProcessPerCore::Work sideBySideWork(int repetitions)
    {
        auto m = std::make_shared<Model>();
        if (!m->make()) {
            return nullptr;
        }
        return [m, repetitions] {
            std::vector<double> walls;
            for (int i = 0; i < repetitions; ++i) {
                const std::wstring out = m->root + L"alone" + std::to_wstring(i) + L"/";
                const ExportRun r = exportOnce(*m, 1, out, nullptr);
                File::DeleteFolder(out, true);
                if (!r.ok) {
                    return std::vector<double>();
                }
                walls.push_back(r.wall);
            }
            return walls;
        };
    }

    static int run(int repetitions, std::vector<int> counts)
    {
        // The children that run the export side by side, one per core, are started before this
        // process starts threads of its own; they make their models while this one makes its own.
        const std::vector<int> cores = bench::allowedCores();
        bench::ProcessPerCore sideBySide;
        const bool calibrate = Cores && cores.size() > 1;
        if (calibrate && !sideBySide.start(cores, [] { return sideBySideWork(3); })) {
            std::fprintf(stderr, "the processes side by side could not be started\n");
            return 1;
        }
        Model model;
        if (!model.make()) {
            std::fprintf(stderr, "the model could not be made\n");
            return 1;
        }
        const std::wstring& root = model.root;

        if (counts.empty()) {
            const int all = omp_get_max_threads();
            for (int n = 1; n < all; n *= 2) {
                counts.push_back(n);
            }
            counts.push_back(all);
        }
        std::printf("scenario tile export: %.0f m x %.0f m, %d buildings, %.0f m tiles, 2 layers; "
                    "median of %d runs; load average %.1f\n",
                    Side, Side, int(Side / 20) * int(Side / 20), Tile, repetitions, loadAverage());
        std::printf("%7s %7s %7s %7s %8s %7s %9s %7s %9s %8s %9s %8s %8s %8s %8s %8s\n", "threads", "wall s",
                    "tiles/s", "scaling", "CPU s", "CPU/wall", "tiles/CPUs", "scaling", "core wait",
                    "runnable", "switches", "peak MB", "wall-w/n", "scaling", "idle est", "scaling");
        // Rounds over all thread counts, so that a change of the machine's load falls on every
        // count alike. Memory is the peak above the resident size before the first export, from
        // the first round, where every earlier run had fewer threads.
        struct Runs
        {
            std::vector<double> wall, cpu, wait, switches;
            std::vector<Breakdown> parts;
            std::vector<double> estimate;
            std::vector<double> loop, busyLoop;
            double peak = 0;
        };
        std::vector<Runs> runs(counts.size());
        const double baseline = statusMb("VmRSS");
        double count = 0;
        QByteArray firstDigest;
        // Every run writes the same files as the first.
        const auto sameFiles = [&](const std::wstring& out, int threads) {
            const QByteArray digest = folderDigest(out);
            if (firstDigest.isEmpty()) {
                firstDigest = digest;
            } else if (digest != firstDigest) {
                std::fprintf(stderr, "the files of a run with %d threads differ from the first run's\n",
                             threads);
                return false;
            }
            return true;
        };
        unsigned sink = 0;
        std::vector<std::vector<double>> alone(cores.size());
        const std::vector<std::vector<double>> together =
            calibrate ? sideBySide.finish() : std::vector<std::vector<double>>();
        for (int round = 0; round < repetitions; ++round) {
            for (size_t k = 0; k < counts.size(); ++k) {
                const int n = counts[k];
                omp_set_num_threads(n);
                runs[k].loop.push_back(loopSeconds(n, false, &sink));
                runs[k].busyLoop.push_back(loopSeconds(n, true, &sink));
                const std::wstring out =
                    root + L"run" + std::to_wstring(n) + L"-" + std::to_wstring(round) + L"/";
                resetPeak();
                TileExportTimeline timeline;
                const ExportRun e = exportOnce(model, n, out, &timeline);
                if (!e.ok) {
                    std::fprintf(stderr, "the export failed with %d threads\n", n);
                    return 1;
                }
                const double wall = e.wall;
                const ThreadTimes& used = e.used;
                Runs& r = runs[k];
                r.wall.push_back(wall);
                r.cpu.push_back(used.cpu);
                r.wait.push_back(used.waitForCore);
                r.switches.push_back(used.switches);
                r.parts.push_back(breakdown(timeline.spans(), n, wall));
                r.estimate.push_back(idleEstimate(timeline.spans(), n, used.cpu));
                if (PrintSpans && round + 1 == repetitions) {
                    printSpans(timeline.spans(), n, wall);
                }
                if (round == 0) {
                    r.peak = statusMb("VmHWM") - baseline;
                }
                count = e.tiles;
                if (!sameFiles(out, n)) {
                    return 1;
                }
                if (!Keep.empty() && round == 0 && k == 0) {
                    File::DeleteFolder(Keep, true);
                    if (!QDir().rename(toQ(out), toQ(Keep))) {
                        std::fprintf(stderr, "the files could not be kept in %s\n", W2U(Keep).c_str());
                    }
                }
                File::DeleteFolder(out, true);
            }
            // One thread on each core in turn: what each core gives the export alone now.
            for (size_t c = 0; calibrate && c < cores.size(); ++c) {
                const bench::PinToCore pin(cores[c]);
                const std::wstring out = root + L"core" + std::to_wstring(cores[c]) + L"/";
                const ExportRun e = exportOnce(model, 1, out, nullptr);
                if (!e.ok || !pin.pinned() || !sameFiles(out, 1)) {
                    std::fprintf(stderr, "the export on core %d failed\n", cores[c]);
                    return 1;
                }
                alone[c].push_back(e.wall);
                File::DeleteFolder(out, true);
            }
        }
        double singleWall = 0, singleCpu = 0, singleCorrected = 0, singleEstimate = 0;
        for (size_t k = 0; k < counts.size(); ++k) {
            const int n = counts[k];
            const Runs& r = runs[k];
            const double w = median(r.wall), c = median(r.cpu), wait = median(r.wait);
            const double rate = count / w / n, cpuRate = count / c;
            // The wall time less the threads' wait for a core spread over them: roughly what an
            // idle machine would take, as long as the waits fall evenly on the threads.
            std::vector<double> corrected;
            for (size_t i = 0; i < r.wall.size(); ++i) {
                corrected.push_back(r.wall[i] - r.wait[i] / n);
            }
            const double correctedRate = count / median(corrected) / n;
            singleWall = singleWall > 0 ? singleWall : rate;
            singleCpu = singleCpu > 0 ? singleCpu : cpuRate;
            singleCorrected = singleCorrected > 0 ? singleCorrected : correctedRate;
            const double estimate = median(r.estimate), estimateRate = count / estimate / n;
            singleEstimate = singleEstimate > 0 ? singleEstimate : estimateRate;
            // Runnable: the share of the threads' wall time they were running or waiting for a
            // core; what is missing they were idle (serial parts, imbalance) or blocked.
            std::printf(
                "%7d %7.2f %7.2f %7.2f %8.2f %7.2f %9.2f %7.2f %9.2f %8.2f %9.0f %8.1f %8.2f %8.2f %8.2f "
                "%8.2f\n",
                n, w, rate, rate / singleWall, c, c / w, cpuRate, cpuRate / singleCpu, wait,
                (c + wait) / (w * n), median(r.switches), r.peak, median(corrected),
                correctedRate / singleCorrected, estimate, estimateRate / singleEstimate);
        }
        std::printf("tiles/s is per thread; the scalings are against the first row; wall-w/n is the wall "
                    "time less the core wait per thread, its scaling the one corrected for waiting;\n"
                    "idle est is the steps' CPU time laid out again on the threads (each thread a core of "
                    "its own), its scaling what an idle machine would show if the CPU time held.\n"
                    "Goal: wall scaling >= 0.80 at 8 threads, peak memory bounded by threads x tile. "
                    "Load average now %.1f\n",
                    loadAverage());
        std::printf("\nthe machine's own scaling: the same integer loop, without memory traffic, on every "
                    "thread: one chain of dependent steps, and six independent chains that keep a core busy "
                    "(median wall s; %u)\n",
                    sink & 1u);
        for (size_t k = 0; k < counts.size(); ++k) {
            const double w = median(runs[k].loop), busy = median(runs[k].busyLoop);
            std::printf("%7d threads  one chain %6.3f s, scaling %.2f  six chains %6.3f s, scaling %.2f\n",
                        counts[k], w, median(runs.front().loop) / w, busy,
                        median(runs.front().busyLoop) / busy);
        }

        // The one thread of the first row ran on whichever core it was given; cores of a virtual
        // machine run at different speeds, so the export is also judged against what each core
        // gives it alone (added up: linear on these cores) and all of them at once in separate
        // processes, which share nothing (what the machine gives this work side by side).
        if (calibrate) {
            std::printf(
                "\none thread on each core in turn, and on every core at once in processes of their own "
                "(median wall s)\n");
            double linear = 0, sideBySideRate = 0;
            bool complete = true;
            for (size_t c = 0; c < cores.size(); ++c) {
                const double a = median(alone[c]), t = together[c].empty() ? 0 : median(together[c]);
                std::printf("   core %2d  alone %6.3f  side by side %6.3f\n", cores[c], a, t);
                linear += count / a;
                sideBySideRate += t > 0 ? count / t : 0;
                complete = complete && t > 0;
            }
            std::printf(
                "linear on these cores (their one-thread rates added up) %.0f tiles/s; side by side %.0f "
                "tiles/s, %.2f of linear%s\n",
                linear, sideBySideRate, sideBySideRate / linear,
                complete ? "" : " (a process failed; its core counts nothing)");
            for (size_t k = 0; k < counts.size(); ++k) {
                if (counts[k] == int(cores.size())) {
                    const double rate = count / median(runs[k].wall);
                    std::printf("%d threads %.0f tiles/s: scaling %.2f against linear on these cores, %.2f "
                                "against the cores side by side\n",
                                counts[k], rate, rate / linear, rate / sideBySideRate);
                    char size[96];
                    std::snprintf(size, sizeof size, "%.0f m, %d buildings, %.0f tiles, %d threads", Side,
                                  int(Side / 20) * int(Side / 20), count, counts[k]);
                    char ours[48];
                    std::snprintf(ours, sizeof ours, "%.0f tiles/s", rate);
                    char peer[160];
                    std::snprintf(peer, sizeof peer,
                                  "linear on these cores %.0f tiles/s (processes side by side: %.2f of it)",
                                  linear, sideBySideRate / linear);
                    ymrbench::reportGoal("scenario_publish", "tile export, scaling against linear", size,
                                         ours, peer, rate / linear, ">=", 0.8, "");
                }
            }
        }

        // Where the wall time went (medians, seconds): the parts one thread runs before and after
        // the tile loop, and the thread-seconds of the loop that no tile used.
        std::printf("\nwall time by part; idle: thread-seconds in the loop before the first tile, between "
                    "tiles, after the last\n");
        std::printf("%7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %s\n", "threads", "before", "setup", "open",
                    "index", "loop", "after", "idle<", "idle=", "idle>", "thread-s per step");
        for (size_t k = 0; k < counts.size(); ++k) {
            const Runs& r = runs[k];
            const auto field = [&](double Breakdown::*m) {
                std::vector<double> v;
                for (const Breakdown& b : r.parts) {
                    v.push_back(b.*m);
                }
                return median(v);
            };
            std::printf("%7d %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f ", counts[k],
                        field(&Breakdown::before), field(&Breakdown::setup), field(&Breakdown::open),
                        field(&Breakdown::index), field(&Breakdown::loop), field(&Breakdown::after),
                        field(&Breakdown::startIdle), field(&Breakdown::innerIdle),
                        field(&Breakdown::endIdle));
            for (const auto& step : r.parts.front().steps) {
                std::vector<double> v;
                for (const Breakdown& b : r.parts) {
                    const auto it = b.steps.find(step.first);
                    v.push_back(it == b.steps.end() ? 0 : it->second);
                }
                std::printf(" %s %.3f", step.first.c_str(), median(v));
            }
            std::printf("\n");
        }
        return 0;
    }
};

} // namespace kvo

int main(int argc, char** argv)
{
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--spans") {
            kvo::PrintSpans = true;
        } else if (std::string(argv[i]) == "--keep" && i + 1 < argc) {
            kvo::Keep = kvo::U2W(argv[++i]);
        } else if (std::string(argv[i]) == "--no-cores") {
            kvo::Cores = false;
        } else if (std::string(argv[i]) == "--side" && i + 1 < argc) {
            kvo::Side = std::max(256.0, std::atof(argv[++i]));
        } else {
            numbers.push_back(std::max(1, std::atoi(argv[i])));
        }
    }
    const int repetitions = numbers.empty() ? 5 : numbers.front();
    const std::vector<int> counts(numbers.begin() + (numbers.empty() ? 0 : 1), numbers.end());
    return kvo::ScenarioPublishBench::run(repetitions, counts);
}
