#pragma once
// Turns the camera about its own position: horizontal pointer motion yaws, vertical pitches.
// With keepUpright and levelCamera the camera is levelled at Begin and yaws about the world up.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT LookOperation : public Operation
{
public:
    // Saves the host's camera (levelled when the settings keep it upright).
    void Begin(int x, int y, NavigationHost* host) override;
    // Turns the running pose (the given camera when continuous) and writes the result, keeping
    // the given eye.
    void Update(double dt, CameraPose& camera) override;

    bool IsLevelling() const;
    // Makes the pose's up the part of the world up perpendicular to the view (on its old side);
    // straight up when the pose has no usable up and view; unchanged when either is vertical.
    void LevelPose(CameraPose& pose) const;

    const CameraPose& StartPose() const { return m_startPose; }
    const CameraPose& RunningPose() const { return m_pose; }

private:
    CameraPose m_startPose;
    CameraPose m_pose;
};

} // namespace Vireo
