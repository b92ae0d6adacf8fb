// Classification speed. The classic Jenks programme (n^2 x k) is the peer where it finishes in
// seconds (3,000 values), and its breaks must equal the fast search's. Then 10 classes of 100,000
// and 1,000,000 distinct values against the goal (under 0.5 s at 1,000,000, on the processors the
// process may use); the n log n programme users would pick instead (ckmeans) is not on this
// machine, so those sizes print ours and the goal only.

#include "bench/BenchGoal.h"

#include "core_api/Theming/ATheme.h"
#include "core_api/Theming/JenksBreaks.h"
#include "core_api/Theming/JenksReference.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the process so far (every thread, user and system).
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::vector<double> distinctValues(size_t n, std::mt19937& rng)
{
    // Clustered heights with a long tail, made distinct.
    std::set<double> values;
    std::lognormal_distribution<double> heights(2.5, 0.8);
    while (values.size() < n) {
        values.insert(heights(rng));
    }
    return {values.begin(), values.end()};
}

class BenchTheme : public kvo::ATheme
{
public:
    using ATheme::equalDistribution;
    using ATheme::quantileDistribution;
    using ATheme::setBucketCount;
    using ATheme::setMaximumValue;
    using ATheme::setMinimumValue;
    kvo::ThemingType type() const override { return kvo::ThemingTypeFeature; }
    bool update() override { return true; }
};

} // namespace

int main()
{
    std::mt19937 rng(7);
    std::printf("Jenks natural breaks, exact (divide and conquer over the classic programme)\n");
    for (size_t n : {3000u, 30000u, 300000u}) {
        const std::vector<double> data = distinctValues(n, rng);
        for (unsigned k : {5u, 10u, 20u}) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<size_t> fast = kvo::JenksBreaks::classStarts(data, k);
            const double t = seconds(t0);
            std::printf("  n=%7zu k=%2u  %8.3f s  peak %ld KB", n, k, t, peakKb());
            if (n <= 3000) {
                const auto r0 = std::chrono::steady_clock::now();
                const bool same = fast == ymrtest::jenksReferenceStarts(data, k);
                const double tr = seconds(r0);
                std::printf("  classic %7.3f s (x%.0f)  %s", tr, tr / std::max(t, 1e-9),
                            same ? "same breaks" : "BREAKS DIFFER");
            }
            std::printf("\n");
        }
    }

    std::printf("Jenks, 10 classes (goal: under 0.5 s at 1,000,000 distinct values)\n");
    for (size_t n : {100000u, 1000000u}) {
        const std::vector<double> data = distinctValues(n, rng);
        std::vector<double> times, cpu;
        for (int run = 0; run < 3; ++run) {
            const double c0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<size_t> starts = kvo::JenksBreaks::classStarts(data, 10);
            times.push_back(seconds(t0));
            cpu.push_back(cpuSeconds() - c0);
            if (starts.size() != 10) {
                std::printf("  n=%zu: wrong class count\n", n);
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        // Processor time tells the work apart from waiting for a loaded machine's processors.
        std::printf(
            "  n=%8zu  ours %.3f s (median of 3; processor time %.3f s)  ratio to goal %.2f  peak %ld KB%s\n",
            n, times[1], cpu[1], times[1] / 0.5, peakKb(), "");
        if (n == 1000000) {
            ymrbench::reportGoal("theming", "Jenks, 10 classes, share of 0.5 s",
                                 ymrbench::countText(static_cast<long long>(n)) + " distinct values",
                                 ymrbench::secondsText(times[1]), "goal 0.50 s", times[1] / 0.5, "<", 1, "x");
        }
    }

    std::printf("Quantiles and equal intervals over 1,000,000 feature values\n");
    std::vector<fdo::Value> features;
    features.reserve(1000000);
    std::uniform_real_distribution<double> heights(0.0, 250.0);
    for (int i = 0; i < 1000000; ++i) {
        features.emplace_back(heights(rng));
    }
    std::sort(features.begin(), features.end());
    for (unsigned k : {5u, 10u, 20u}) {
        BenchTheme theme;
        theme.setBucketCount(k);
        theme.setMinimumValue(features.front());
        theme.setMaximumValue(features.back());
        kvo::FeedFromContainer<std::vector<fdo::Value>> feed(features);
        auto t0 = std::chrono::steady_clock::now();
        theme.quantileDistribution(static_cast<int64_t>(features.size()), feed);
        const double tq = seconds(t0);
        t0 = std::chrono::steady_clock::now();
        theme.equalDistribution();
        size_t coloured = 0;
        for (const fdo::Value& v : features) {
            coloured += theme.bucketOf(v) >= 0;
        }
        const double te = seconds(t0);
        std::printf("  k=%2u  quantile %.3f s  equal + bucket look-up of every feature %.3f s (%zu coloured)"
                    "  peak %ld KB\n",
                    k, tq, te, coloured, peakKb());
    }
    return 0;
}
