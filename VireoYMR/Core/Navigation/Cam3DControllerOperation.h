#pragma once
// The navigation of a six-axis 3D input device: look, pan and dolly children in device mode plus
// an orbit step and a move step of its own, chosen by deviceNavigationMode (0 and 3 orbit, pan and
// dolly; 1 look and horizontal move; 2 look and free move; other values no motion). It keeps its
// own running pose and uses the camera it is given only as output.

#include "VireoYMR/Core/Navigation/CombinedOperation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT Cam3DControllerOperation : public CombinedOperation
{
public:
    enum Child
    {
        LookChild = 0,
        PanChild = 1,
        DollyChild = 2
    };

    // Adds the look (continuous), pan and dolly children and switches device mode on.
    Cam3DControllerOperation();

    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;

    // Turns the camera about its pivot by this report's device rotation (radians as reported).
    virtual void DeviceOrbitStep(int mode, CameraPose& camera);
    // Moves the camera by this report's device translation, faster the farther the eye is from
    // the scaling reference; with horizontal the forward motion stays level.
    virtual void DeviceMoveStep(CameraPose& camera, bool horizontal);

    const CameraPose& RunningPose() const { return m_pose; }

private:
    CameraPose m_startPose;
    CameraPose m_pose;
};

} // namespace Vireo
