#pragma once
// The camera record that shots, recordings, the view history, the navigation operations and the
// renderer exchange by value. Angles are in degrees; distances in world units.

#include "VireoYMR/Core/Math/Vector3.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

struct VIREO_YMR_EXPORT CameraPose
{
    Vector3 eye;    // camera position
    Vector3 target; // the point looked at; target - eye is the view vector
    Vector3 up;     // need not be unit length nor perpendicular to the view
    Vector3 pivot;  // centre of orbit, roll and zoom; pan takes its depth
    // Angles between the view axis and the sides of a perspective view pyramid.
    double fovLeft = 0.0;
    double fovRight = 0.0;
    double fovTop = 0.0;
    double fovBottom = 0.0;
    // Visible extents of a parallel camera.
    double viewWidth = 0.0;
    double viewHeight = 0.0;
    int32_t projection = 0; // kParallel or perspective
    uint8_t poseFlag = 0;   // carried; the view history treats poses with other flags as other views
    // Further camera values of the host; the first is compared exactly by PosesEqual.
    double params[4] = {-1.0, 1.0, 0.0, 0.0};

    static constexpr int32_t kParallel = 1;

    Vector3 View() const { return target - eye; }
    bool IsParallel() const { return projection == kParallel; }
    // True when every number of the pose is finite.
    bool IsFinite() const;
};

} // namespace Vireo
