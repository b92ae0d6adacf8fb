/*
 * Holds the input state and helpers that the gestures share. Pointer positions, key states and
 * device sums are stored as they are reported, and subclasses read them back in Update as
 * differences scaled by the viewport. Settings and axes are fetched from the host at each call, so
 * changes there take effect during a gesture. Create maps a kind number to its class.
 */
#include "VireoYMR/Core/Navigation/Operation.h"

#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Navigation/Cam3DControllerOperation.h"
#include "VireoYMR/Core/Navigation/DollyOperation.h"
#include "VireoYMR/Core/Navigation/FlyOperation.h"
#include "VireoYMR/Core/Navigation/HeightOperation.h"
#include "VireoYMR/Core/Navigation/LookOperation.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Navigation/OrbitOperation.h"
#include "VireoYMR/Core/Navigation/PanOperation.h"
#include "VireoYMR/Core/Navigation/RollOperation.h"
#include "VireoYMR/Core/Navigation/SlideOperation.h"
#include "VireoYMR/Core/Navigation/Zoom2DOperation.h"
#include "VireoYMR/Core/Navigation/ZoomOperation.h"

namespace Vireo {

Operation::~Operation() = default;

void Operation::Begin(int x, int y, NavigationHost* host)
{
    // All three points start equal, so the first step delta and press offset are zero until
    // SetPosition moves the pointer. Keys, device sums and mode flags are left as they were.
    m_current = m_press = m_last = PixelPoint{x, y};
    m_host = host;
}

void Operation::AddDeviceMotion(const Vector3& translation, const Vector3& rotation)
{
    // The old sums must be saved before adding: sum minus previous sum then yields the latest
    // report.
    m_prevDeviceTranslation = m_deviceTranslation;
    m_prevDeviceRotation = m_deviceRotation;
    m_deviceTranslation += translation;
    m_deviceRotation += rotation;
}

void Operation::SetDeviceMode(bool on)
{
    m_deviceMode = on;
}

Vector3 Operation::GetUpVector()
{
    if (!m_host) {
        return {0.0, 1.0, 0.0};
    }
    Vector3 up;
    if (Settings().useWorldUp) {
        m_host->GetWorldUp(up);
    } else {
        // Works on a copy, so normalising below does not alter the host's camera.
        up = m_host->GetCamera()->up;
    }
    return up.Normalize();
}

void Operation::SetPosition(int x, int y)
{
    m_current = PixelPoint{x, y};
}

void Operation::CommitPosition()
{
    m_last = m_current;
}

void Operation::SetKeyState(int key, bool down)
{
    if (key == KeyDown) {
        m_keyDown = down;
    } else if (key == KeyUp) {
        m_keyUp = down;
    }
}

void Operation::NormalizedDelta(int dx, int dy, double& outX, double& outY) const
{
    const ApplicationParameters& p = Settings();
    // 200 pixels in a viewport 800 wide give 0.25. The sign of the pixel delta is kept.
    outX = p.viewportWidth != 0 ? double(dx) / double(p.viewportWidth) : 0.0;
    outY = p.viewportHeight != 0 ? double(dy) / double(p.viewportHeight) : 0.0;
}

// The new operation has no host yet, so it needs Begin before its updates can do anything.
Operation* Operation::Create(int kind)
{
    switch (kind) {
    case Pan:
        return new PanOperation();
    case Orbit:
        return new OrbitOperation();
    case Look:
        return new LookOperation();
    case Fly:
        return new FlyOperation();
    case Dolly:
        return new DollyOperation();
    case Zoom:
        return new ZoomOperation();
    case Zoom2D:
        return new Zoom2DOperation();
    case Height:
        return new HeightOperation();
    case Slide:
        return new SlideOperation();
    case Roll:
        return new RollOperation();
    case Controller3D:
        return new Cam3DControllerOperation();
    default:
        return nullptr;
    }
}

ApplicationParameters& Operation::Settings() const
{
    // One object serves all operations without host settings, so a write through the returned
    // reference would reach every one of them.
    static ApplicationParameters defaults;
    ApplicationParameters* p = m_host ? m_host->GetApplicationParameters() : nullptr;
    return p ? *p : defaults;
}

Vector3 Operation::WorldUp() const
{
    Vector3 up;
    if (m_host) {
        m_host->GetWorldUp(up);
    }
    // Not normalised, and a default vector without a host; callers that need unit length normalise
    // it themselves.
    return up;
}

Vector3 Operation::WorldFront() const
{
    Vector3 front;
    if (m_host) {
        m_host->GetWorldFront(front);
    }
    return front;
}

void Operation::StepDelta(double& dx, double& dy) const
{
    NormalizedDelta(m_current.x - m_last.x, m_current.y - m_last.y, dx, dy);
}

void Operation::PressOffset(double& dx, double& dy) const
{
    // Measured from the press point, which CommitPosition leaves alone, so this offset spans the
    // whole gesture while StepDelta covers one update.
    NormalizedDelta(m_current.x - m_press.x, m_current.y - m_press.y, dx, dy);
}

void Operation::ResetDeviceMotion()
{
    // Sums and previous sums are cleared together; clearing one pair alone would show up as a jump
    // in the next difference.
    m_deviceTranslation = m_deviceRotation = Vector3();
    m_prevDeviceTranslation = m_prevDeviceRotation = Vector3();
}

} // namespace Vireo
