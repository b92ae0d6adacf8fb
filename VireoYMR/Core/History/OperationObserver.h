#pragma once
// Receives the camera changes of a running navigation.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

class VIREO_YMR_EXPORT OperationObserver
{
public:
    virtual ~OperationObserver() = default;
    virtual void OnBegin() = 0;
    // A navigation moved the camera to pose, dt seconds after its previous report; value is the
    // host's own.
    virtual void OnUpdate(intptr_t value, double dt, const CameraPose& pose) = 0;
    virtual void OnEnd() = 0;
};

} // namespace Vireo
