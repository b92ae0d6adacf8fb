#pragma once
// Moves the eye towards or away from the pose's pivot by zoomBase to the power of the pointer's
// travel since the press (left and down zoom out), between a nearest and a farthest limit; past
// the nearest limit it may push the camera on through the pivot. Absolute for the gesture: the
// press position gives back the start eye. The parallel extents follow the eye's distance.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT ZoomOperation : public Operation
{
public:
    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;
    // -1 at the farthest limit, 0 at the press point, 1 at the nearest limit, above 1 while
    // pushing through.
    virtual double ZoomProgress() const { return m_zoomProgress; }

private:
    void MoveEye(CameraPose& camera, double factor, bool withTargetOffset) const;

    CameraPose m_startPose;
    double m_zoomProgress = 0.0;
    double m_targetOffset = 0.0; // eye-target distance beyond the pivot's depth at Begin
};

} // namespace Vireo
