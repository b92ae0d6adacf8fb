/*
 * Length, in-place normalising and the finiteness test of the vector type.
 */
#include "VireoYMR/Core/Math/Vector3.h"

#include <cmath>

namespace Vireo {

double Vector3::Length() const
{
    return std::sqrt(LengthSquared());
}

Vector3& Vector3::Normalize()
{
    const double length = Length();
    // A NaN length fails this comparison too, so such a vector becomes zero.
    if (length > kEpsilon) {
        x /= length;
        y /= length;
        z /= length;
    } else {
        x = y = z = 0.0;
    }
    return *this;
}

bool Vector3::IsFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

} // namespace Vireo
