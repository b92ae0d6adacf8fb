#pragma once
// A box with its own axes, and its eight corners.

#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT OrientedBox
{
    Vector3 center;
    Vector3 halfExtents{1.0, 1.0, 1.0};
    Vector3 axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    Vector3 corners[8];

    // The unit box at the origin.
    OrientedBox();
    // Axis-aligned.
    OrientedBox(const Vector3& center, const Vector3& halfExtents);

    // Normalises the axes, then stores centre ± the half extents along them, the third axis
    // changing fastest (- before +).
    void ComputeCorners();
};

} // namespace Vireo
