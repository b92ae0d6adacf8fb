#pragma once
// A stretch of a camera path's timeline over which the speed changes linearly.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT TimingSection
{
    double startTime = 0.0; // seconds
    double endTime = 0.0;
    double startDistance = 0.0; // path length from the first key
    double endDistance = 0.0;
    double startSpeed = 0.0; // units per second
    double endSpeed = 0.0;
    int keyIndex = 0; // the key whose outgoing segment or pause this section belongs to

    TimingSection() = default;
    TimingSection(double startTime_, double startDistance_, double startSpeed_, double endTime_,
                  double endDistance_, double endSpeed_, int keyIndex_)
        : startTime(startTime_), endTime(endTime_), startDistance(startDistance_), endDistance(endDistance_),
          startSpeed(startSpeed_), endSpeed(endSpeed_), keyIndex(keyIndex_)
    {
    }

    // Distance travelled dt seconds after the section's start; the whole section's distance for a
    // section shorter than 0.1 ms.
    double DistanceAt(double dt) const;
};

} // namespace Vireo
