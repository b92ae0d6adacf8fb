#pragma once
// Drives the camera forward, back and sideways: the pointer's offset from the press point is a
// velocity, so holding the pointer still away from it keeps the camera moving.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT SlideOperation : public Operation
{
public:
    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;

private:
    CameraPose m_startPose;
};

} // namespace Vireo
