#pragma once
// A ray: origin and direction (not necessarily unit length).

#include "VireoYMR/Core/Math/Vector3.h"

namespace Vireo {

struct Ray
{
    Vector3 origin;
    Vector3 direction;
};

} // namespace Vireo
