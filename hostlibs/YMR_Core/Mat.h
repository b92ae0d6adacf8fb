#pragma once
// A fixed-size matrix of R rows and C columns, stored row by row.

#include <array>

namespace ymr {

template <int R, int C, typename T> struct Mat
{
    std::array<T, R * C> m{};

    T& operator()(int row, int col) { return m[row * C + col]; }
    const T& operator()(int row, int col) const { return m[row * C + col]; }
    bool operator==(const Mat& o) const { return m == o.m; }

    static Mat identity()
    {
        Mat r;
        for (int i = 0; i < R && i < C; ++i) {
            r(i, i) = T(1);
        }
        return r;
    }
};

using Mat4d = Mat<4, 4, double>;

} // namespace ymr
