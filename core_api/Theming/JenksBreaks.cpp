#include "core_api/Theming/JenksBreaks.h"

#include "YMR_Core/Processors.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <thread>

namespace kvo {

namespace {

// The working arrays of one search in one mapping, on huge pages where the system grants them:
// at a million values a fault per 4 KB page on first touch, and the TLB misses of the scans,
// cost more than the search itself. Memory is handed out unset.
class Arena
{
public:
    // bytes in all, in at most slices slices.
    Arena(size_t bytes, size_t slices)
    {
        constexpr size_t kHuge = size_t(2) << 20;
        const bool large = bytes >= 2 * kHuge;
        // Room to start on a huge page boundary.
        m_size = bytes + (large ? kHuge : 0) + 64 * slices;
        m_base = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_base == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_next = reinterpret_cast<uintptr_t>(m_base);
        if (large) {
            m_next = (m_next + kHuge - 1) & ~(kHuge - 1);
            // Advice only: without it the pages are ordinary ones.
            ::madvise(m_base, m_size, MADV_HUGEPAGE);
        }
    }
    ~Arena() { ::munmap(m_base, m_size); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // count elements, on a cache line of their own.
    template <typename T> T* take(size_t count)
    {
        T* slice = reinterpret_cast<T*>(m_next);
        m_next = (m_next + count * sizeof(T) + 63) & ~uintptr_t(63);
        return slice;
    }

private:
    void* m_base = nullptr;
    size_t m_size = 0;
    uintptr_t m_next = 0;
};

// Sums of value ranges, in double. Integer data whose sums stay exact in doubles is costed
// exactly as the classic programme costs it (sum of squares less squared sum over count), so that
// both see the same numbers and break ties the same way; other data is summed around its mean,
// so that large values keep their digits. The arrays are written before they are read: no fill.
class RangeCost
{
public:
    RangeCost(const std::vector<double>& data, double shift, Arena& arena)
        : m_sum(arena.take<double>(data.size() + 1)), m_sq(arena.take<double>(data.size() + 1))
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
    const double* sums() const { return m_sum; }
    const double* squares() const { return m_sq; }

private:
    double* m_sum;
    double* m_sq;
};

struct Choice
{
    double cost;
    size_t start;
};

// Four lanes of doubles; loads of it need only a double's alignment.
typedef double Doubles4 __attribute__((vector_size(32), aligned(8)));
typedef long long Longs4 __attribute__((vector_size(32)));

// The least of cost(s, mid) + previous[s - 1] over s = first ... last, and the first s that
// gives it (strict comparison: the smaller start wins a tie). Spelled out with the same operations
// in the same order as the classic programme (so the same roundings), the count kept as a double.
// This loop is the time: four starts per step, each lane keeping its own first minimum, which the
// lanes then settle by value and, on equal values, by start, as one scan would. The division
// dominates, and wide division is several times faster where the processor has it. Not under the
// thread checker: the clones' resolver runs while the loader relocates the library, before the
// checker's runtime is set up, and its instrumented entry crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
Choice
leastStart(const double* sum, const double* sq, const double* previous, size_t mid, size_t first, size_t last)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double rowSum = sum[mid + 1];
    const double rowSq = sq[mid + 1];
    const Doubles4 rowSum4 = {rowSum, rowSum, rowSum, rowSum};
    const Doubles4 rowSq4 = {rowSq, rowSq, rowSq, rowSq};
    const double count0 = static_cast<double>(mid - first + 1);
    Doubles4 count = {count0, count0 - 1, count0 - 2, count0 - 3};
    const Doubles4 four = {4, 4, 4, 4};
    Doubles4 best = {inf, inf, inf, inf};
    const auto at0 = static_cast<long long>(first);
    Longs4 bestAt = {at0, at0, at0, at0};
    Longs4 at = {at0, at0 + 1, at0 + 2, at0 + 3};
    const Longs4 step = {4, 4, 4, 4};
    size_t s = first;
    for (; s + 3 <= last; s += 4) {
        const Doubles4 d = rowSum4 - *reinterpret_cast<const Doubles4*>(sum + s);
        const Doubles4 c = ((rowSq4 - *reinterpret_cast<const Doubles4*>(sq + s)) - d * d / count) +
                           *reinterpret_cast<const Doubles4*>(previous + s - 1);
        const Longs4 better = c < best;
        best = better ? c : best;
        bestAt = better ? at : bestAt;
        at += step;
        count -= four;
    }
    Choice choice{inf, first};
    for (int lane = 0; lane < 4; ++lane) {
        const auto laneAt = static_cast<size_t>(bestAt[lane]);
        if (best[lane] < choice.cost || (best[lane] == choice.cost && laneAt < choice.start)) {
            choice = {best[lane], laneAt};
        }
    }
    double rest = static_cast<double>(mid - s + 1);
    for (; s <= last; ++s, rest -= 1.0) {
        const double d = rowSum - sum[s];
        const double c = ((rowSq - sq[s]) - d * d / rest) + previous[s - 1];
        if (c < choice.cost) {
            choice = {c, s};
        }
    }
    return choice;
}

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
            const size_t last = std::min(mid, optHi);
            const Choice choice = leastStart(cost.sums(), cost.squares(), previous, mid, optLo, last);
            const double best = choice.cost;
            const size_t bestStart = choice.start;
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
    Arena arena((n + 1) * 2 * sizeof(double) + n * 2 * sizeof(double) + k * n * sizeof(Index), k + 4);
    const RangeCost cost(data, shift, arena);
    // Halves differ in work (their start ranges differ): twice as many parts as processors keeps
    // every processor busy to the end.
    int depth = 0;
    while ((1u << depth) < 2 * kvo::UsableProcessors() && depth < 7) {
        ++depth;
    }
    // best[i]: least cost of the values 0 ... i in the classes so far.
    double* best = arena.take<double>(n);
    double* next = arena.take<double>(n);
    for (size_t i = 0; i < n; ++i) {
        best[i] = cost(0, i);
    }
    // starts[c][i]: first value of class c in the best division of 0 ... i into c + 1 classes;
    // written for the rows that class solves, the only ones read back.
    std::vector<Index*> starts(k, nullptr);
    for (size_t c = 1; c < k; ++c) {
        starts[c] = arena.take<Index>(n);
        Level<Index> level{cost, best, next, starts[c], depth};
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
