#pragma once
// The state of a camera path, shared by its copies. Everything but the keys is derived from the
// keys by the path's rebuild.

#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT CameraPath::Impl
{
    std::vector<PathSegment> segments;         // one per pair of neighbouring keys
    std::vector<TimingSection> timingSections; // the timeline
    std::vector<double> keyDistances;          // arc length from the first key to each key
    std::vector<double> keyTimes;              // arrival times; the last is the duration
    std::vector<PathKey> keys;
    std::vector<Quaternion> orientations; // one per key
    // The latest end time of the sections up to each one (ends that are NaN left out): never
    // decreasing, so a binary search over it finds the section of a time.
    std::vector<double> sectionReach;
};

} // namespace Vireo
