#pragma once
// A metric east-north-up frame on the globe, for drawing models whose own coordinates are not
// metres on every axis (longitude and latitude in degrees, heights in metres). It is a rigid
// motion of the geocentric frame, so a camera placed on the globe sees the same picture in it.

#include "YMR_Core/SRSCoordSys.h"

#include <array>
#include <memory>
#include <optional>

namespace kvo {

class ITransform;

class LocalFrame
{
public:
    using Vec3 = std::array<double, 3>;

    // The frame with its origin at `origin` (a point of the system): east along the system's first
    // axis there, up along its heights, north completing a right-handed frame. Empty when the system does not
    // transform to the globe there.
    static std::optional<LocalFrame> Around(const SRSCoordSysPtr& system, const Vec3& origin);

    // A point of the system into the frame; false (point unchanged) when it does not transform.
    bool FromModel(Vec3& p) const;
    Vec3 FromGeocentric(const Vec3& p) const;
    Vec3 ToGeocentric(const Vec3& p) const;
    // A direction (no origin shift).
    Vec3 DirectionFromGeocentric(const Vec3& v) const;

private:
    std::shared_ptr<ITransform> m_toGlobe;
    Vec3 m_origin{};              // geocentric
    std::array<Vec3, 3> m_axes{}; // east, north, up: unit vectors, geocentric
};

} // namespace kvo
