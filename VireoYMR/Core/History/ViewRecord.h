#pragma once
// One entry of the view history.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Math/Rect.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class Icon2D;

struct VIREO_YMR_EXPORT ViewRecord
{
    CameraPose pose;
    Icon2D* thumbnail = nullptr; // made and released through the renderer; owned by the history
    Rect rect;                   // where the thumbnail sits in the strip
    double weight = 0.0;         // share in the blended pose while browsing; 1 marks the selection
    bool excluded = false;       // the host does not keep this pose as a view
};

} // namespace Vireo
