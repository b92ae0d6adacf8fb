#include "core_api/Theming/JenksBreaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvo {

namespace {

// Sums of value ranges. Integer data whose sums stay exact in doubles is costed exactly as the
// classic programme costs it (sum of squares less squared sum over count, in double), so that
// both see the same numbers and break ties the same way; other data is summed in long double
// around its mean, so that large values keep their digits.
template <typename T> class RangeCost
{
public:
    RangeCost(const std::vector<double>& data, double shift) : m_sum(data.size() + 1), m_sq(data.size() + 1)
    {
        for (size_t i = 0; i < data.size(); ++i) {
            const long double v = static_cast<long double>(data[i]) - shift;
            m_sum[i + 1] = m_sum[i] + v;
            m_sq[i + 1] = m_sq[i] + v * v;
        }
    }
    // Sum of squared deviations of the values first ... last (zero-based, inclusive).
    T operator()(size_t first, size_t last) const
    {
        const T s = static_cast<T>(m_sum[last + 1] - m_sum[first]);
        const T q = static_cast<T>(m_sq[last + 1] - m_sq[first]);
        return q - s * s / static_cast<T>(last - first + 1);
    }

private:
    std::vector<long double> m_sum;
    std::vector<long double> m_sq;
};

template <typename T> struct Level
{
    const RangeCost<T>& cost;
    const std::vector<T>& previous; // best cost of the values before, in one class less
    std::vector<T>& current;
    std::vector<size_t>& start; // first value of the last class, per row

    // Rows lo ... hi (index of the last value), their last class starting in optLo ... optHi.
    void solve(size_t lo, size_t hi, size_t optLo, size_t optHi)
    {
        while (lo <= hi) {
            const size_t mid = lo + (hi - lo) / 2;
            T best = std::numeric_limits<T>::infinity();
            size_t bestStart = optLo;
            const size_t last = std::min(mid, optHi);
            for (size_t s = optLo; s <= last; ++s) {
                const T c = cost(s, mid) + previous[s - 1];
                if (c < best) { // strict: the smaller start wins a tie
                    best = c;
                    bestStart = s;
                }
            }
            current[mid] = best;
            start[mid] = bestStart;
            if (mid > lo) {
                solve(lo, mid - 1, optLo, bestStart);
            }
            lo = mid + 1;
            optLo = bestStart;
        }
    }
};

template <typename T>
std::vector<size_t> search(const std::vector<double>& data, size_t k, double shift,
                           const std::function<void(int)>& progress)
{
    const size_t n = data.size();
    const RangeCost<T> cost(data, shift);
    // best[i]: least cost of the values 0 ... i in the classes so far.
    std::vector<T> best(n), next(n, std::numeric_limits<T>::infinity());
    for (size_t i = 0; i < n; ++i) {
        best[i] = cost(0, i);
    }
    // starts[c][i]: first value of class c in the best division of 0 ... i into c + 1 classes.
    std::vector<std::vector<size_t>> starts(k);
    for (size_t c = 1; c < k; ++c) {
        starts[c].assign(n, 0);
        Level<T> level{cost, best, next, starts[c]};
        // Class c needs c values before it; the last class only needs the full row.
        const size_t lo = c == k - 1 ? n - 1 : c;
        level.solve(lo, n - 1, c, n - 1);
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
    std::vector<size_t> result = integers && sq < 9007199254740992.0L
                                     ? search<double>(data, k, 0.0, progress)
                                     : search<long double>(data, k, static_cast<double>(mean), progress);
    if (progress) {
        progress(100);
    }
    return result;
}

} // namespace kvo
