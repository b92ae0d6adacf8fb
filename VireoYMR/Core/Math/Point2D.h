/*
 * Component-wise arithmetic on double pairs, with operators that return new values or update in
 * place; a default point is (0, 0).
 */
#pragma once
// A 2D point or offset in viewport pixels.

#include "VireoYMR/VireoYMRExport.h"

#include <cmath>

namespace Vireo {

struct VIREO_YMR_EXPORT Point2D
{
    double x = 0.0;
    double y = 0.0;

    Point2D() = default;
    // Sets both components to v; explicit, so that a lone number does not silently become a point.
    explicit Point2D(double v) : x(v), y(v) {}
    Point2D(double x_, double y_) : x(x_), y(y_) {}

    Point2D operator+(const Point2D& b) const { return {x + b.x, y + b.y}; }
    Point2D operator-(const Point2D& b) const { return {x - b.x, y - b.y}; }
    Point2D& operator+=(const Point2D& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    Point2D& operator-=(const Point2D& b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    double Length() const { return std::sqrt(x * x + y * y); }
};

} // namespace Vireo
