/*
 * Sets the starting pose of the host camera and wraps the animated speed factor, which is stopped
 * on destruction.
 */
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"

namespace Vireo {

ApplicationParameters::ApplicationParameters()
{
    hostCamera.eye = Vector3(1.0, 1.0, 1.0);
    // Perpendicular to the eye vector (1, 1, 1): -1 + 2 - 1 = 0.
    hostCamera.up = Vector3(-1.0, 2.0, -1.0);
    hostCamera.fovLeft = hostCamera.fovRight = hostCamera.fovTop = hostCamera.fovBottom = 45.0;
    hostCamera.viewWidth = hostCamera.viewHeight = 1.0;
}

ApplicationParameters::~ApplicationParameters()
{
    speedFactor.Stop();
}

void ApplicationParameters::StartSpeedFactorAnimation(double from, double to, double seconds)
{
    speedFactor.Start(from, to, seconds, AnimatedValue::Linear);
}

double ApplicationParameters::SpeedFactor()
{
    return speedFactor.Value();
}

} // namespace Vireo
