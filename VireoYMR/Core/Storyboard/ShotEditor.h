#pragma once
// The base of the host's shot editor: it knows which shot of which sequence is being edited, keeps
// the editor view and the shot in step, and fills a shot from the current camera or from a walk
// recording. The host's editor derives from it and supplies the display operations.
//
// SyncShot(true) runs before the library leaves or changes the edited shot (the view's edits go
// into the shot); SyncShot(false) after a shot was set or filled (the view shows the shot).

#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>

namespace Vireo {

class Sequence;
class Shot;
class Storyboard;
class WalkRecorder;

class VIREO_YMR_EXPORT ShotEditor
{
public:
    ShotEditor() = default;
    virtual ~ShotEditor() = default;
    ShotEditor(const ShotEditor&) = delete;
    ShotEditor& operator=(const ShotEditor&) = delete;

    // The panel the editor works on (not owned); set by Storyboard::SetShotEditor.
    void SetStoryboard(Storyboard* storyboard) { m_storyboard = storyboard; }
    Storyboard* GetStoryboard() const { return m_storyboard; }
    Shot* GetShot() const { return m_shot; }
    Sequence* GetSequence() const { return m_sequence; }
    bool FlagA() const { return m_flagA; }
    bool FlagB() const { return m_flagB; }

    // Leaves the shot being edited (its edits applied, playback stopped, its icons refreshed),
    // then edits shot of sequence, or hides the editor when either is null. Always true.
    virtual bool SetShot(Sequence* sequence, Shot* shot, bool flagA, bool flagB);
    // Shows the editor when it edits a shot; false otherwise.
    virtual bool Show(int x, int a, int b);
    // Whether the view's edits should be applied before a reset (low byte of the result).
    virtual int32_t QueryApply(int a, int b, int c) = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetPreviewMode(bool on) = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual void SetRecording(bool recording) = 0;
    // False vetoes moving shot in front of before.
    virtual bool CanMoveShot(Sequence* sequence, Shot* shot, Shot* before) = 0;
    virtual void SetVisible(bool visible, int a, int b) = 0;
    virtual void SyncShot(bool toShot) = 0;

    // Resets the shot's motion parameters to the defaults of its type.
    bool ApplyTypeDefaults(int a, int b, int c);
    // Applies the view's edits, stops playback and refreshes the shot's icons.
    void Close();
    bool CanStartRecording() const;
    bool StartRecording();
    bool IsRecording() const;
    bool StopRecording();
    bool IsPlaying() const;
    // Plays the edited shot (repeat: again and again), or stops a running play.
    bool Play(bool repeat);
    // Makes the view's current camera the shot's pose.
    void CaptureView();
    // Turns the recording into the edited shot: a recorded path from the recording's start pose,
    // one key per recorded pose at the running sum of the time steps, its duration rounded up to
    // a tenth of a second.
    void TakeRecording(WalkRecorder* recorder);

private:
    void LeaveShot();

    Storyboard* m_storyboard = nullptr;
    Shot* m_shot = nullptr;
    Sequence* m_sequence = nullptr;
    bool m_flagA = false;
    bool m_flagB = false;
};

} // namespace Vireo
