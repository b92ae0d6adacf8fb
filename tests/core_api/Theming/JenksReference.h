#pragma once
// The classic Jenks dynamic programme, row by row over every lower class limit (time n^2 x k):
// the reference the fast search must match, tie rule included (on equal costs the smaller
// lower class limit wins). Gives the zero-based first value of each class.

#include <cstddef>
#include <limits>
#include <vector>

namespace ymrtest {

inline std::vector<size_t> jenksReferenceStarts(const std::vector<double>& data, size_t k)
{
    const size_t n = data.size();
    std::vector<std::vector<size_t>> limit(n + 1, std::vector<size_t>(k + 1, 0));
    std::vector<std::vector<double>> var(n + 1, std::vector<double>(k + 1, 0.0));
    for (size_t j = 1; j <= k; ++j) {
        limit[1][j] = 1;
        for (size_t i = 2; i <= n; ++i) {
            var[i][j] = std::numeric_limits<double>::infinity();
        }
    }
    for (size_t l = 2; l <= n; ++l) {
        double sum = 0, sq = 0, w = 0;
        for (size_t m = 1; m <= l; ++m) {
            const size_t lcl = l - m + 1;
            const double v = data[lcl - 1];
            sq += v * v;
            sum += v;
            w = sq - sum * sum / double(m);
            if (lcl - 1 != 0) {
                for (size_t j = 2; j <= k; ++j) {
                    if (var[l][j] >= w + var[lcl - 1][j - 1]) {
                        limit[l][j] = lcl;
                        var[l][j] = w + var[lcl - 1][j - 1];
                    }
                }
            }
        }
        limit[l][1] = 1;
        var[l][1] = w;
    }
    std::vector<size_t> starts(k, 0);
    size_t row = n;
    for (size_t c = k; c >= 2; --c) {
        starts[c - 1] = limit[row][c] - 1;
        row = limit[row][c] - 1;
    }
    return starts;
}

} // namespace ymrtest
