/*
 * Converts both ways between plan boxes and cell regions with a raster's cell-to-world matrix. The
 * way to cells inverts the matrix, maps the box's corners, rounds outward to whole cells, aligns
 * the result and may cut it to the raster. Regions are half-open: max is one past the last cell.
 */
#include "YMR_Raster/RasterUtils.h"

#include "YMR_Core/SRSTransform.h"
#include "YMR_Raster/ImageUtil.h"

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {

ymr::Vec<2, double> apply(const ymr::Mat3d& m, double x, double y)
{
    return ymr::Vec<2, double>{{m(0, 0) * x + m(0, 1) * y + m(0, 2), m(1, 0) * x + m(1, 1) * y + m(1, 2)}};
}

// Division in C++ rounds toward zero, so negative remainders need one step more: -5 with multiple
// 4 gives -1 - 1 = -2, hence -8.
int64_t floorToMultiple(int64_t value, int64_t multiple)
{
    if (multiple < 2) {
        return value;
    }
    const int64_t q = value / multiple - ((value % multiple) < 0 ? 1 : 0);
    return q * multiple;
}

} // namespace

CellBox RasterUtils::CalculateCellRegion(const ymr::BBox2d& box, const IRasterData& raster,
                                         int64_t originMultiple, int64_t sizeMultiple, bool allowOutside,
                                         const SRSTransform* transform)
{
    const CellBox none = makeCellBox(0, 0, 0, 0);
    ymr::BBox2d plan = box;
    if (plan.isEmpty() || (transform && !transform->Transform(plan))) {
        return none;
    }
    const ymr::Mat3d m = raster.getCellToWorld();
    const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    if (det == 0 || !std::isfinite(det)) {
        return none;
    }
    // The inverse of the plane part, then of the translation.
    ymr::Mat3d inv = ymr::Mat3d::identity();
    inv(0, 0) = m(1, 1) / det, inv(0, 1) = -m(0, 1) / det;
    inv(1, 0) = -m(1, 0) / det, inv(1, 1) = m(0, 0) / det;
    inv(0, 2) = -(inv(0, 0) * m(0, 2) + inv(0, 1) * m(1, 2));
    inv(1, 2) = -(inv(1, 0) * m(0, 2) + inv(1, 1) * m(1, 2));
    ymr::BBox2d cells;
    // All four corners are needed, since a rotation or a negative row step changes which corner
    // yields the smallest cell.
    for (double x : {plan.min[0], plan.max[0]}) {
        for (double y : {plan.min[1], plan.max[1]}) {
            cells.add(apply(inv, x, y));
        }
    }
    const ymr::Vec<2, int64_t> size = raster.getSize();
    CellBox region;
    for (int i = 0; i < 2; ++i) {
        // Cells far beyond the raster stay beyond it without overflowing.
        const double limit = 4.0 * (size[i] + 1) + 1e6;
        // Clamping comes before the cast, because converting a double outside the range of int64_t
        // is undefined.
        const double lo = std::clamp(std::floor(cells.min[i]), -limit, limit);
        const double hi = std::clamp(std::ceil(cells.max[i]), -limit, limit);
        const int64_t first = floorToMultiple(static_cast<int64_t>(lo), originMultiple);
        // The size is measured from the moved origin so that the far end stays covered: cells 5 to
        // 11 with multiples 4 and 8 start at 4, and the extent 7 grows to 8, giving 4 to 12.
        const int64_t extent = ImageUtil::NextMultiple(static_cast<int64_t>(hi) - first, sizeMultiple);
        region.min[i] = first;
        region.max[i] = first + extent;
        // The cut comes last, so a region at the raster's edge may lose its multiples.
        if (!allowOutside) {
            region.min[i] = std::max<int64_t>(region.min[i], 0);
            region.max[i] = std::min<int64_t>(region.max[i], size[i]);
        }
    }
    return isEmptyCellBox(region) ? none : region;
}

ymr::BBox2d RasterUtils::BBox(const ymr::Mat3d& cellToWorld, const CellBox& cells)
{
    ymr::BBox2d box;
    for (int64_t x : {cells.min[0], cells.max[0]}) {
        for (int64_t y : {cells.min[1], cells.max[1]}) {
            box.add(apply(cellToWorld, static_cast<double>(x), static_cast<double>(y)));
        }
    }
    return box;
}

} // namespace kvo
