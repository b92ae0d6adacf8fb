#pragma once
// The host's camera of the 3D view as the storyboard plays it: it moves to a pose, starts the
// camera motion of one shot (each start takes its parameter record, valid only during the call,
// and answers whether the motion started), and reports and controls the running motion. The
// host implements it; the library holds it by pointer and never owns it.
//
// It is the view's navigation host too, so that a walk recording can run on the same camera.

#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Playback/MotionParams.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class ApplicationParameters;
class CameraAnimation;

class VIREO_YMR_EXPORT CameraController : public NavigationHost
{
public:
    // Puts the camera at the pose at once.
    virtual void SetCameraPose(const CameraPose& pose) = 0;
    // Asks the view to draw a new frame.
    virtual void Redraw() = 0;

    virtual bool StartPathSection(const PathSectionParams* params) = 0;
    virtual bool StartAdvance(const AdvanceParams* params) = 0;
    virtual bool StartKeyframes(const KeyframeParams* params) = 0;
    virtual bool StartMoveToPose(const MoveToPoseParams* params) = 0;
    virtual bool StartTurn6(const TurnParams* params) = 0;
    virtual bool StartMotion45(const Motion45Params* params) = 0;
    virtual bool StartTurn7(const TurnParams* params) = 0;
    virtual bool StartMotion23(const Motion23Params* params) = 0;
    virtual bool StartMotion01(const Motion01Params* params) = 0;

    // Ends the running motion where the camera is.
    virtual void StopAnimation() = 0;
    // Advances (or rewinds) the running motion to that many seconds after its start.
    virtual void SeekAnimation(double seconds) = 0;
    // A motion runs and has not reached its end.
    virtual bool IsAnimating() = 0;
    // The motion that the last start began, or null (owned by the controller).
    virtual CameraAnimation* GetCurrentAnimation() = 0;

    // The view's camera (copied into out; never fails).
    void CapturePose(CameraPose& out) { CopyCamera(out); }
    // The view's camera; never null.
    const CameraPose* GetCurrentPose() { return GetCamera(); }
    // The view's navigation settings, with the switches a walk recording reads.
    ApplicationParameters* GetNavigationSettings() { return GetApplicationParameters(); }
};

} // namespace Vireo
