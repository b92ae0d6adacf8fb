#pragma once
// One key of a camera path: where the camera passes, how it looks there, and the timing the caller
// fixed. The path's build writes the computed speed and duration back into its own copy.

#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

struct VIREO_YMR_EXPORT PathKey
{
    enum OrientationMode
    {
        RotationInterpolation = 0,
        LookAtInterpolation = 1,
        RelativeToTravel = 2
    };
    enum TimingMode
    {
        CarrySpeed = 0, // the cruise speed carries on from the previous key; both are computed
        DurationGiven = 1,
        SpeedGiven = 2
    };

    Vector3 position;
    Vector3 viewVector; // target - eye at the key, not normalised
    Vector3 up;
    int32_t orientationMode = RotationInterpolation;
    double duration = 0.0;  // seconds from leaving the key to the next key, pause excluded
    double speed = 0.0;     // cruise speed towards the next key, units per second
    double pauseTime = 0.0; // seconds the camera holds at the key before it moves on
    int32_t timingMode = CarrySpeed;
};

} // namespace Vireo
