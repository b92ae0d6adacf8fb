/*
 * Keeps an overlay icon's rectangle as centre and half extents, so moving and resizing stay
 * independent, and its opacity as an animated value sampled on each read.
 */
#include "VireoYMR/Core/Render/Icon2D.h"

namespace Vireo {

Icon2D::Icon2D() : m_opacity(1.0) {}

Icon2D::~Icon2D() = default;

void Icon2D::SetRect(double centerX, double centerY, double halfWidth, double halfHeight)
{
    m_rect = Rect(centerX, centerY, halfWidth, halfHeight);
}

void Icon2D::SetCenter(double x, double y)
{
    m_rect.centerX = x;
    m_rect.centerY = y;
}

void Icon2D::SetSize(double width, double height)
{
    m_rect.halfWidth = width * 0.5;
    m_rect.halfHeight = height * 0.5;
}

void Icon2D::MoveBy(const Point2D& offset)
{
    m_rect.centerX += offset.x;
    m_rect.centerY += offset.y;
}

double Icon2D::GetOpacity()
{
    // Read once into a local, because each read advances a running animation.
    const double v = m_opacity.Value();
    // A NaN fails the comparison and becomes 0 too.
    return v > 0.0 ? v : 0.0;
}

void Icon2D::SetOpacity(double v)
{
    m_opacity = v;
}

Point2D Icon2D::ToUnit(const Point2D& p) const
{
    Point2D unit;
    m_rect.ToUnit(p, unit);
    return unit;
}

} // namespace Vireo
