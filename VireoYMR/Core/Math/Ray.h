#pragma once
// A ray: origin and direction (not necessarily unit length).

#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT Ray
{
    Vector3 origin;
    Vector3 direction;
};

} // namespace Vireo
