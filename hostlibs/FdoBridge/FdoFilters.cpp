/*
 * Builds two ready-made filters by appending an identifier and one operator through ExprBuilder.
 */
#include "FdoBridge/FdoFilters.h"

#include "YMR_Core/GeometryBuffer.h"

#include <vector>

namespace kvo {

fdo::Expression CreateFdoIdInFilter(const std::wstring& idColumn, IEnumeration<int64_t>& ids)
{
    std::vector<int64_t> list;
    int64_t id = 0;
    while (ids.next(id)) {
        list.push_back(id);
    }
    fdo::Expression filter;
    // Without ids nothing is appended, and the empty filter selects every row, so callers must
    // tell that case apart.
    if (!list.empty()) {
        fdo::ExprBuilder(filter).Identifier(idColumn).InIds(std::move(list));
    }
    return filter;
}

fdo::Expression CreateFdoSpatialExtentFilter(const std::wstring& geometryColumn, const ymr::BBox2d& box,
                                             fdo::ExprBuilder::SpatialOps spatialOp)
{
    fdo::Expression filter;
    // An empty box has no rectangle, so a default-constructed geometry takes its place.
    const GeometryBufferPtr rectangle =
        box.isEmpty() ? std::make_shared<GeometryBuffer>() : GeometryBuffer::FromBBox(box);
    fdo::ExprBuilder(filter).Identifier(geometryColumn).SpatialOp(spatialOp, *rectangle);
    return filter;
}

} // namespace kvo
