#pragma once
// What the storyboard panel tells the host about itself: visibility and mode, each user action
// (before it runs, with its action code), edits, playback, go-to requests and walk recordings.
// The host implements what it needs; every notification does nothing by default. Listeners are
// not owned by the panel and are called in the order of their addresses.

#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

struct CameraPose;
class Sequence;
class Shot;
class StoryboardModel;

class VIREO_YMR_EXPORT StoryboardListener
{
public:
    virtual ~StoryboardListener() = default;

    virtual void OnShown(int32_t mode) {}
    virtual void OnHidden() {}
    virtual void OnModeChanged(int32_t mode) {}
    // One of Storyboard::Action.
    virtual void OnAction(int32_t code) {}
    virtual void OnStoryboardChanged() {}
    virtual void OnPlayModel(StoryboardModel* model) {}
    virtual void OnPlaySequence(Sequence* sequence) {}
    virtual void OnPlayShot(Shot* shot) {}
    virtual void OnPreviewShot(Shot* shot, bool repeat) {}
    virtual void OnStopped(bool paused) {}
    virtual void OnResumed() {}
    virtual void OnSequenceProperties(Sequence* sequence) {}
    virtual void OnGoToPose(const CameraPose* pose) {}
    virtual void OnWalkRecordingStarted() {}
    virtual void OnWalkRecordingCancelled() {}
    virtual void OnWalkRecordingFinished() {}
};

} // namespace Vireo
