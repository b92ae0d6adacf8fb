#pragma once
// Axis-aligned box in N dimensions. The empty box has its minimum at +infinity and its
// maximum at -infinity, so that adding a point to it gives the point.

#include <algorithm>
#include <array>
#include <limits>

namespace ymr {

template <int N, typename T> struct Vec
{
    std::array<T, N> v{};
    T& operator[](int i) { return v[i]; }
    const T& operator[](int i) const { return v[i]; }
    bool operator==(const Vec& o) const { return v == o.v; }
};

template <int N, typename T> struct BBox
{
    Vec<N, T> min;
    Vec<N, T> max;

    BBox()
    {
        for (int i = 0; i < N; ++i) {
            min[i] = std::numeric_limits<T>::infinity();
            max[i] = -std::numeric_limits<T>::infinity();
        }
    }

    // True when the minimum exceeds the maximum on some axis.
    bool isEmpty() const
    {
        for (int i = 0; i < N; ++i) {
            if (min[i] > max[i]) {
                return true;
            }
        }
        return false;
    }

    void add(const Vec<N, T>& p)
    {
        for (int i = 0; i < N; ++i) {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }

    void add(const BBox& b)
    {
        if (!b.isEmpty()) {
            add(b.min);
            add(b.max);
        }
    }

    bool operator==(const BBox& o) const { return min == o.min && max == o.max; }
};

using BBox2d = BBox<2, double>;
using BBox3d = BBox<3, double>;

// The box spanned by two corners, in any order.
inline BBox2d makeBox2d(double x0, double y0, double x1, double y1)
{
    BBox2d b;
    b.add(Vec<2, double>{{x0, y0}});
    b.add(Vec<2, double>{{x1, y1}});
    return b;
}

} // namespace ymr
