#pragma once
// One shot of a storyboard sequence: a camera pose and the parameters of one camera motion.
// Fields are plain values; nothing validates or rebuilds when they change.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Storyboard/RecordedCameraKey.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vireo {

class CameraController;
class CameraPath;

class VIREO_YMR_EXPORT Shot
{
public:
    // Shot types with a meaning of their own here; 0-9 are the host's camera motions.
    static constexpr int32_t kTypeMoveToPose = 9;
    static constexpr int32_t kTypeRecordedPath = 10;
    static constexpr int32_t kTypePathKey = 11;
    static constexpr int32_t kTypeCount = 12;
    static constexpr double kUnsetSpeed = -1.0;

    Shot() = default;
    // A shot starting at pose with the defaults of a new shot.
    explicit Shot(const CameraPose& pose);

    // Sets the motion parameters to the defaults of the shot's type. False for a null shot or a
    // type outside 0-11.
    static bool ResetMotion(Shot* shot);

    // Starts the shot's camera motion on the controller, by type: 0-8 the host's motions, 9 a
    // move to the shot's pose, 10 the recorded keys (a move to the pose when there are none, or
    // when the recording has no length to share out), 11 the shot's stretch of its sequence's
    // camera path. Returns the controller's answer; false without a call for a null controller or
    // a type outside 0-11. Types 2 and 3 first set the pose's pivot to its target.
    bool Play(CameraController* controller);
    // The fade of the shot: half the transition time, at most half the duration, for transition
    // kinds 0 and 1 (0 for any other kind); the level is 1 (white) for kind 1, else 0 (black).
    void GetTransition(float& halfTime, float& level) const;

    void AddRecordedKey(const CameraPose& pose, double time);
    void ClearRecordedKeys() { recordedKeys.clear(); }
    std::size_t GetRecordedKeyCount() const { return recordedKeys.size(); }

    CameraPose pose;
    int32_t motionVariant = 0;
    double duration = 3.0; // seconds
    double motionAmount = 0.0;
    double horizontalAngle = 0.0; // degrees
    double motionParameter = 0.0;
    uint8_t motionFlag = 0;
    std::wstring name;
    int32_t type = kTypeMoveToPose;
    int32_t transitionKind = 0;
    double transitionTime = 1.0;
    double motionExtent = 0.0;
    double verticalAngle = 0.0; // degrees
    std::vector<RecordedCameraKey> recordedKeys;
    double pauseTime = 0.0;
    double speed = kUnsetSpeed; // units per second
    int32_t orientationMode = 0;
    int32_t timingMode = 0;
    std::shared_ptr<CameraPath> path; // the sequence's path, in path mode
    int32_t pathIndex = -1;           // the shot's index in that path
};

} // namespace Vireo
