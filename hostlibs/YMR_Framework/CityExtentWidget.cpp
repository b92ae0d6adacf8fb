#include "YMR_Framework/CityExtentWidget.h"

namespace kvo {

bool CityExtentWidget::isExtent(const GeometryBufferPtr& region)
{
    if (!region || region->type() != GeometryBuffer::Type::Polygon || region->parts().size() != 1) {
        return false;
    }
    std::vector<GeometryBuffer::Point> ring = region->parts().front();
    if (ring.size() == 5 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
        ring.pop_back();
    }
    if (ring.size() != 4) {
        return false;
    }
    const ymr::BBox2d box = region->GetBBox2d();
    if (!(box.max[0] > box.min[0] && box.max[1] > box.min[1])) {
        return false;
    }
    // Each point a corner, and consecutive points share an x or a y: no diagonal edges.
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        const bool corner =
            (p.x == box.min[0] || p.x == box.max[0]) && (p.y == box.min[1] || p.y == box.max[1]);
        if (!corner || (p.x != q.x && p.y != q.y)) {
            return false;
        }
    }
    return true;
}

} // namespace kvo
