#include "JenksReference.h"

#include "core_api/Theming/JenksBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

std::vector<double> distinctSorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

} // namespace

// Small integer values on a narrow range make many divisions cost the same (evenly spaced runs
// tie), which exercises the tie rule; wide doubles exercise the ordinary path.
TEST(JenksBreaks, MatchesTheClassicProgrammeOnRandomInputs)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const bool ties = round % 2 == 0;
        const size_t n = 2 + rng() % 120;
        std::vector<double> raw;
        for (size_t i = 0; i < n; ++i) {
            raw.push_back(ties ? double(rng() % 60) : std::uniform_real_distribution<double>(-1e3, 1e5)(rng));
        }
        const std::vector<double> data = distinctSorted(raw);
        const unsigned k = 1 + rng() % std::min<size_t>(data.size(), 12);
        SCOPED_TRACE(::testing::Message() << "round " << round << " n " << data.size() << " k " << k);
        EXPECT_EQ(kvo::JenksBreaks::classStarts(data, k), ymrtest::jenksReferenceStarts(data, k));
    }
}

TEST(JenksBreaks, EvenlySpacedTiesTakeTheSmallerLimit)
{
    // {1}{2, 3} and {1, 2}{3} cost the same; the classic programme keeps the smaller lower limit
    // of the last class.
    const std::vector<double> data{1, 2, 3};
    EXPECT_EQ(ymrtest::jenksReferenceStarts(data, 2), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(kvo::JenksBreaks::classStarts(data, 2), (std::vector<size_t>{0, 1}));
}

TEST(JenksBreaks, EdgeCounts)
{
    EXPECT_TRUE(kvo::JenksBreaks::classStarts({}, 3).empty());
    EXPECT_TRUE(kvo::JenksBreaks::classStarts({1, 2}, 0).empty());
    EXPECT_EQ(kvo::JenksBreaks::classStarts({5}, 3), (std::vector<size_t>{0}));
    EXPECT_EQ(kvo::JenksBreaks::classStarts({1, 2, 3}, 3), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(kvo::JenksBreaks::classStarts({1, 2, 3, 4}, 1), (std::vector<size_t>{0}));
    int calls = 0, last = -1;
    kvo::JenksBreaks::classStarts({1, 2, 3, 7, 8, 9}, 3, [&](int v) {
        ++calls;
        last = v;
    });
    EXPECT_GT(calls, 0);
    EXPECT_EQ(last, 100);
}

// Large inputs take other paths (huge-page working memory, long vector scans): two classes of
// 100,000 values against every split, costed independently in long double.
TEST(JenksBreaks, TwoClassesOfManyValuesTakeTheCheapestSplit)
{
    std::mt19937 rng(99);
    std::lognormal_distribution<double> heights(2.5, 0.8);
    std::vector<double> raw(110000);
    for (double& v : raw) {
        v = heights(rng);
    }
    const std::vector<double> data = distinctSorted(raw);
    const size_t n = data.size();
    std::vector<long double> sum(n + 1, 0), sq(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        sum[i + 1] = sum[i] + data[i];
        sq[i + 1] = sq[i] + static_cast<long double>(data[i]) * data[i];
    }
    const auto cost = [&](size_t first, size_t end) {
        const long double s = sum[end] - sum[first];
        return (sq[end] - sq[first]) - s * s / static_cast<long double>(end - first);
    };
    size_t split = 1;
    long double least = cost(0, 1) + cost(1, n);
    for (size_t s = 2; s < n; ++s) {
        const long double c = cost(0, s) + cost(s, n);
        if (c < least) {
            least = c;
            split = s;
        }
    }
    EXPECT_EQ(kvo::JenksBreaks::classStarts(data, 2), (std::vector<size_t>{0, split}));
}
