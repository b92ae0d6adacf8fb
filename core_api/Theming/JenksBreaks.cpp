#include "core_api/Theming/JenksBreaks.h"

#include "YMR_Core/Processors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

namespace kvo {

namespace {

// Sums of value ranges, in double. Integer data whose sums stay exact in doubles is costed
// exactly as the classic programme costs it (sum of squares less squared sum over count), so that
// both see the same numbers and break ties the same way; other data is summed around its mean,
// so that large values keep their digits. The arrays are written before they are read: no fill.
class RangeCost
{
public:
    RangeCost(const std::vector<double>& data, double shift)
        : m_sum(new double[data.size() + 1]), m_sq(new double[data.size() + 1])
    {
        m_sum[0] = 0;
        m_sq[0] = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            const double v = data[i] - shift;
            m_sum[i + 1] = m_sum[i] + v;
            m_sq[i + 1] = m_sq[i] + v * v;
        }
    }
    // Sum of squared deviations of the values first ... last (zero-based, inclusive).
    double operator()(size_t first, size_t last) const
    {
        const double s = m_sum[last + 1] - m_sum[first];
        const double q = m_sq[last + 1] - m_sq[first];
        return q - s * s / static_cast<double>(last - first + 1);
    }

    // Prefix sums: element i is the sum of the first i values (shifted), or of their squares.
    const double* sums() const { return m_sum.get(); }
    const double* squares() const { return m_sq.get(); }

private:
    std::unique_ptr<double[]> m_sum;
    std::unique_ptr<double[]> m_sq;
};

// Index: the type of the stored class starts (32 bits while the values allow, halving the
// largest array).
template <typename Index> struct Level
{
    const RangeCost& cost;
    const double* previous; // best cost of the values before, in one class less
    double* current;
    Index* start; // first value of the last class, per row
    // Levels of halving below which both halves run in parallel.
    int parallelDepth;

    // Rows lo ... hi (index of the last value), their last class starting in optLo ... optHi.
    // The rows below the middle never look at starts past the middle's, those above never before
    // it: the two halves are independent.
    void solve(size_t lo, size_t hi, size_t optLo, size_t optHi, int depth)
    {
        while (lo <= hi) {
            const size_t mid = lo + (hi - lo) / 2;
            double best = std::numeric_limits<double>::infinity();
            size_t bestStart = optLo;
            const size_t last = std::min(mid, optHi);
            // cost(s, mid) + previous[s - 1], spelled out with the same operations in the same
            // order (so the same roundings), the count kept as a double: this loop is the time.
            const double* sum = cost.sums();
            const double* sq = cost.squares();
            const double rowSum = sum[mid + 1];
            const double rowSq = sq[mid + 1];
            double count = static_cast<double>(mid - optLo + 1);
            for (size_t s = optLo; s <= last; ++s, count -= 1.0) {
                const double d = rowSum - sum[s];
                const double c = ((rowSq - sq[s]) - d * d / count) + previous[s - 1];
                if (c < best) { // strict: the smaller start wins a tie
                    best = c;
                    bestStart = s;
                }
            }
            current[mid] = best;
            start[mid] = static_cast<Index>(bestStart);
            if (mid > lo) {
                if (depth < parallelDepth && hi - lo > kParallelRows) {
                    std::thread below([=] { solve(lo, mid - 1, optLo, bestStart, depth + 1); });
                    solve(mid + 1, hi, bestStart, optHi, depth + 1);
                    below.join();
                    return;
                }
                solve(lo, mid - 1, optLo, bestStart, depth);
            }
            lo = mid + 1;
            optLo = bestStart;
        }
    }
    // Fewer rows are not worth a thread.
    static constexpr size_t kParallelRows = 1 << 14;
};

template <typename Index>
std::vector<size_t> search(const std::vector<double>& data, size_t k, double shift,
                           const std::function<void(int)>& progress)
{
    const size_t n = data.size();
    const RangeCost cost(data, shift);
    // Halves differ in work (their start ranges differ): twice as many parts as processors keeps
    // every processor busy to the end.
    int depth = 0;
    while ((1u << depth) < 2 * kvo::UsableProcessors() && depth < 7) {
        ++depth;
    }
    // best[i]: least cost of the values 0 ... i in the classes so far.
    std::unique_ptr<double[]> best(new double[n]), next(new double[n]);
    for (size_t i = 0; i < n; ++i) {
        best[i] = cost(0, i);
    }
    // starts[c][i]: first value of class c in the best division of 0 ... i into c + 1 classes;
    // written for the rows that class solves, the only ones read back.
    std::vector<std::unique_ptr<Index[]>> starts(k);
    for (size_t c = 1; c < k; ++c) {
        starts[c].reset(new Index[n]);
        Level<Index> level{cost, best.get(), next.get(), starts[c].get(), depth};
        // Class c needs c values before it; the last class only needs the full row.
        const size_t lo = c == k - 1 ? n - 1 : c;
        level.solve(lo, n - 1, c, n - 1, 0);
        std::swap(best, next);
        if (progress) {
            progress(static_cast<int>(100 * c / k));
        }
    }
    std::vector<size_t> result(k, 0);
    size_t last = n - 1;
    for (size_t c = k - 1; c >= 1; --c) {
        result[c] = starts[c][last];
        last = result[c] - 1;
    }
    return result;
}

} // namespace

std::vector<size_t> JenksBreaks::classStarts(const std::vector<double>& data, unsigned classes,
                                             const std::function<void(int)>& progress)
{
    const size_t k = std::min<size_t>(classes, data.size());
    if (k == 0) {
        return {};
    }
    long double sq = 0, mean = 0;
    bool integers = true;
    for (double v : data) {
        integers = integers && v == std::floor(v);
        sq += static_cast<long double>(v) * v;
        mean += v;
    }
    mean /= data.size();
    const double shift = integers && sq < 9007199254740992.0L ? 0.0 : static_cast<double>(mean);
    std::vector<size_t> result = data.size() <= std::numeric_limits<uint32_t>::max()
                                     ? search<uint32_t>(data, k, shift, progress)
                                     : search<size_t>(data, k, shift, progress);
    if (progress) {
        progress(100);
    }
    return result;
}

} // namespace kvo
