#pragma once
// A transformation of 3D points (one step of a geometry's way from source to model
// coordinates). Implementations are immutable after set-up and may be shared.

#include "YMR_Core/GeometryBuffer.h"

#include <memory>

namespace kvo {

class GeoTransform
{
public:
    virtual ~GeoTransform() = default;
    // Transforms the point in place; false when it does not transform (values then unchanged).
    virtual bool apply(double& x, double& y, double& z) const = 0;
    // True when apply leaves every point as it is; applyTo then leaves the geometry untouched.
    virtual bool isIdentity() const { return false; }
    // Transforms every point of the geometry (type, dimension and parts kept); false when some
    // point did not transform (those points keep their values).
    bool applyTo(GeometryBuffer& geometry) const;
};

using GeoTransformPtr = std::shared_ptr<GeoTransform>;

} // namespace kvo
