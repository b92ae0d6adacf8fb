/*
 * Keeps one camera and runs pointer gestures on it. A gesture is an operation stored in a map
 * under its kind: BeginNavigation creates and starts it, FindNavigation looks it up, and
 * EndNavigation destroys it. Drive strings these together for a scripted gesture, updating the
 * camera in place frame by frame and reporting to an observer between its begin and end calls.
 */
#include "host/Camera/OffscreenView.h"

#include "VireoYMR/Core/History/OperationObserver.h"
#include "VireoYMR/Core/Math/CameraMath.h"

namespace ymr::host {

namespace {
const Vireo::Vector3 kWorldUp(0.0, 0.0, 1.0);
const Vireo::Vector3 kWorldFront(1.0, 0.0, 0.0);
} // namespace

OffscreenView::OffscreenView(int width, int height)
{
    m_params.viewportWidth = width;
    m_params.viewportHeight = height;
    // Scenes are city blocks: fly and dolly cover about 20 units a second at full speed.
    m_params.navigationSpeed = 20.0;
    // The snapping frames follow this world's axes.
    m_params.frameUp = m_params.frameBUp = m_params.orbitUp = kWorldUp;
    m_params.frameFront = m_params.frameBFront = m_params.orbitFront = kWorldFront;
    m_camera.eye = Vireo::Vector3(0.0, -100.0, 30.0);
    m_camera.up = kWorldUp;
    // The angles (30 to 22.5) and the extents (100 to 75) both keep a 4:3 ratio, whatever viewport
    // size was passed in.
    m_camera.fovLeft = m_camera.fovRight = 30.0;
    m_camera.fovTop = m_camera.fovBottom = 22.5;
    m_camera.viewWidth = 100.0;
    m_camera.viewHeight = 75.0;
}

void OffscreenView::CopyCamera(Vireo::CameraPose& out)
{
    out = m_camera;
}

Vireo::Vector3& OffscreenView::GetWorldUp(Vireo::Vector3& out)
{
    return out = kWorldUp;
}

Vireo::Vector3& OffscreenView::GetWorldFront(Vireo::Vector3& out)
{
    return out = kWorldFront;
}

void OffscreenView::BeginNavigation(int kind, int x, int y)
{
    std::unique_ptr<Vireo::Operation> op(Vireo::Operation::Create(kind));
    if (!op) {
        return;
    }
    op->Begin(x, m_params.viewportHeight - y - 1, this);
    // Replaces, and so destroys, an operation of the same kind still in the map.
    m_navigations[kind] = std::move(op);
}

void OffscreenView::EndNavigation(int kind)
{
    m_navigations.erase(kind);
}

Vireo::Operation* OffscreenView::FindNavigation(int kind)
{
    const auto it = m_navigations.find(kind);
    return it == m_navigations.end() ? nullptr : it->second.get();
}

Vireo::ApplicationParameters* OffscreenView::GetApplicationParameters()
{
    return &m_params;
}

Vireo::CameraPose* OffscreenView::GetCamera()
{
    return &m_camera;
}

bool OffscreenView::ArePosesSame(const Vireo::CameraPose& a, const Vireo::CameraPose& b)
{
    return Vireo::PosesEqual(&a, &b);
}

bool OffscreenView::IsPoseExcluded(const Vireo::CameraPose&)
{
    return false;
}

void OffscreenView::BeginHeightChange(Vireo::CameraPose*) {}

std::vector<Vireo::CameraPose> OffscreenView::Drive(int kind, Vireo::PixelPoint from, Vireo::PixelPoint to,
                                                    int frames, double seconds,
                                                    Vireo::OperationObserver* observer)
{
    std::vector<Vireo::CameraPose> poses;
    if (frames < 1) {
        return poses;
    }
    // BeginNavigation flips y again, so the two flips cancel: at height 768, y 10 goes in as 757
    // and reaches the operation as 10.
    BeginNavigation(kind, from.x, m_params.viewportHeight - from.y - 1);
    Vireo::Operation* op = FindNavigation(kind);
    if (!op) {
        return poses;
    }
    const double dt = seconds / frames;
    // Told only once the operation is found, so an unknown kind does not give the observer a begin
    // without an end.
    if (observer) {
        observer->OnBegin();
    }
    for (int i = 1; i <= frames; ++i) {
        const double f = double(i) / frames;
        // Measured from the start point, so rounding does not add up: x from 0 to 10 in 4 frames
        // gives 2, 5, 7 and 10.
        op->SetPosition(from.x + int((to.x - from.x) * f), from.y + int((to.y - from.y) * f));
        op->Update(dt, m_camera);
        op->CommitPosition();
        if (observer) {
            observer->OnUpdate(0, dt, m_camera);
        }
        poses.push_back(m_camera);
    }
    if (observer) {
        observer->OnEnd();
    }
    EndNavigation(kind);
    return poses;
}

} // namespace ymr::host
