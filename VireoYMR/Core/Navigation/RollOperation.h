#pragma once
// Turns the camera about its view axis through the pose's pivot. Without continuous the roll is
// absolute for the gesture (from the pose saved at Begin).

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT RollOperation : public Operation
{
public:
    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;

    // The latest roll mapped from [-2π, 2π] onto [0, 1] (a roll indicator); 0.5 for no roll.
    double RollFraction() const;
    const Vector3& StartUp() const { return m_startPose.up; }
    double Angle() const { return m_angle; }

private:
    CameraPose m_startPose;
    double m_angle = 0.0;
};

} // namespace Vireo
