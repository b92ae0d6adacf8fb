// A selection of 1,000,000 features over three classes of a real model database: build, union,
// difference, intersection and a full row query, each timed with the process's memory, against
// the same work done by std::set (the set operations) and by a bare SQLite scan (the query).
//
// Runs at 100,000 and then 1,000,000 features.
// Goals: each operation on 1M ids under 0.5 s and under 100 MB; the full query streams rows, within
// 1.05x of the bare scan (medians of runs of each taken in turn, the order swapped every run:
// seven at 100,000, whose 0.1 s runs a loaded machine moves by several per cent, three at 1M).
// Usage: bench_feature_sets [features]   (one size only)

#include "bench/BenchGoal.h"

#include "core_api/Data/SelectionSet.h"

#include "FdoBridge/Database.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using kvo::api::FeatureSet;

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1024 * 1024);
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// User and system time of the process so far.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timed(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// grown: what our operation added to the resident memory (measured before the peer ran).
void report(const char* what, double seconds, double peerSeconds, double grown)
{
    std::printf("%-14s %8.3f s  peer %8.3f s  ratio %6.2f  grown %+8.1f MB  peak %8.1f MB\n", what, seconds,
                peerSeconds, peerSeconds > 0 ? seconds / peerSeconds : 0.0, grown, peakMb());
}

int measure(int64_t total)
{
    std::printf("%lld features\n", static_cast<long long>(total));
    QTemporaryDir dir;
    kvo::Database db;
    if (!db.Create(kvo::fromQ(dir.filePath("bench.sqlite")), kvo::SRSCoordSys::Create(L"LL84"), L"")) {
        std::fprintf(stderr, "cannot create the model database\n");
        return 1;
    }
    const std::vector<int16_t> classes = {db.GetClassID(L"Roads"), db.GetClassID(L"Buildings"),
                                          db.GetClassID(L"Trees")};
    fdo::Database* connection = db.GetPooledConnection();
    std::vector<std::vector<int64_t>> ids(classes.size());
    const double fill = timed([&] {
        connection->BeginTransaction();
        for (size_t c = 0; c < classes.size(); ++c) {
            fdo::Table* table = connection->GetTable(classes[c]);
            fdo::Row row(&table->Def());
            for (int64_t i = 0; i < total / static_cast<int64_t>(classes.size()); ++i) {
                row.Set(table->Def().IndexOf(L"ElevationOffset"), fdo::Value(double(i % 7)));
                ids[c].push_back(table->Insert(row));
            }
        }
        connection->CommitTransaction();
    });
    std::printf("model database with %lld features made in %.1f s\n", static_cast<long long>(total), fill);

    // A: every feature; B: every second feature of A and as many new ones (ids beyond A).
    std::vector<kvo::ClassFeatureID> a, b;
    for (size_t c = 0; c < classes.size(); ++c) {
        for (size_t i = 0; i < ids[c].size(); ++i) {
            a.emplace_back(classes[c], ids[c][i]);
            if (i % 2 == 0) {
                b.emplace_back(classes[c], ids[c][i]);
                b.emplace_back(classes[c], ids[c].back() + 1 + static_cast<int64_t>(i));
            }
        }
    }
    kvo::api::SelectionSet selection(&db), other(&db);
    std::set<kvo::ClassFeatureID> peerA, peerB;

    double before = residentMb();
    const double build = timed([&] {
        kvo::FeedFromContainer<std::vector<kvo::ClassFeatureID>> feed(a);
        selection.combineFeatures(FeatureSet::Union, feed);
    });
    double grown = residentMb() - before;
    const double peerBuild = timed([&] { peerA.insert(a.begin(), a.end()); });
    report("build", build, peerBuild, grown);
    kvo::FeedFromContainer<std::vector<kvo::ClassFeatureID>> feedB(b);
    other.combineFeatures(FeatureSet::Union, feedB);
    peerB.insert(b.begin(), b.end());

    const struct
    {
        const char* name;
        FeatureSet::OperationType op;
    } ops[] = {{"union", FeatureSet::Union},
               {"difference", FeatureSet::Difference},
               {"intersection", FeatureSet::Intersection}};
    for (const auto& o : ops) {
        kvo::api::SelectionSet work(&db);
        work.combineSet(FeatureSet::Replace, selection);
        before = residentMb();
        const double t = timed([&] { work.combineSet(o.op, other); });
        grown = residentMb() - before;
        std::set<kvo::ClassFeatureID> out;
        const double peer = timed([&] {
            if (o.op == FeatureSet::Union) {
                std::set_union(peerA.begin(), peerA.end(), peerB.begin(), peerB.end(),
                               std::inserter(out, out.end()));
            } else if (o.op == FeatureSet::Difference) {
                std::set_difference(peerA.begin(), peerA.end(), peerB.begin(), peerB.end(),
                                    std::inserter(out, out.end()));
            } else {
                std::set_intersection(peerA.begin(), peerA.end(), peerB.begin(), peerB.end(),
                                      std::inserter(out, out.end()));
            }
        });
        report(o.name, t, peer, grown);
        if (work.queryCount(-1, -1) != static_cast<int64_t>(out.size()) &&
            o.op != FeatureSet::Union) { // the union's list holds ids that have no row
            std::printf("  count differs: %lld vs %zu\n", static_cast<long long>(work.queryCount(-1, -1)),
                        out.size());
        }
    }

    // The full query: every row of the selection, streamed, beside the bare scan of the same
    // tables. Runs of each taken in turn, the first of the pair swapped every run, so that
    // neither pays alone for a cold cache or for coming first; medians of wall and processor
    // time.
    int64_t rowCount = 0;
    auto rows =
        kvo::enumerateWith<FeatureSet::FeatureRow>([&rowCount](FeatureSet::FeatureRow) { ++rowCount; });
    int64_t peerRows = 0;
    std::vector<double> queries, scans, queryCpu, scanCpu;
    grown = 0;
    const int runs = total <= 100000 ? 7 : 3;
    for (int run = 0; run < runs; ++run) {
        rowCount = 0;
        peerRows = 0;
        const auto query = [&] {
            before = residentMb();
            const double cpu = cpuSeconds();
            queries.push_back(timed([&] { selection.queryFeatures(rows, -1, -1); }));
            queryCpu.push_back(cpuSeconds() - cpu);
            grown = std::max(grown, residentMb() - before);
        };
        const auto scan = [&] {
            const double cpu = cpuSeconds();
            scans.push_back(timed([&] {
                for (int16_t cls : classes) {
                    auto cursor = connection->GetTable(cls)->OpenCursor(nullptr);
                    while (cursor->Next()) {
                        ++peerRows;
                    }
                }
            }));
            scanCpu.push_back(cpuSeconds() - cpu);
        };
        if (run % 2 == 0) {
            query();
            scan();
        } else {
            scan();
            query();
        }
    }
    const double query = median(queries);
    const double peerQuery = median(scans);
    report("full query", query, peerQuery, grown);
    std::printf("rows: %lld (scan %lld)\n", static_cast<long long>(rowCount),
                static_cast<long long>(peerRows));
    std::printf("processor time: full query %.3f s, bare scan %.3f s, ratio %.2f\n", median(queryCpu),
                median(scanCpu), median(queryCpu) / median(scanCpu));
    const double ratio = query / peerQuery;
    char ours[32];
    std::snprintf(ours, sizeof ours, "%.3f s", query);
    char peer[48];
    std::snprintf(peer, sizeof peer, "bare SQLite scan %.3f s", peerQuery);
    ymrbench::reportGoal("feature_sets", "full selection query", ymrbench::countText(total) + " rows", ours,
                         peer, ratio, "<=", 1.05, "x");
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        return measure(std::atoll(argv[1]));
    }
    for (const int64_t total : {int64_t(100000), int64_t(1000000)}) {
        if (measure(total) != 0) {
            return 1;
        }
    }
    return 0;
}
