// A shot's camera motion: which controller operation a shot type starts and the record it fills.

#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

#include <cmath>

namespace Vireo {

namespace {

// The controller must not be null here; Play has checked it before either helper runs.
bool moveToPose(const Shot& shot, CameraController* controller)
{
    MoveToPoseParams p;
    p.pose = shot.pose;
    p.weight = 1.0;
    p.duration = shot.duration;
    return controller->StartMoveToPose(&p);
}

bool playRecording(const Shot& shot, CameraController* controller)
{
    const double last = shot.recordedKeys.empty() ? 0.0 : shot.recordedKeys.back().time;
    // A recording whose keys all lie at its start has no time to share out: the camera just
    // goes to the shot's pose.
    if (!(last > 0.0) || !std::isfinite(last)) {
        // Taken for no keys, for a last time that is zero, negative or infinite, and for NaN,
        // which the negated comparison catches.
        return moveToPose(shot, controller);
    }
    // Key times become fractions of the last key's time: 0, 2 and 4 seconds turn into 0, 0.5 and
    // 1. The shot's duration then sets the real length, so changing it stretches or squeezes the
    // recording. Times must not decrease along the list, or a fraction could exceed 1.
    const double scale = 1.0 / last;
    KeyframeParams p;
    p.poses.reserve(shot.recordedKeys.size());
    p.times.reserve(shot.recordedKeys.size());
    for (const RecordedCameraKey& key : shot.recordedKeys) {
        p.poses.push_back(key.pose);
        p.times.push_back(key.time * scale);
    }
    p.duration = shot.duration;
    return controller->StartKeyframes(&p);
}

} // namespace

// Each case fills a record on the stack and passes its address, which is valid only during the
// call.
bool Shot::Play(CameraController* controller)
{
    if (!controller || type < 0 || type >= kTypeCount) {
        return false;
    }
    switch (type) {
    case 0:
    case 1: {
        Motion01Params p;
        p.selector = type == 0 ? 1 : 0;
        p.variant = motionVariant;
        p.duration = duration;
        p.parameter = motionParameter;
        p.flag = motionFlag;
        return controller->StartMotion01(&p);
    }
    case 2:
    case 3: {
        // This changes the shot itself, so the pivot stays at the target after the call.
        pose.pivot = pose.target;
        const double d = (pose.pivot - pose.eye).Length();
        Motion23Params p;
        p.selector = type == 2 ? 0 : 1;
        p.variant = motionVariant;
        p.duration = duration;
        // motionAmount is a length here and becomes a share of the distance: 8 over 10 gives 0.8.
        // When eye and pivot coincide the rate is 0, which avoids a division by zero.
        p.rate = d >= kEpsilon ? motionAmount / d : 0.0;
        return controller->StartMotion23(&p);
    }
    case 4:
    case 5: {
        Motion45Params p;
        p.selector = type == 4 ? 1 : 0;
        p.variant = motionVariant;
        p.duration = duration;
        p.extent = motionExtent;
        p.parameter = motionParameter;
        // An extent below kEpsilon, negative ones included, gives 1.0 without dividing.
        p.ratio = motionExtent >= kEpsilon ? motionAmount / motionExtent : 1.0;
        p.flag = motionFlag;
        return controller->StartMotion45(&p);
    }
    case 6:
    case 7: {
        TurnParams p;
        p.variant = motionVariant;
        p.duration = duration;
        // Type 6 turns the other way round.
        const double sign = type == 6 ? -1.0 : 1.0;
        p.horizontalAngle = sign * horizontalAngle;
        p.verticalAngle = sign * verticalAngle;
        return type == 6 ? controller->StartTurn6(&p) : controller->StartTurn7(&p);
    }
    case 8: {
        AdvanceParams p;
        p.variant = motionVariant;
        p.duration = duration;
        p.parameter = motionParameter;
        p.extent = motionExtent;
        // Here motionAmount is a factor, not a length: 0.5 with a view length of 10 gives 5.
        p.distance = pose.View().Length() * motionAmount;
        return controller->StartAdvance(&p);
    }
    case kTypeMoveToPose:
        return moveToPose(*this, controller);
    case kTypeRecordedPath:
        return playRecording(*this, controller);
    // Only kTypePathKey arrives here, since the range check and the cases above take the other
    // values. A shot never placed on a path passes a null path and index -1.
    default: {
        PathSectionParams p;
        p.path = path;
        p.index = pathIndex;
        return controller->StartPathSection(&p);
    }
    }
}

void Shot::GetTransition(float& halfTime, float& level) const
{
    // With a duration of 3, a transition time of 1 gives a half time of 0.5, while a time of 4 is
    // cut to 3 and gives 1.5.
    double half = transitionKind == 0 || transitionKind == 1 ? transitionTime : 0.0;
    if (half > duration) {
        half = duration;
    }
    halfTime = float(half * 0.5);
    level = transitionKind == 1 ? 1.0f : 0.0f;
}

} // namespace Vireo
