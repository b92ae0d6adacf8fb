#pragma once
// Transforms between a coordinate system and the geocentric frame of the 3D view (WGS 84,
// earth-centred, metres). Heights of the system are taken as heights above the ellipsoid.
//
// A model in an arbitrary ("XY-*") system has no place on the globe: its view works in the
// model's own coordinates, so both directions are the identity for it.

#include "YMR_Core/SRSCoordSys.h"

#include <memory>

namespace kvo {

class ITransform
{
public:
    virtual ~ITransform() = default;
    // In place; false (point unchanged) when the point does not transform.
    virtual bool Transform(double& x, double& y, double& z) const = 0;
    bool Transform(double xyz[3]) const { return Transform(xyz[0], xyz[1], xyz[2]); }
};
using ITransformPtr = std::shared_ptr<ITransform>;

class GlobeTransforms
{
public:
    // Null for an empty system or one that PROJ cannot relate to WGS 84. Thread-safe.
    static ITransformPtr CreateTransformToGeocentric(const SRSCoordSysPtr& system);
    static ITransformPtr CreateTransformFromGeocentric(const SRSCoordSysPtr& system);
};

} // namespace kvo
