/*
 * Hit test, quad corners and unit coordinates of a rectangle, derived from its centre and half
 * extents.
 */
#include "VireoYMR/Core/Math/Rect.h"

namespace Vireo {

bool Rect::Contains(const Point2D& p) const
{
    const Point2D lo = Min();
    const Point2D hi = Max();
    return lo.x <= p.x && p.x < hi.x && lo.y <= p.y && p.y < hi.y;
}

void Rect::QuadVertices(float z, float out[12]) const
{
    const Point2D lo = Min();
    const Point2D hi = Max();
    const double corners[4][2] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
    for (int i = 0; i < 4; ++i) {
        out[3 * i] = float(corners[i][0]);
        out[3 * i + 1] = float(corners[i][1]);
        out[3 * i + 2] = z;
    }
}

namespace {
// x / 0 stays ±infinity (callers clamp it); only 0 / 0 would be NaN.
double unitCoordinate(double d, double half)
{
    return (d == 0.0 && half == 0.0) ? 0.0 : d / half;
}
} // namespace

// For centre (50, 50) and half extents 50, the point (100, 50) gives unit (1, 0) but returns
// false, being on the upper edge. p and unit must be separate objects: Contains reads p after unit
// is written.
bool Rect::ToUnit(const Point2D& p, Point2D& unit) const
{
    unit.x = unitCoordinate(p.x - centerX, halfWidth);
    unit.y = unitCoordinate(p.y - centerY, halfHeight);
    return Contains(p);
}

} // namespace Vireo
