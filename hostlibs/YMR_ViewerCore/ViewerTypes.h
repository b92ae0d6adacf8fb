#pragma once
// The vector types of the viewer records: single precision, as the viewers read them.

#include "YMR_Core/BBox.h"

namespace ymrv {

using Vec2f = ymr::Vec<2, float>;
using Vec3f = ymr::Vec<3, float>;

inline Vec2f vec2f(float x, float y)
{
    return Vec2f{{{x, y}}};
}

inline Vec3f vec3f(float x, float y, float z)
{
    return Vec3f{{{x, y, z}}};
}

} // namespace ymrv
