#include "YMR_Generator/GeoTransform.h"

namespace kvo {

bool GeoTransform::applyTo(GeometryBuffer& geometry) const
{
    if (isIdentity()) {
        return true;
    }
    // GeometryBuffer gives its parts read-only, so the geometry is rebuilt part by part.
    GeometryBuffer result;
    result.setType(geometry.type(), geometry.is3d());
    bool all = true;
    const auto& parts = geometry.parts();
    const auto& groups = geometry.partGroups();
    for (size_t i = 0; i < parts.size(); ++i) {
        std::vector<GeometryBuffer::Point> points = parts[i];
        for (GeometryBuffer::Point& p : points) {
            all = apply(p.x, p.y, p.z) && all;
        }
        result.addPart(std::move(points), i < groups.size() ? groups[i] : 0);
    }
    geometry = std::move(result);
    return all;
}

} // namespace kvo
