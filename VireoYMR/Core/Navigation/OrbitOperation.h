#pragma once
// Turns the camera around the pose's pivot. With keepUpright it is a turntable (horizontal motion
// turns about the world up, vertical motion tilts about the horizontal right axis), otherwise a
// free orbit about the camera's own screen axes. With orbitSnap both snap to the 26 canonical
// view directions of a cube with a detent: motion towards a direction speeds up, away from it
// slows down, the camera lands exactly on it and stays until the input since landing exceeds
// snapRelease.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT OrbitOperation : public Operation
{
public:
    static constexpr int kSnapDirectionCount = 26;
    static constexpr int kFaceDirectionCount = 6;

    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;

    // The entry (faces only, or all 26) whose opposite direction is nearest to d; the first wins
    // ties. Entries point from the pivot towards the eye.
    Vector3 NearestSnapDirection(const Vector3& d, bool facesOnly) const;
    // The detent of one axis (0 turn, 1 tilt) for an input step at an angular offset from the
    // nearest snap direction; returns the angle to turn.
    double SnapStep(int axis, double offset, double input);
    // The turn and tilt angles from the running pose to the nearest snap direction about the up
    // axis; does nothing unless snapping.
    void SnapOffsets(const Vector3& axis, double& yawOffset, double& pitchOffset);
    // The signed angle (radians) from a to b about reference, which is normalised in place.
    double SignedAngle(const Vector3& a, const Vector3& b, Vector3& reference) const;
    // The snapping frame of the settings.
    void WorldFrame(Vector3& front, Vector3& up) const;

    const Vector3& SnapDirection(int i) const { return m_snapDirections[i]; }
    bool IsYawSnapped() const { return m_yawSnapped; }
    bool IsPitchSnapped() const { return m_pitchSnapped; }
    const CameraPose& RunningPose() const { return m_pose; }

private:
    void UpdateTurntable(CameraPose& camera);
    void UpdateFree(CameraPose& camera);
    void StepInputs(double& sx, double& sy) const;

    CameraPose m_startPose;
    CameraPose m_pose;
    Vector3 m_snapDirections[kSnapDirectionCount];
    double m_yawAccumulated = 0.0;
    bool m_yawSnapped = false;
    double m_yawAngle = 0.0; // total turn of the turntable since Begin
    double m_pitchAccumulated = 0.0;
    bool m_pitchSnapped = false;
    double m_pitchAngle = 0.0;
    bool m_snapping = false;
    Vector3 m_lastSnapDirection;
};

} // namespace Vireo
