#pragma once
// Playing the storyboard on the host's camera: a model, a sequence or a shot, with pause, resume,
// stop, looping and fades between shots; previews for the shot editor; moves to a shot's pose;
// and walk recordings. The host's controller animates one shot at a time; each frame the panel
// looks whether it has ended and starts the next one.

#include "VireoYMR/Core/Math/CameraPose.h"

#include <cstddef>
#include <cstdint>

namespace Vireo {

class Sequence;
class Shot;
class Storyboard;
class StoryboardModel;
class WalkRecorder;

class StoryboardPlayback
{
public:
    explicit StoryboardPlayback(Storyboard& panel) : m_panel(panel) {}
    // Destroys a running recorder.
    ~StoryboardPlayback();
    StoryboardPlayback(const StoryboardPlayback&) = delete;
    StoryboardPlayback& operator=(const StoryboardPlayback&) = delete;

    // See the Storyboard operations of the same names.
    bool PlayModel(StoryboardModel* model);
    bool PlaySequence(Sequence* sequence);
    bool PlayShot(Shot* shot);
    bool PreviewShot(Shot* shot, bool repeat);
    bool Stop();
    bool Pause();
    bool Resume();
    void StopAll();
    bool GoToPose(const CameraPose* pose);
    bool GoToSequence(Sequence* sequence);
    bool ShowSequenceProperties(Sequence* sequence);
    bool CanStartWalk() const;
    bool StartWalkRecording();
    bool CancelWalkRecording();
    void FinishWalkRecording(WalkRecorder* recorder);
    void NotifyWalkRecorder(double time, intptr_t value);

    // The frame's playback: starts the next shot when the current one ended, and records the fade
    // of this frame; then hands the end of a storyboard camera move to the view history once the
    // camera rests.
    void Step();
    // Forgets the play position (the models go, or what it points at left the storyboard).
    void Reset();
    // The object left the storyboard: playback of it stops.
    void ForgetShot(const Shot* shot);
    void ForgetSequence(const Sequence* sequence);

    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    bool IsPreviewing() const { return m_previewing; }
    bool IsIdle() const { return !m_playing && !m_paused && !m_previewing; }
    bool IsPlayingSequence(const Sequence* sequence) const;
    bool IsLooping() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    Shot* GetCurrentShot() const { return m_currentShot; }
    Sequence* GetPlaySequence() const { return m_playSequence; }
    // Where a pause left off.
    Sequence* GetSavedSequence() const { return m_savedSequence; }
    Shot* GetSavedShot() const { return m_savedShot; }
    float GetFadeAlpha() const { return m_fadeAlpha; }
    float GetFadeLevel() const { return m_fadeLevel; }
    WalkRecorder* GetWalkRecorder() const { return m_walkRecorder; }

private:
    void ClearPlayState();
    bool StartShot(Shot* shot);
    bool BeginPlay(StoryboardModel* model, Sequence* sequence, Shot* shot);
    void PlaybackStep(float& alpha, float& level);
    // The play position from the playing sequence and shot themselves.
    void SyncPlayIndices();
    // The shot that plays after the current one, or null; with advance the play position moves.
    Shot* FollowingShot(bool advance);

    Storyboard& m_panel;
    bool m_playing = false;
    StoryboardModel* m_playModel = nullptr;
    std::size_t m_playSequenceIndex = 0;
    Sequence* m_playSequence = nullptr;
    std::size_t m_playShotIndex = 0;
    bool m_loop = false;
    bool m_paused = false;
    StoryboardModel* m_savedModel = nullptr;
    std::size_t m_savedSequenceIndex = 0;
    Sequence* m_savedSequence = nullptr;
    std::size_t m_savedShotIndex = 0;
    Shot* m_savedShot = nullptr;
    double m_savedElapsed = 0.0;
    bool m_previewing = false;
    CameraPose m_savedCameraPose;
    bool m_previewRepeat = false;
    Shot* m_currentShot = nullptr;
    float m_fadeAlpha = 0.0f;
    float m_fadeLevel = 0.0f;
    bool m_historyPending = false;
    WalkRecorder* m_walkRecorder = nullptr;
};

} // namespace Vireo
