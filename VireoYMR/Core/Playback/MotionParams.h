#pragma once
// The parameter records that a shot hands to the camera controller to start its motion, one
// record per kind of motion. Durations are the shot's, in seconds; variants are the shot's
// motion variant, which only the host's controller interprets.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vireo {

class CameraPath;

// Types 0 and 1.
struct VIREO_YMR_EXPORT Motion01Params
{
    int32_t selector = 0; // 1 for type 0, 0 for type 1
    int32_t variant = 0;
    double duration = 0.0;
    double parameter = 0.0;
    uint8_t flag = 0;
};

// Types 2 and 3: a motion about the pivot.
struct VIREO_YMR_EXPORT Motion23Params
{
    int32_t selector = 0; // 0 for type 2, 1 for type 3
    int32_t variant = 0;
    double duration = 0.0;
    double rate = 0.0; // the shot's amount per unit of distance from eye to pivot
};

// Types 4 and 5.
struct VIREO_YMR_EXPORT Motion45Params
{
    int32_t selector = 0; // 1 for type 4, 0 for type 5
    int32_t variant = 0;
    double duration = 0.0;
    double extent = 0.0;
    double parameter = 0.0;
    double ratio = 1.0; // amount / extent
    uint8_t flag = 0;
};

// Types 6 and 7: a turn of the view.
struct VIREO_YMR_EXPORT TurnParams
{
    int32_t variant = 0;
    double duration = 0.0;
    double horizontalAngle = 0.0; // degrees
    double verticalAngle = 0.0;   // degrees
};

// Type 8: a move along the view.
struct VIREO_YMR_EXPORT AdvanceParams
{
    int32_t variant = 0;
    double duration = 0.0;
    double parameter = 0.0;
    double extent = 0.0;
    double distance = 0.0; // world units
};

// Type 9 (and a recorded shot without keys): a move to a pose.
struct VIREO_YMR_EXPORT MoveToPoseParams
{
    CameraPose pose;
    double weight = 1.0;
    double duration = 0.0;
};

// Type 10: a recorded walk, one pose per key at its share of the duration (the last at 1.0).
struct VIREO_YMR_EXPORT KeyframeParams
{
    std::vector<CameraPose> poses;
    std::vector<double> times;
    double duration = 0.0;
};

// Type 11: the stretch of the sequence's camera path that belongs to one shot.
struct VIREO_YMR_EXPORT PathSectionParams
{
    std::shared_ptr<CameraPath> path; // null when the sequence never built one
    int32_t index = 0;
};

} // namespace Vireo
