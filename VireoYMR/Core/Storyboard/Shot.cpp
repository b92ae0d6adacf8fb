/*
 * Gives a shot its start pose, its recorded keys and the motion defaults of its type, which for
 * types 0 to 5 are measured from the current pose, so the pose must be set before the reset.
 */
#include "VireoYMR/Core/Storyboard/Shot.h"

#include "VireoYMR/Core/Path/CameraPath.h"

#include <cmath>

namespace Vireo {

Shot::Shot(const CameraPose& pose_) : pose(pose_) {}

void Shot::AddRecordedKey(const CameraPose& keyPose, double time)
{
    recordedKeys.push_back(RecordedCameraKey{keyPose, time});
}

// Only the fields named in the type's case change, so the others keep values from an earlier type.
// Type 9 has no case of its own and still answers true.
bool Shot::ResetMotion(Shot* shot)
{
    if (!shot || shot->type < 0 || shot->type >= kTypeCount) {
        return false;
    }
    Shot& s = *shot;
    const double distance = s.pose.View().Length();
    switch (s.type) {
    case 0:
    case 1:
        s.motionVariant = 1;
        s.motionParameter = std::ceil(s.pose.viewWidth);
        s.motionFlag = 0;
        break;
    case 2:
    case 3:
        s.motionVariant = s.type == 2 ? 2 : 0;
        // A view length of 10 gives ceil(7.5) = 8.
        s.motionAmount = std::ceil(0.75 * distance);
        break;
    case 4:
    case 5:
        s.motionVariant = s.type == 4 ? 0 : 2;
        s.motionExtent = std::ceil(s.pose.viewHeight);
        s.motionParameter = 0.0;
        s.motionFlag = 1;
        // Play divides this by motionExtent, which makes the default ratio 0.5.
        s.motionAmount = s.motionExtent * 0.5;
        break;
    case 6:
    case 7:
        s.horizontalAngle = 45.0;
        s.motionVariant = 0;
        s.verticalAngle = 0.0;
        break;
    case 8:
        s.motionAmount = 0.5;
        s.motionVariant = 0;
        s.motionParameter = 0.0;
        s.motionExtent = 0.0;
        break;
    case kTypeRecordedPath:
        s.motionVariant = 0;
        break;
    case kTypePathKey:
        s.pauseTime = 0.0;
        s.orientationMode = 0;
        s.timingMode = 0;
        break;
    default:
        break;
    }
    return true;
}

} // namespace Vireo
