/*
 * Checks a pose for NaN and infinity, the plain doubles through one array and the vectors through
 * their own test; the integer fields need none.
 */
#include "VireoYMR/Core/Math/CameraPose.h"

#include <cmath>

namespace Vireo {

bool CameraPose::IsFinite() const
{
    const double values[] = {fovLeft,    fovRight,  fovTop,    fovBottom, viewWidth,
                             viewHeight, params[0], params[1], params[2], params[3]};
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return eye.IsFinite() && target.IsFinite() && up.IsFinite() && pivot.IsFinite();
}

} // namespace Vireo
