#pragma once
// The host's 3D view without a window, for the camera library: its camera, navigation settings
// and world axes (z up, x front), the navigations it runs, and the camera motions that storyboard
// shots start on it. A gesture is driven frame by frame with a fixed frame time, and a motion
// follows the camera library's clock, so scripted camera moves give the same poses on every run.
//
// The view's own motions: a move to a pose eases in and out; recorded keys and path sections
// follow their poses; turns swing the view about the world's up and the camera's side; an advance
// moves along the view; motions 2 and 3 move towards or away from the pivot by the shot's rate,
// 4 and 5 up or down by the extent's share, 0 and 1 sideways by the shot's parameter.

#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "host/Camera/CameraMotion.h"

#include <map>
#include <memory>
#include <vector>

namespace Vireo {
class OperationObserver;
}

namespace ymr::host {

class OffscreenView : public Vireo::CameraController
{
public:
    OffscreenView(int width, int height);

    void CopyCamera(Vireo::CameraPose& out) override;
    Vireo::Vector3& GetWorldUp(Vireo::Vector3& out) override;
    Vireo::Vector3& GetWorldFront(Vireo::Vector3& out) override;
    // y counts from the bottom of the viewport here; operations get it from the top.
    void BeginNavigation(int kind, int x, int y) override;
    void EndNavigation(int kind) override;
    Vireo::Operation* FindNavigation(int kind) override;
    Vireo::ApplicationParameters* GetApplicationParameters() override;
    Vireo::CameraPose* GetCamera() override;
    bool ArePosesSame(const Vireo::CameraPose& a, const Vireo::CameraPose& b) override;
    bool IsPoseExcluded(const Vireo::CameraPose& pose) override;
    void BeginHeightChange(Vireo::CameraPose* camera) override;

    void SetCameraPose(const Vireo::CameraPose& pose) override { m_camera = pose; }
    void Redraw() override { ++m_redraws; }
    // Each start answers false, starting nothing, for a record it cannot follow (no path or an
    // index outside it, no keys, times that do not match the poses).
    bool StartPathSection(const Vireo::PathSectionParams* params) override;
    bool StartAdvance(const Vireo::AdvanceParams* params) override;
    bool StartKeyframes(const Vireo::KeyframeParams* params) override;
    bool StartMoveToPose(const Vireo::MoveToPoseParams* params) override;
    bool StartTurn6(const Vireo::TurnParams* params) override;
    bool StartMotion45(const Vireo::Motion45Params* params) override;
    bool StartTurn7(const Vireo::TurnParams* params) override;
    bool StartMotion23(const Vireo::Motion23Params* params) override;
    bool StartMotion01(const Vireo::Motion01Params* params) override;
    void StopAnimation() override { m_motion.reset(); }
    void SeekAnimation(double seconds) override;
    bool IsAnimating() override { return m_motion && !m_motion->IsFinished(); }
    Vireo::CameraAnimation* GetCurrentAnimation() override { return m_motion.get(); }
    // Puts the camera where the running motion is now (the view's frame step).
    void AdvanceMotion();

    void SetCamera(const Vireo::CameraPose& pose) { m_camera = pose; }
    int Redraws() const { return m_redraws; }
    int Width() const { return m_params.viewportWidth; }
    int Height() const { return m_params.viewportHeight; }

    // Runs a gesture of the operation kind: pressed at `from`, the pointer moved in a straight
    // line to `to` over `frames` frames of seconds / frames each (pixels from the top-left). Each
    // frame's camera goes to the observer (may be null) and into the result. An unknown kind or
    // no frames move nothing and give no poses.
    std::vector<Vireo::CameraPose> Drive(int kind, Vireo::PixelPoint from, Vireo::PixelPoint to, int frames,
                                         double seconds, Vireo::OperationObserver* observer);

private:
    Vireo::CameraPose m_camera;
    Vireo::ApplicationParameters m_params;
    std::map<int, std::unique_ptr<Vireo::Operation>> m_navigations;
    std::unique_ptr<CameraMotion> m_motion;
    int m_redraws = 0;

    bool Start(double duration, CameraMotion::Path path);
};

} // namespace ymr::host
