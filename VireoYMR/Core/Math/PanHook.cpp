/*
 * Keeps one process-wide hook pointer and forwards pan steps to it; installing and calling take no
 * lock.
 */
#include "VireoYMR/Core/Math/PanHook.h"

namespace Vireo {

namespace {
PanHook* g_panHook = nullptr;
}

void SetPanHook(PanHook* hook)
{
    g_panHook = hook;
}

void CallPanHook(const CameraPose* pose, int width, int height, double* panX, double* panY)
{
    if (g_panHook) {
        g_panHook->AdjustPan(pose, width, height, panX, panY);
    }
}

} // namespace Vireo
