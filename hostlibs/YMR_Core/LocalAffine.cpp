#include "YMR_Core/LocalAffine.h"

#include <cmath>

namespace kvo {

bool LocalAffine(const PointMap& map, const double at[3], double step, ymr::Mat4d& out)
{
    if (!(step > 0) || !std::isfinite(step)) {
        return false;
    }
    // A power of two: at +- step is then exact for any at of a coarser grid, so an identity or
    // a plain shift comes out exact.
    step = std::ldexp(1.0, static_cast<int>(std::lround(std::log2(step))));
    double centre[3] = {at[0], at[1], at[2]};
    if (!map(centre[0], centre[1], centre[2])) {
        return false;
    }
    ymr::Mat4d m = ymr::Mat4d::identity();
    for (int axis = 0; axis < 3; ++axis) {
        // Central differences: the error of a curved map shrinks with the square of the step.
        double plus[3] = {at[0], at[1], at[2]};
        double minus[3] = {at[0], at[1], at[2]};
        plus[axis] += step;
        minus[axis] -= step;
        if (!map(plus[0], plus[1], plus[2]) || !map(minus[0], minus[1], minus[2])) {
            return false;
        }
        for (int row = 0; row < 3; ++row) {
            m(row, axis) = (plus[row] - minus[row]) / (2 * step);
        }
    }
    for (int row = 0; row < 3; ++row) {
        double moved = 0;
        for (int k = 0; k < 3; ++k) {
            moved += m(row, k) * at[k];
        }
        m(row, 3) = centre[row] - moved;
    }
    out = m;
    return true;
}

} // namespace kvo
