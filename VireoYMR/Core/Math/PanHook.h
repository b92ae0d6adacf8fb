#pragma once
// A process-wide hook through which the host may adjust every pan step (for example to keep the
// camera inside an area).

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT PanHook
{
public:
    virtual ~PanHook() = default;
    // May change the two pan amounts (viewport fractions) of one pan step of the given camera in a
    // viewport of width × height pixels.
    virtual void AdjustPan(const CameraPose* pose, int width, int height, double* panX, double* panY) = 0;
};

// Installs the hook (not owned; null removes it). The previous hook is forgotten.
VIREO_YMR_EXPORT void SetPanHook(PanHook* hook);
// Hands one pan step to the installed hook; does nothing without one.
VIREO_YMR_EXPORT void CallPanHook(const CameraPose* pose, int width, int height, double* panX, double* panY);

} // namespace Vireo
