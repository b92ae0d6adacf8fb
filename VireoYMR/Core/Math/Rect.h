#pragma once
// A screen rectangle held as centre and half extents (pixels).

#include "VireoYMR/Core/Math/Point2D.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT Rect
{
    double centerX = 0.0;
    double centerY = 0.0;
    double halfWidth = 0.0;
    double halfHeight = 0.0;

    Rect() = default;
    Rect(double cx, double cy, double hw, double hh) : centerX(cx), centerY(cy), halfWidth(hw), halfHeight(hh)
    {
    }
    Rect(const Point2D& center, const Point2D& halfSize)
        : centerX(center.x), centerY(center.y), halfWidth(halfSize.x), halfHeight(halfSize.y)
    {
    }

    Point2D Center() const { return {centerX, centerY}; }
    Point2D Min() const { return {centerX - halfWidth, centerY - halfHeight}; }
    Point2D Max() const { return {centerX + halfWidth, centerY + halfHeight}; }

    // Lower edges inside, upper edges outside.
    bool Contains(const Point2D& p) const;
    // The four corners (min.x, min.y), (min.x, max.y), (max.x, max.y), (max.x, min.y), each
    // followed by z: a quad ready for the renderer's single-precision vertex input.
    void QuadVertices(float z, float out[12]) const;
    // Writes ((px - centerX) / halfWidth, (py - centerY) / halfHeight) in every case (a point on
    // the centre of a zero-wide axis maps to 0 there, never NaN); returns Contains(p).
    bool ToUnit(const Point2D& p, Point2D& unit) const;
};

} // namespace Vireo
