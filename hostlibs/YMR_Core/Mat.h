#pragma once
// A fixed-size matrix of R rows and C columns, stored row by row. Matrices act on column
// vectors: A * B applies B first.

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

template <int R, int K, int C, typename T>
Mat<R, C, T> operator*(const Mat<R, K, T>& a, const Mat<K, C, T>& b)
{
    Mat<R, C, T> r;
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            T sum = T(0);
            for (int k = 0; k < K; ++k) {
                sum += a(i, k) * b(k, j);
            }
            r(i, j) = sum;
        }
    }
    return r;
}

using Mat3d = Mat<3, 3, double>;
using Mat4d = Mat<4, 4, double>;

// The plane transformations of homogeneous 3 x 3 matrices: T(x, y) and S(s).
inline Mat3d translation2d(double x, double y)
{
    Mat3d t = Mat3d::identity();
    t(0, 2) = x;
    t(1, 2) = y;
    return t;
}

inline Mat3d scaling2d(double s)
{
    Mat3d t = Mat3d::identity();
    t(0, 0) = s;
    t(1, 1) = s;
    return t;
}

} // namespace ymr
