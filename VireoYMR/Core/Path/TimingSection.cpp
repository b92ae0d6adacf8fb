/*
 * Integrates a linear speed change to get the distance covered partway through a section.
 */
#include "VireoYMR/Core/Path/TimingSection.h"

#include <cmath>

namespace Vireo {

double TimingSection::DistanceAt(double dt) const
{
    const double span = endTime - startTime;
    // Also keeps a zero span out of the division below.
    if (std::fabs(span) < 0.0001) {
        return endDistance - startDistance;
    }
    return (endSpeed - startSpeed) * dt * dt / (2.0 * span) + startSpeed * dt;
}

} // namespace Vireo
