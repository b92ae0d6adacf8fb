/*
 * Fills a box's corner array from its centre, axes and half extents in both constructors; after a
 * later change to those, the corners stay as they were until ComputeCorners runs again.
 */
#include "VireoYMR/Core/Navigation/OrientedBox.h"

namespace Vireo {

OrientedBox::OrientedBox()
{
    ComputeCorners();
}

OrientedBox::OrientedBox(const Vector3& center_, const Vector3& halfExtents_)
    : center(center_), halfExtents(halfExtents_)
{
    ComputeCorners();
}

void OrientedBox::ComputeCorners()
{
    for (Vector3& axis : axes) {
        axis.Normalize();
    }
    // The index reads as the bits i, j, k: corner 5 is +, -, +.
    int c = 0;
    for (int i = -1; i <= 1; i += 2) {
        for (int j = -1; j <= 1; j += 2) {
            for (int k = -1; k <= 1; k += 2) {
                corners[c++] = center + axes[0] * (i * halfExtents.x) + axes[1] * (j * halfExtents.y) +
                               axes[2] * (k * halfExtents.z);
            }
        }
    }
}

} // namespace Vireo
