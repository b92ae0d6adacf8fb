#pragma once
// The affine map that matches a point map near one point: exact where the map is affine (a
// placement, a change of unit), its tangent map where it is not (a change of projection). A
// 3D model placed by one matrix keeps its shape through such a map to well below a millimetre
// over the size of a city block.

#include "YMR_Core/Mat.h"

#include <functional>

namespace kvo {

// Moves a point in place; false when it does not transform.
using PointMap = std::function<bool(double& x, double& y, double& z)>;

// The matrix M (acting on column vectors (x, y, z, 1)) with map(p) ≈ M p for p near at,
// sampled step away from at along each axis (step > 0, in the units of the map's input).
// False when a sample point does not transform; out is then unchanged.
bool LocalAffine(const PointMap& map, const double at[3], double step, ymr::Mat4d& out);

} // namespace kvo
