#pragma once
// What the host's 3D view offers the camera library: its camera, its world axes, its navigation
// settings and its running navigations. The library calls it through pointers it does not own.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class ApplicationParameters;
class Operation;

class VIREO_YMR_EXPORT NavigationHost
{
public:
    virtual ~NavigationHost() = default;

    // Fills out with the view's current camera.
    virtual void CopyCamera(CameraPose& out) = 0;
    // The world's up direction (not necessarily unit length); returns out.
    virtual Vector3& GetWorldUp(Vector3& out) = 0;
    // A horizontal reference direction of the world; returns out.
    virtual Vector3& GetWorldFront(Vector3& out) = 0;
    // Starts the view's navigation of an operation kind (Operation::Kind) at a pointer position
    // whose y counts from the bottom of the viewport.
    virtual void BeginNavigation(int kind, int x, int y) = 0;
    virtual void EndNavigation(int kind) = 0;
    // The view's running navigation of that kind, or null; owned by the host.
    virtual Operation* FindNavigation(int kind) = 0;
    // The navigation settings; never null while an operation runs.
    virtual ApplicationParameters* GetApplicationParameters() = 0;
    // The camera the view shows; never null.
    virtual CameraPose* GetCamera() = 0;
    // The two poses show the same view.
    virtual bool ArePosesSame(const CameraPose& a, const CameraPose& b) = 0;
    // The view history must not keep this pose as a view.
    virtual bool IsPoseExcluded(const CameraPose& pose) = 0;
    // Called once when a height navigation begins, with the view's camera.
    virtual void BeginHeightChange(CameraPose* camera) = 0;
};

} // namespace Vireo
