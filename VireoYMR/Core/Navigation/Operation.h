#pragma once
// The base of the navigation gestures. The host creates an operation when a gesture starts,
// calls Begin with the press position, then once per frame reports the input (SetPosition,
// SetKeyState, AddDeviceMotion), calls Update on the camera pose it will show and CommitPosition;
// it deletes the operation when the gesture ends. Operations keep no resources.
//
// Every operation leaves finite poses finite: where a gesture would divide by a zero length,
// duration or viewport it moves less or not at all. Update does nothing before Begin.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Math/Quaternion.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class ApplicationParameters;
class NavigationHost;

// A pointer position in viewport pixels.
struct VIREO_YMR_EXPORT PixelPoint
{
    int x = 0;
    int y = 0;
};

class VIREO_YMR_EXPORT Operation
{
public:
    enum Kind
    {
        Pan = 0,
        Orbit = 1,
        Look = 2,
        Fly = 3,
        Dolly = 4,
        Zoom = 5,
        Zoom2D = 6,
        Height = 7,
        Slide = 8,
        Roll = 9,
        Controller3D = 10
    };
    // Key codes of SetKeyState.
    enum KeyCode
    {
        KeyUp = 3,
        KeyDown = 4
    };

    Operation() = default;
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Starts the gesture at (x, y) on the host's view (not owned). Subclasses save the camera.
    virtual void Begin(int x, int y, NavigationHost* host);
    // Moves camera for one frame of dt seconds.
    virtual void Update(double dt, CameraPose& camera) = 0;
    // Adds one report of a 3D input device to the running sums.
    virtual void AddDeviceMotion(const Vector3& translation, const Vector3& rotation);
    virtual void SetDeviceMode(bool on);
    // The normalised world up (with useWorldUp) or camera up of the host; (0, 1, 0) without host.
    virtual Vector3 GetUpVector();

    void SetPosition(int x, int y);
    // The step deltas of the next update measure from here.
    void CommitPosition();
    // Key 3 raises, key 4 lowers the fly camera while held; other keys are ignored.
    void SetKeyState(int key, bool down);
    bool IsDeviceMode() const { return m_deviceMode; }
    // Works on the camera given to each update instead of the one saved at Begin.
    void SetContinuous(bool on) { m_continuous = on; }
    bool IsContinuous() const { return m_continuous; }
    // Pixels as fractions of the viewport (0 for an empty viewport).
    void NormalizedDelta(int dx, int dy, double& outX, double& outY) const;

    // A new operation of the kind (owned by the caller), or null for an unknown kind.
    static Operation* Create(int kind);

    NavigationHost* GetHost() const { return m_host; }
    const PixelPoint& Current() const { return m_current; }
    const PixelPoint& Press() const { return m_press; }
    const PixelPoint& Last() const { return m_last; }
    bool IsKeyUpDown() const { return m_keyUp; }
    bool IsKeyDownDown() const { return m_keyDown; }
    const Vector3& DeviceTranslation() const { return m_deviceTranslation; }
    const Vector3& DeviceRotation() const { return m_deviceRotation; }
    const Vector3& PreviousDeviceTranslation() const { return m_prevDeviceTranslation; }
    const Vector3& PreviousDeviceRotation() const { return m_prevDeviceRotation; }

protected:
    // The host's settings; the defaults before Begin.
    ApplicationParameters& Settings() const;
    Vector3 WorldUp() const;
    Vector3 WorldFront() const;
    // Turns v by angle (radians) about axis: the library's one rotation rule.
    static Vector3 Turn(const Vector3& v, const Vector3& axis, double angle)
    {
        return Quaternion::FromAxisAngle(axis, angle).Rotate(v);
    }
    // The step input of the pointer: NormalizedDelta of current - last.
    void StepDelta(double& dx, double& dy) const;
    // The pointer's offset from the press point as viewport fractions.
    void PressOffset(double& dx, double& dy) const;
    void ResetDeviceMotion();

    PixelPoint m_current;
    PixelPoint m_press;
    PixelPoint m_last;
    bool m_keyUp = false;
    bool m_keyDown = false;
    Vector3 m_deviceTranslation;
    Vector3 m_deviceRotation;
    Vector3 m_prevDeviceTranslation;
    Vector3 m_prevDeviceRotation;
    NavigationHost* m_host = nullptr;
    bool m_continuous = false;
    bool m_deviceMode = false;
};

} // namespace Vireo
