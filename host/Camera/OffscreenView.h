#pragma once
// The host's 3D view without a window, for the camera library: its camera, navigation settings
// and world axes (z up, x front), and the navigations it runs. A gesture is driven frame by frame
// with a fixed frame time, so a scripted camera move gives the same poses on every run.

#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Navigation/Operation.h"

#include <map>
#include <memory>
#include <vector>

namespace Vireo {
class OperationObserver;
}

namespace ymr::host {

class OffscreenView : public Vireo::NavigationHost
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

    void SetCamera(const Vireo::CameraPose& pose) { m_camera = pose; }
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
};

} // namespace ymr::host
