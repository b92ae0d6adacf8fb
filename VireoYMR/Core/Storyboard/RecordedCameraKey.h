#pragma once
// One key of a recorded walk: a pose and its time from the start of the recording.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT RecordedCameraKey
{
    CameraPose pose;
    double time = 0.0; // seconds
};

} // namespace Vireo
