#pragma once
// The navigation settings that the operations read, with their defaults, and the viewport size.
// The host owns one and hands it out through NavigationHost::GetApplicationParameters.

#include "VireoYMR/Core/Animation/AnimatedValue.h"
#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Navigation/OrientedBox.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

class VIREO_YMR_EXPORT ApplicationParameters
{
public:
    ApplicationParameters();
    // Stops the speed factor animation.
    virtual ~ApplicationParameters();

    // Animates the fly speed factor linearly from `from` to `to` over `seconds`.
    void StartSpeedFactorAnimation(double from, double to, double seconds);
    // The current fly speed factor (reading advances its animation).
    double SpeedFactor();

    double flyTurnSpeed = 1.0;        // turn rate factor of fly
    int32_t flyDeadZone = 30;         // pixels around the press point where fly neither turns nor moves
    double flyFullSpeedOffset = 0.25; // viewport fractions beyond the dead zone to full fly speed
    bool useWorldUp = true;           // up comes from the world, not the camera; fly stays level
    double flyVerticalStep = 0.01;    // vertical step of the fly keys while standing still
    int32_t deviceNavigationMode = 0; // which motions the 3D controller applies
    double lookTiltLimit = 10.0;      // degrees past the vertical after which look reverses yaw
    double panSpeed = 1.0;
    double lookSpeed = 2.0; // radians per viewport of pointer motion
    double rollSpeed = 5.0; // radians per viewport (roll and orbit)
    double dollySpeed = 4.0;
    double heightSpeed = 2.0;
    double slideSpeed = 1.0;
    double zoomBase = 1.015;             // zoom factor per pixel
    double zoomMinFactor = 0.05;         // nearest distance factor of zooming in
    bool zoomPushThrough = true;         // zooming past the nearest limit moves on through the centre
    double zoomPushFactor = 1.0;         // distance factor of that push
    double zoomMaxDistance = kMaxDouble; // farthest that zooming out moves the eye
    int32_t zoomOutDeadZone = 0;         // pixels of zoom-out motion ignored
    int32_t zoomPushPixels = 50;         // pixels past the nearest limit before pushing on
    bool invertZoom = false;
    bool invertLook = false;
    bool reservedFlag = false;
    Vector3 frameUp{0.0, 1.0, 0.0}; // orbit snapping frame when useFrameB is false
    Vector3 frameFront{1.0, 0.0, 0.0};
    double navigationSpeed = 1.0; // common factor of fly, dolly and the 3D controller
    double heightRange = 1.0;     // half height of the height band around heightReference
    OrientedBox hostBoxA;
    Vector3 heightReference;
    int32_t deviceScaleMode = 0;      // 1: scale the 3D controller by the distance to deviceBox
    double deviceScaleDistance = 1.0; // distance to devicePivot at which it is not scaled
    Vector3 devicePivot;
    OrientedBox deviceBox;
    double reservedValue = 0.0;
    OrientedBox hostBoxB;
    double reservedValues[4] = {0.0, 0.0, 0.0, 0.0};
    OrientedBox hostBoxC;
    Vector3 reservedPoint;
    Vector3 frameBUp{0.0, 1.0, 0.0}; // second world frame
    Vector3 frameBFront{1.0, 0.0, 0.0};
    bool useFrameB = true;   // orbit snapping takes the second frame
    CameraPose hostCamera;   // kept for the host
    bool keepUpright = true; // with levelCamera: up stays aligned with the world up
    bool levelCamera = true;
    bool orbitNoYaw = false;
    bool orbitNoPitch = false;
    bool orbitUseOwnAxes = false; // orbit takes orbitUp/orbitFront instead of the host's axes
    bool orbitSnap = false;       // orbit snaps to the 26 canonical directions
    Vector3 orbitUp{0.0, 1.0, 0.0};
    Vector3 orbitFront{1.0, 0.0, 0.0};
    double snapRelease = 0.045; // accumulated radians that leave a snapped direction
    double snapZoneYaw = 15.0 * kDegToRad;
    double snapOuterFactorYaw = 1.5;
    double snapInnerFactorYaw = 2.0;
    double snapInnerShareYaw = 0.5;
    double snapZonePitch = 15.0 * kDegToRad;
    double snapOuterFactorPitch = 1.5;
    double snapInnerFactorPitch = 2.0;
    double snapInnerSharePitch = 0.5;
    bool hostFlags[4] = {false, true, true, false};
    int32_t viewportWidth = 1024;
    int32_t viewportHeight = 768;
    bool hostFlag = false;
    // A walk recording may start from a parallel or flagged camera, which it turns into a plain
    // perspective one; without this switch such a camera cannot be walked through.
    bool walkFromAnyCamera = false;
    // That switch also puts the camera's first host value (params[0]) just below 1.
    bool walkAdjustsFirstParam = false;
    AnimatedValue speedFactor{1.0}; // animated multiplier of the fly speed
};

} // namespace Vireo
