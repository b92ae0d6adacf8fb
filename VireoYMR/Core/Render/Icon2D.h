#pragma once
// A 2D picture drawn over the 3D view: a screen rectangle (centre and half extents, pixels) with
// an animated opacity. The renderer resolves what the picture shows from the subclass.

#include "VireoYMR/Core/Animation/AnimatedValueSequence.h"
#include "VireoYMR/Core/Math/Point2D.h"
#include "VireoYMR/Core/Math/Rect.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

class VIREO_YMR_EXPORT Icon2D
{
public:
    // A zero rectangle at opacity 1.
    Icon2D();
    virtual ~Icon2D();

    const Rect& GetRect() const { return m_rect; }
    double GetWidth() const { return 2.0 * m_rect.halfWidth; }
    double GetHeight() const { return 2.0 * m_rect.halfHeight; }
    void SetRect(double centerX, double centerY, double halfWidth, double halfHeight);
    void SetRect(const Rect& rect) { m_rect = rect; }
    void SetCenter(double x, double y);
    // Stores half of each.
    void SetSize(double width, double height);
    void MoveBy(const Point2D& offset);

    // The current opacity, never below 0 (reading advances a running animation).
    double GetOpacity();
    // The opacity rests at v from now on.
    void SetOpacity(double v);
    AnimatedValueSequence& Opacity() { return m_opacity; }
    void SetOpacityAnimation(const AnimatedValueSequence& animation) { m_opacity = animation; }

    // ((x - centerX) / halfWidth, (y - centerY) / halfHeight): -1 to 1 across the icon.
    Point2D ToUnit(const Point2D& p) const;

    // A value the host keeps with the icon.
    uint64_t userValue = 0;

private:
    Rect m_rect;
    AnimatedValueSequence m_opacity;
};

} // namespace Vireo
