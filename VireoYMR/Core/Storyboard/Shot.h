#pragma once
// One shot of a storyboard sequence: a camera pose and the parameters of one camera motion.
// Fields are plain values; nothing validates or rebuilds when they change.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Storyboard/RecordedCameraKey.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vireo {

class CameraPath;

class Shot
{
public:
    // Shot types with a meaning of their own here; 0-9 are the host's camera motions.
    static constexpr int32_t kTypeMoveToPose = 9;
    static constexpr int32_t kTypeRecordedPath = 10;
    static constexpr int32_t kTypePathKey = 11;
    static constexpr int32_t kTypeCount = 12;

    Shot() = default;
    // A shot starting at pose with the defaults of a new shot.
    explicit Shot(const CameraPose& pose);

    // Sets the motion parameters to the defaults of the shot's type. False for a null shot or a
    // type outside 0-11.
    static bool ResetMotion(Shot* shot);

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
    double speed = -1.0; // units per second; -1: not set
    int32_t orientationMode = 0;
    int32_t timingMode = 0;
    std::shared_ptr<CameraPath> path; // the sequence's path, in path mode
    int32_t pathIndex = -1;           // the shot's index in that path
};

} // namespace Vireo
