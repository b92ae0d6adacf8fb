// Converts and imports a generated LOD2 CityGML file of N buildings (with a tenth-size file
// first, to see how time and memory grow with the count) into a new model; runs `ogr2ogr -f
// SQLite` on the same files in the same run. Each run is a process of its own, so that its time and peak
// memory are its own; prints them and the ratios.
//
// Usage: bench_citygml_import [buildings=10000] [work folder=a temporary one]
// Goals: convert + import within 1.5x of ogr2ogr at both sizes; peak memory not growing with the
// building count beyond the rows written.

#include "bench/BenchGoal.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"
#include "core_api/Import/CityGml/CityGMLDataProvider.h"
#include "core_api/Import/ModelExchange/KvoicDataImporter.h"
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "FME/CityGmlReader.h"
#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"
#include "support/CityGmlFiles.h"

#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Measure
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs a program to its end; its wall time and peak memory.
Measure runProcess(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    Measure m;
    const double start = now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return m;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = now() - start;
    m.peakKb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

// The child: converts and imports one file into a new model in dir; mode "reader" as it runs,
// "parser" with the library's parser only, "inturn" with every file written in turn.
int importCity(const std::string& city, const std::string& dir, const std::string& mode)
{
    const double started = now();
    fme::CityGmlReader::SetMode(mode != "parser" ? fme::CityGmlReader::Mode::On
                                                 : fme::CityGmlReader::Mode::Off);
    kvo::api::KvoicDataImporter::SetBackgroundWrites(mode != "inturn");
    kvo::api::CoreCityModelManager manager;
    const std::wstring users = kvo::U2W(dir) + L"/users/";
    const std::wstring resources = kvo::U2W(dir) + L"/resources/";
    kvo::File::CheckCreateDirectory(users);
    kvo::File::CheckCreateDirectory(resources + L"assets");
    kvo::File::CheckCreateDirectory(resources + L"styles");
    if (std::FILE* style = std::fopen(kvo::W2U(resources + L"styles/default.style").c_str(), "w")) {
        std::fputs("{}", style);
        std::fclose(style);
    }
    manager.setUserDataFolder(users.c_str());
    manager.setResourceDataFolder(resources.c_str());
    kvo::api::NewCityModelConfig config;
    config.name = L"Bench";
    config.modelCSCode = L"UTM84-32N";
    auto model = manager.newCityModel(config, (users + L"Bench.sqlite").c_str());
    if (!model) {
        std::cerr << "cannot make the model\n";
        return 1;
    }
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    const double made = now() - started;

    double t = now();
    kvo::api::CityGMLDataProvider provider;
    std::vector<std::shared_ptr<kvo::api::DataImportConfig>> list;
    kvo::EnumerateIntoPushBackContainer<decltype(list)> configs(list);
    auto messages = kvo::enumerateWith<const wchar_t*>(
        [](const wchar_t* m) { std::cerr << "  message: " << kvo::W2U(m ? m : L"") << "\n"; });
    provider.fileConnect(model.get(), configs, kvo::U2W(city).c_str(), messages);
    const double convert = now() - t;
    t = now();
    uint64_t total = 0;
    for (const auto& c : list) {
        uint64_t inserted = 0;
        if (!c->import(nullptr, &inserted, nullptr, nullptr, true)) {
            std::cerr << "the import of " << kvo::W2U(c->name) << " failed\n";
            return 1;
        }
        total += inserted;
    }
    std::cout << "    new model " << made << " s, conversion " << convert << " s, import " << now() - t
              << " s, " << total << " features\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As a host runs it: its log at WARN, so that the import's debug lines are not even built
    // and the output holds the figures alone.
    log4cplus::Initializer logInit;
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR")).setLogLevel(log4cplus::WARN_LOG_LEVEL);
    if (argc == 5 && std::string(argv[1]) == "--import") {
        return importCity(argv[2], argv[3], argv[4]);
    }
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir tmp;
    const std::string dir = argc > 2 ? std::string(argv[2]) : tmp.path().toStdString();
    const std::string self = kvo::W2U(kvo::File::ApplicationFolder()) + "bench_citygml_import";

    std::vector<std::pair<int, Measure>> ours;
    for (const int count : {n / 10, n}) {
        const std::string city = dir + "/city" + std::to_string(count) + ".gml";
        ymrtest::CityOptions options;
        options.buildings = count;
        if (!ymrtest::writeCity(city, options)) {
            std::cerr << "cannot write " << city << "\n";
            return 1;
        }
        std::cout << count << " buildings, " << kvo::File::Size(kvo::U2W(city)) / (1024 * 1024)
                  << " MB of CityGML\n";
        // The GML reader keeps a schema file beside the source; without it, it reads as on
        // first sight.
        std::remove((dir + "/city" + std::to_string(count) + ".gfs").c_str());
        const std::string out = dir + "/reference.sqlite";
        std::remove(out.c_str());
        const Measure reference = runProcess({"ogr2ogr", "-f", "SQLite", out, city});
        std::cout << "  ogr2ogr -f SQLite: " << reference.seconds << " s, peak memory "
                  << reference.peakKb / 1024 << " MB" << (reference.status ? " (failed)" : "") << "\n";
        // The library's parser alone first, for the gain of the own reader.
        const Measure parser =
            runProcess({self, "--import", city, dir + "/parser" + std::to_string(count), "parser"});
        std::cout << "  convert and import, library parser only: " << parser.seconds << " s"
                  << (parser.status ? " (failed)" : "") << "\n";
        const std::string work = dir + "/run" + std::to_string(count);
        Measure m = runProcess({self, "--import", city, work, "reader"});
        std::cout << "  convert and import: " << m.seconds << " s, peak memory " << m.peakKb / 1024 << " MB"
                  << (m.status ? " (failed)" : "") << "\n";
        const double ratio = m.seconds / reference.seconds;
        std::cout << std::flush;
        ymrbench::reportGoal("citygml_import", "convert + import",
                             ymrbench::countText(count) + " LoD2 buildings", ymrbench::secondsText(m.seconds),
                             "ogr2ogr -f SQLite " + ymrbench::secondsText(reference.seconds), ratio,
                             "<=", 1.5, "x");
        ours.emplace_back(count, m);
    }
    const Measure& small = ours.front().second;
    const Measure& large = ours.back().second;
    std::cout << "peak memory growth from " << ours.front().first << " to " << ours.back().first
              << " buildings: " << (large.peakKb - small.peakKb) / 1024 << " MB ("
              << double(large.peakKb - small.peakKb) / (ours.back().first - ours.front().first)
              << " KB per building)\n";
    return 0;
}
