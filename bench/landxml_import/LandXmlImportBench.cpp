// Writes a LandXML file with one TIN surface of side x side points (316 x 316, then 1000 x 1000:
// one million points, two million faces), then, each in a process of its own so that every peak
// memory is its own: a bare QXmlStreamReader pass over the file; the import's work for a
// surface (read the file, build the TIN, write the TIN file); and the TIN alone (opened from
// that file). Prints times, peak memory above an idle process, and the ratios.
//
// Goals: the import within 1.8x of the bare pass; its memory within 2x of the TIN's.

#include "bench/BenchGoal.h"

#include "YMR_Data/LandXML/LandXMLParser.h"
#include "YMR_Data/LandXML/LandXMLSurfaceConverter.h"
#include "YMR_Tin/TinSurface.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user and system: less moved by other load than the wall time
    long peakKb = 0;
};

// Runs work in a child process: its wall time and its own peak resident memory.
Run inChild(const std::function<bool()>& work)
{
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    Run run;
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.peakKb = usage.ru_maxrss;
        run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    run.seconds = now() - start;
    return run;
}

// A jittered grid in UTM-like metres (deterministic), each cell split into two faces.
bool writeSurface(const std::string& path, int side)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
        "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\"/></Units>\n"
        "<CoordinateSystem epsgCode=\"25832\"/>\n"
        "<Surfaces><Surface name=\"Existing ground\"><Definition surfType=\"TIN\"><Pnts>\n",
        f);
    uint64_t state = 12345;
    auto jitter = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    char line[160];
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const double north = 5400000.0 + j * 2.0 + 0.6 * jitter();
            const double east = 500000.0 + i * 2.0 + 0.6 * jitter();
            const double elev = 400.0 + 0.01 * i + 0.02 * j + jitter();
            const int n = std::snprintf(line, sizeof line, "<P id=\"%d\">%.3f %.3f %.3f</P>\n",
                                        j * side + i + 1, north, east, elev);
            std::fwrite(line, 1, static_cast<size_t>(n), f);
        }
    }
    std::fputs("</Pnts><Faces>\n", f);
    for (int j = 0; j + 1 < side; ++j) {
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i + 1;
            const int n = std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, a + 1,
                                        a + side, a + 1, a + side + 1, a + side);
            std::fwrite(line, 1, static_cast<size_t>(n), f);
        }
    }
    std::fputs("</Faces></Definition></Surface></Surfaces></LandXML>\n", f);
    return std::fclose(f) == 0;
}

bool barePass(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
    }
    return !xml.hasError();
}

bool importSurface(const std::wstring& path, const std::wstring& tinPath)
{
    kvo::LandXMLParser parser;
    if (!parser.loadLandXMLFile(path)) {
        std::fprintf(stderr, "%ls\n", parser.lastError().c_str());
        return false;
    }
    const auto surfaces = parser.getSurfaceMap();
    if (surfaces->empty()) {
        return false;
    }
    kvo::LandXMLSurfaceConverter converter(parser.getPointRefs());
    const auto tin = converter.convert(surfaces->begin()->second.get(), nullptr, tinPath);
    return tin && tin->TriangleCount() > 0;
}

int measure(int side, const std::string& folder)
{
    const std::string xml = folder + "/surface.xml";
    const std::string tin = folder + "/surface.qcvl";
    if (side < 2 || !writeSurface(xml, side)) {
        std::fprintf(stderr, "cannot write %s\n", xml.c_str());
        return 1;
    }
    const long points = static_cast<long>(side) * side, faces = 2L * (side - 1) * (side - 1);
    std::printf("surface: %ld points, %ld faces, %.1f MB of LandXML\n", points, faces,
                QFile(QString::fromStdString(xml)).size() / 1048576.0);

    const Run idle = inChild([] { return true; });
    const Run bare = inChild([&] { return barePass(xml); });
    const Run import = inChild([&] {
        return importSurface(QString::fromStdString(xml).toStdWString(),
                             QString::fromStdString(tin).toStdWString());
    });
    long triangles = 0;
    const Run tinAlone = inChild([&] {
        auto surface = kvo::TinSurface::Open(QString::fromStdString(tin).toStdWString(), true);
        return surface && surface->TriangleCount() > 0;
    });
    if (auto surface =
            import.ok ? kvo::TinSurface::Open(QString::fromStdString(tin).toStdWString(), true) : nullptr) {
        triangles = static_cast<long>(surface->TriangleCount());
    }

    const auto mb = [&](const Run& r) { return (r.peakKb - idle.peakKb) / 1024.0; };
    std::printf("bare QXmlStreamReader pass: %6.2f s (processor %.2f s), peak %7.1f MB\n", bare.seconds,
                bare.cpuSeconds, mb(bare));
    std::printf("import to the TIN file:     %6.2f s (processor %.2f s), peak %7.1f MB%s\n", import.seconds,
                import.cpuSeconds, mb(import), import.ok ? "" : " (FAILED)");
    std::printf("the TIN alone (opened):     %6.2f s, peak %7.1f MB, %ld triangles, file %.1f MB\n",
                tinAlone.seconds, mb(tinAlone), triangles,
                QFile(QString::fromStdString(tin)).size() / 1048576.0);
    const double ratio = import.seconds / bare.seconds;
    std::printf("%ld points: processor time ratio %.2f\n", points, import.cpuSeconds / bare.cpuSeconds);
    const std::string size = ymrbench::countText(points) + " points";
    ymrbench::reportGoal("landxml_import", "import", size, ymrbench::secondsText(import.seconds),
                         "bare QXmlStreamReader pass " + ymrbench::secondsText(bare.seconds), ratio,
                         "<=", 1.8, "x");
    char memory[64];
    std::snprintf(memory, sizeof memory, "%.1f MB", mb(import));
    char tinMemory[64];
    std::snprintf(tinMemory, sizeof tinMemory, "the TIN opened %.1f MB", mb(tinAlone));
    ymrbench::reportGoal("landxml_import", "peak memory", size, memory, tinMemory, mb(import) / mb(tinAlone),
                         "<=", 2, "x");
    std::printf("\n");
    return import.ok && bare.ok && tinAlone.ok ? 0 : 1;
}

} // namespace

// Usage: bench_landxml_import [side of the point grid; default 316 and then 1000 (100,000 and
// 1,000,000 points)] [work folder=a temporary one]
int main(int argc, char** argv)
{
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    for (const int side : {316, 1000}) {
        QTemporaryDir tmp;
        const std::string folder = argc > 2 ? argv[2] : tmp.path().toStdString();
        if (measure(only > 0 ? only : side, folder) != 0) {
            return 1;
        }
        if (only > 0) {
            break;
        }
    }
    return 0;
}
