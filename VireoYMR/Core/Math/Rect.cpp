#include "VireoYMR/Core/Math/Rect.h"

namespace Vireo {

bool Rect::Contains(const Point2D& p) const
{
    const Point2D lo = Min();
    const Point2D hi = Max();
    return lo.x <= p.x && p.x < hi.x && lo.y <= p.y && p.y < hi.y;
}

namespace {
// x / 0 stays ±infinity (callers clamp it); only 0 / 0 would be NaN.
double unitCoordinate(double d, double half)
{
    return (d == 0.0 && half == 0.0) ? 0.0 : d / half;
}
} // namespace

bool Rect::ToUnit(const Point2D& p, Point2D& unit) const
{
    unit.x = unitCoordinate(p.x - centerX, halfWidth);
    unit.y = unitCoordinate(p.y - centerY, halfHeight);
    return Contains(p);
}

} // namespace Vireo
