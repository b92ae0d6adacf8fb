/*
 * Plays a model, a sequence or a single shot on the panel's camera controller, and also handles
 * previews, moves to a pose and walk recording. Starting sets the play state and the first
 * animation; after that Step drives everything, working out the fade while an animation runs and
 * starting the following shot once it has ended. Pause moves the play state into a saved copy and
 * Resume moves it back. Models, sequences and shots are only pointed to, so ForgetShot and
 * ForgetSequence must be called before one goes away; the walk recorder is owned here.
 */
#include "VireoYMR/Core/Storyboard/StoryboardPlayback.h"

#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Playback/CameraAnimation.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"
#include "VireoYMR/Core/Storyboard/StoryboardListener.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

namespace Vireo {

namespace {

constexpr double kGoToDuration = 0.25; // seconds

// The first shot of the first sequence from index on that has one, wrapping around when wrap is
// set; the sequence's index goes to index. Null when none has a shot.
Shot* firstShotFrom(StoryboardModel* model, std::size_t& index, bool wrap)
{
    const std::size_t count = model->GetSequenceCount();
    // At most one try per sequence, so the search ends even when it wraps and all are empty. From
    // index 2 of three sequences with wrap it tries 2, 0, 1. On a null result index has moved and
    // must not be used.
    for (std::size_t tried = 0; tried < count; ++tried) {
        if (index >= count) {
            if (!wrap) {
                return nullptr;
            }
            index = 0;
        }
        const Sequence* sequence = model->GetSequence(index);
        if (sequence && sequence->GetFirstShot()) {
            return sequence->GetFirstShot();
        }
        ++index;
    }
    return nullptr;
}

} // namespace

StoryboardPlayback::~StoryboardPlayback()
{
    // A recording still running is dropped here without telling the editor or the listeners.
    delete m_walkRecorder;
}

bool StoryboardPlayback::IsPlayingSequence(const Sequence* sequence) const
{
    // False while paused, and false for a shot played by itself, which has no play sequence.
    return m_playing && sequence && sequence == m_playSequence;
}

// Meant to be called regularly with a camera controller set; playback only moves on to the next
// shot from here.
void StoryboardPlayback::Step()
{
    float alpha = 0.0f;
    float level = 0.0f;
    PlaybackStep(alpha, level);
    m_fadeAlpha = alpha;
    m_fadeLevel = level;
    CameraController* controller = m_panel.GetCameraController();
    // The departure was recorded when the move began. The arrival waits until play is over and the
    // camera rests, so a run of many shots becomes one step in the view history.
    if (m_historyPending && !m_playing && !controller->IsAnimating()) {
        if (ViewHistory* history = m_panel.GetViewHistory()) {
            history->EnterView(*controller->GetCurrentPose());
        }
        m_historyPending = false;
    }
}

// Clears the state silently: no listener is told and no animation is stopped, which is why the
// Forget methods call Stop first.
void StoryboardPlayback::Reset()
{
    ClearPlayState();
    m_paused = false;
}

void StoryboardPlayback::ForgetShot(const Shot* shot)
{
    // Checks the saved shot as well, since a paused play would otherwise return to it on Resume.
    // Reset then makes sure no pointer to it remains, whatever Stop did.
    if (shot && (m_currentShot == shot || m_savedShot == shot)) {
        m_panel.Stop();
        Reset();
    }
}

void StoryboardPlayback::ForgetSequence(const Sequence* sequence)
{
    // Matches only the playing or paused sequence. A shot played alone has no sequence here and is
    // matched by ForgetShot.
    if (sequence && (m_playSequence == sequence || m_savedSequence == sequence)) {
        m_panel.Stop();
        Reset();
    }
}

// Wipes the play position and its paused copy together, so Pause and Resume must hold the values
// in locals across this call. It leaves m_paused, m_savedElapsed and the loop setting to the
// caller.
void StoryboardPlayback::ClearPlayState()
{
    m_playing = false;
    m_playModel = nullptr;
    m_playSequence = nullptr;
    m_playSequenceIndex = 0;
    m_playShotIndex = 0;
    m_currentShot = nullptr;
    m_savedModel = nullptr;
    m_savedSequence = nullptr;
    m_savedSequenceIndex = 0;
    m_savedShotIndex = 0;
    m_savedShot = nullptr;
    m_previewing = false;
}

bool StoryboardPlayback::StartShot(Shot* shot)
{
    if (!m_panel.GetCameraController() || !shot) {
        return false;
    }
    // Copied before the camera jumps to the shot's start, because the history needs the view the
    // user is leaving. It is recorded only once the shot really plays.
    const CameraPose before = *m_panel.GetCameraController()->GetCurrentPose();
    m_panel.GetCameraController()->SetCameraPose(shot->pose);
    if (!shot->Play(m_panel.GetCameraController())) {
        return false;
    }
    if (m_panel.GetViewHistory()) {
        m_panel.GetViewHistory()->LeaveView(before);
        m_historyPending = true;
    }
    return true;
}

// Common start of the three Play methods, which have already checked that shot is not null. The
// arguments tell the kinds apart: a model comes with its first sequence, a sequence has no model,
// and a lone shot has neither.
bool StoryboardPlayback::BeginPlay(StoryboardModel* model, Sequence* sequence, Shot* shot)
{
    // Has to come before ClearPlayState, which resets m_previewing.
    if (m_previewing && m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetPreviewMode(false);
    }
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetPlaying(true);
    }
    for (StoryboardListener* l : m_panel.Listeners()) {
        // The model is tested first because a model play passes a sequence too.
        if (model) {
            l->OnPlayModel(model);
        } else if (sequence) {
            l->OnPlaySequence(sequence);
        } else {
            l->OnPlayShot(shot);
        }
    }
    ClearPlayState();
    m_playing = true;
    m_playModel = model;
    m_playSequence = sequence;
    m_paused = false;
    m_savedElapsed = 0.0;
    m_currentShot = shot;
    return StartShot(shot);
}

bool StoryboardPlayback::PlayModel(StoryboardModel* model)
{
    Sequence* first = model ? model->GetFirstSequence() : nullptr;
    if (!m_panel.GetCameraController() || !first || !first->GetFirstShot()) {
        return false;
    }
    // BeginPlay sets both play indices to 0, which fits the first shot of the first sequence.
    return BeginPlay(model, first, first->GetFirstShot());
}

bool StoryboardPlayback::PlaySequence(Sequence* sequence)
{
    if (!m_panel.GetCameraController() || !sequence || !sequence->GetFirstShot()) {
        return false;
    }
    return BeginPlay(nullptr, sequence, sequence->GetFirstShot());
}

bool StoryboardPlayback::PlayShot(Shot* shot)
{
    if (!m_panel.GetCameraController() || !shot) {
        return false;
    }
    return BeginPlay(nullptr, nullptr, shot);
}

// Does not go through BeginPlay or StartShot, so a preview leaves no trace in the view history.
// Stop puts the camera back instead.
bool StoryboardPlayback::PreviewShot(Shot* shot, bool repeat)
{
    if (!m_panel.GetCameraController() || !shot) {
        return false;
    }
    ClearPlayState();
    m_playing = true;
    m_paused = false;
    m_savedElapsed = 0.0;
    m_previewing = true;
    m_currentShot = shot;
    m_previewRepeat = repeat;
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnPreviewShot(shot, repeat);
    }
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetPreviewMode(true);
    }
    // Must come before SetCameraPose, or Stop would return to the shot's start and not to the
    // user's view.
    m_panel.GetCameraController()->CapturePose(m_savedCameraPose);
    m_panel.GetCameraController()->SetCameraPose(shot->pose);
    return shot->Play(m_panel.GetCameraController());
}

bool StoryboardPlayback::Stop()
{
    // Handled first because Pause has cleared m_playing, so the check below would refuse. The
    // animation was already stopped by Pause.
    if (m_paused) {
        if (m_panel.GetShotEditor()) {
            m_panel.GetShotEditor()->SetPlaying(false);
        }
        m_paused = false;
        ClearPlayState();
        m_savedElapsed = 0.0;
        for (StoryboardListener* l : m_panel.Listeners()) {
            l->OnStopped(false);
        }
        return true;
    }
    if (!m_panel.GetCameraController() || !m_playing) {
        return false;
    }
    if (m_panel.GetCameraController()->GetCurrentAnimation()) {
        m_panel.GetCameraController()->StopAnimation();
    }
    // ClearPlayState resets the flag, but the end of this method still needs it to decide whether
    // to restore the camera.
    const bool previewing = m_previewing;
    ClearPlayState();
    m_previewing = previewing;
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetPlaying(false);
    }
    // False marks a final stop; Pause sends true through the same call.
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnStopped(false);
    }
    if (m_previewing) {
        m_previewing = false;
        m_panel.GetCameraController()->SetCameraPose(m_savedCameraPose);
        m_panel.GetCameraController()->Redraw();
        if (m_panel.GetShotEditor()) {
            m_panel.GetShotEditor()->SetPreviewMode(false);
        }
    }
    return true;
}

// Succeeds only for a running play that is not paused. A preview cannot be paused and is stopped
// instead.
bool StoryboardPlayback::Pause()
{
    if (!m_panel.GetCameraController() || !m_playing || m_paused) {
        return false;
    }
    if (m_previewing) {
        return m_panel.Stop();
    }
    CameraAnimation* animation = m_panel.GetCameraController()->GetCurrentAnimation();
    m_paused = true;
    // Taken into locals because ClearPlayState below empties both the play fields and the saved
    // ones.
    StoryboardModel* model = m_playModel;
    Sequence* sequence = m_playSequence;
    const std::size_t sequenceIndex = m_playSequenceIndex;
    const std::size_t shotIndex = m_playShotIndex;
    Shot* shot = m_currentShot;
    // Read before the animation is stopped. With no animation running the saved time is 0.0, and
    // Resume plays the shot from its start.
    m_savedElapsed = animation ? animation->GetElapsed() : 0.0;
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnStopped(true);
    }
    if (animation) {
        m_panel.GetCameraController()->StopAnimation();
    }
    ClearPlayState();
    m_savedModel = model;
    m_savedSequence = sequence;
    m_savedSequenceIndex = sequenceIndex;
    m_savedShotIndex = shotIndex;
    m_savedShot = shot;
    return true;
}

// The reverse of Pause: the saved fields go through locals into the play fields, and the saved
// copy ends up empty.
bool StoryboardPlayback::Resume()
{
    if (!m_panel.GetCameraController() || m_playing || !m_paused) {
        return false;
    }
    StoryboardModel* model = m_savedModel;
    Sequence* sequence = m_savedSequence;
    const std::size_t sequenceIndex = m_savedSequenceIndex;
    const std::size_t shotIndex = m_savedShotIndex;
    Shot* shot = m_savedShot;
    ClearPlayState();
    m_playing = true;
    m_paused = false;
    m_playModel = model;
    m_playSequence = sequence;
    m_playSequenceIndex = sequenceIndex;
    m_playShotIndex = shotIndex;
    m_currentShot = shot;
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnResumed();
    }
    // Without a saved shot the saved index chooses one, and the first shot of the sequence is used
    // if there is none at that index.
    if (!shot && sequence) {
        shot = sequence->GetShot(shotIndex);
        if (!shot) {
            shot = sequence->GetFirstShot();
        }
        m_currentShot = shot;
    }
    // Still counts as resumed. Play is on but nothing has been started, so it is left to Step to
    // look for a following shot or stop.
    if (!shot) {
        m_savedElapsed = 0.0;
        return true;
    }
    // The shot starts again from its start pose and is advanced to where it was paused.
    if (StartShot(shot) && m_savedElapsed > 0.0) {
        m_panel.GetCameraController()->SeekAnimation(m_savedElapsed);
    }
    m_savedElapsed = 0.0;
    return true;
}

// Acts only on an editing panel that is neither playing nor paused; a running or paused play is
// left alone.
void StoryboardPlayback::StopAll()
{
    if (m_panel.GetMode() == Storyboard::Editing && !m_playing && !m_paused) {
        m_panel.Stop();
        m_panel.CancelWalkRecording();
    }
}

void StoryboardPlayback::SyncPlayIndices()
{
    // Shots and sequences before the playing ones may have been added, moved or removed since it
    // started; the pointers are what stays true.
    if (m_playSequence && m_currentShot) {
        const std::size_t shot = m_playSequence->IndexOfShot(m_currentShot);
        // If the shot is no longer in the sequence, the old index stays and play continues from
        // that position.
        if (shot != Sequence::npos) {
            m_playShotIndex = shot;
        }
    }
    if (m_playModel && m_playSequence) {
        const std::size_t sequence = m_playModel->IndexOfSequence(m_playSequence);
        if (sequence != StoryboardModel::npos) {
            m_playSequenceIndex = sequence;
        }
    }
}

// Finds the shot that comes after the current one, or null at the end. With advance false it is
// only a look ahead for the fade; with advance true the play position moves as well. The caller
// sets m_currentShot itself.
Shot* StoryboardPlayback::FollowingShot(bool advance)
{
    SyncPlayIndices();
    if (m_playSequence) {
        Sequence* sequence = m_playSequence;
        const std::size_t count = sequence->GetShotCount();
        const Shot* last = sequence->GetShot(count - 1);
        // In path mode the last shot is only the path's end point, unless the camera pauses there.
        const bool pathEnd = sequence->GetPathMode() == Sequence::kPathMode && count >= 2 &&
                             m_playShotIndex == count - 2 && last && last->pauseTime == 0.0;
        // Adding to the index avoids count - 1, which would wrap to a huge value for an empty
        // sequence.
        const bool finished = m_playShotIndex + 1 >= count || pathEnd;
        std::size_t sequenceIndex = m_playSequenceIndex;
        std::size_t shotIndex = m_playShotIndex + 1;
        Sequence* next = sequence;
        Shot* shot = nullptr;
        if (!finished) {
            shot = sequence->GetShot(shotIndex);
        } else if (m_playModel) {
            // Sequences without shots are passed over.
            sequenceIndex = m_playSequenceIndex + 1;
            shotIndex = 0;
            // Later sequences are tried first without wrapping; only a looping play then searches
            // again from 0. With three sequences, the second playing and the third empty, the loop
            // goes back to the first. That search includes the current sequence, so a model with a
            // single filled sequence repeats it.
            shot = firstShotFrom(m_playModel, sequenceIndex, false);
            if (!shot && m_loop) {
                sequenceIndex = 0;
                shot = firstShotFrom(m_playModel, sequenceIndex, true);
            }
            next = shot ? m_playModel->GetSequence(sequenceIndex) : nullptr;
        } else if (m_loop) {
            shotIndex = 0;
            shot = sequence->GetFirstShot();
        }
        // At the end of play the position stays as it was.
        if (advance && shot) {
            m_playSequence = next;
            m_playSequenceIndex = sequenceIndex;
            m_playShotIndex = shotIndex;
        }
        return shot;
    }
    if (m_previewing) {
        // A preview follows its own repeat flag and ignores the loop button.
        return m_previewRepeat ? m_currentShot : nullptr;
    }
    return m_loop ? m_currentShot : nullptr;
}

// Gives the opacity and grey level of the fade for this moment. While an animation runs it only
// calculates; when none runs and play is on, it starts the following shot or stops. Half is the
// length of one side of a shot's transition, on the same scale as the elapsed time.
void StoryboardPlayback::PlaybackStep(float& alpha, float& level)
{
    alpha = 0.0f;
    float half = 0.0f;
    level = 0.0f;
    if (m_currentShot) {
        m_currentShot->GetTransition(half, level);
    }
    if (m_panel.GetCameraController()->IsAnimating()) {
        CameraAnimation* animation =
            m_playing ? m_panel.GetCameraController()->GetCurrentAnimation() : nullptr;
        // The camera is moving but not for a play, as after GoToPose, so there is no fade.
        if (!animation) {
            return;
        }
        const float elapsed = float(animation->GetElapsed());
        // With half at 0.5 and 0.1 elapsed, alpha is 0.8. A half of 0 never gets past this test,
        // so nothing is divided by zero.
        if (elapsed < half) {
            alpha = 1.0f - elapsed / half; // fading in
            return;
        }
        const float progress = float(animation->GetProgress());
        if (progress > 0.0f) {
            // Elapsed divided by progress is the whole length: 3 elapsed at progress 0.75 means 4
            // in all, so 1 remains. Progress of 0 is excluded above.
            const float remaining = elapsed / progress - elapsed;
            float nextHalf = 0.0f;
            if (Shot* next = FollowingShot(false)) {
                next->GetTransition(nextHalf, level);
            } else if (m_previewing) {
                nextHalf = half;
            }
            // With nextHalf at 0.5 and 0.1 remaining, alpha is 0.8. When nextHalf is 0 the test
            // fails, so there is no fade and no division by zero.
            if (remaining >= 0.0f && remaining < nextHalf) {
                alpha = 1.0f - remaining / nextHalf; // fading out towards the next shot's level
            }
        }
        return;
    }
    if (!m_playing) {
        return;
    }
    Shot* next = FollowingShot(true);
    if (!next) {
        m_panel.Stop(); // a preview puts the camera back
        return;
    }
    m_currentShot = next;
    next->GetTransition(half, level);
    // Follow-on shots are not separate moves for the view history.
    m_panel.GetCameraController()->SetCameraPose(next->pose);
    next->Play(m_panel.GetCameraController());
    if (half > 0.0f) {
        // Fully covered at the moment the camera jumps to the new shot; the next steps fade in
        // from here.
        alpha = 1.0f;
    }
}

// Refused while playing or paused, so a move never disturbs a play that could be resumed.
bool StoryboardPlayback::GoToPose(const CameraPose* pose)
{
    if (m_playing || m_paused || !m_panel.GetCameraController() || !pose) {
        return false;
    }
    m_panel.Stop();
    m_panel.CancelWalkRecording();
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnGoToPose(pose);
    }
    MoveToPoseParams params;
    params.pose = *pose;
    params.weight = 1.0;
    params.duration = kGoToDuration;
    if (!m_panel.GetCameraController()->StartMoveToPose(&params)) {
        return false;
    }
    // Only a move that has started is recorded. Step enters the arrival once the camera rests.
    if (m_panel.GetViewHistory()) {
        m_panel.GetViewHistory()->LeaveView(*m_panel.GetCameraController()->GetCurrentPose());
        m_historyPending = true;
    }
    return true;
}

bool StoryboardPlayback::GoToSequence(Sequence* sequence)
{
    Shot* first = sequence ? sequence->GetFirstShot() : nullptr;
    return first && GoToPose(&first->pose);
}

// Shows nothing itself: it ends other activity and tells the listeners. True means that they were
// told.
bool StoryboardPlayback::ShowSequenceProperties(Sequence* sequence)
{
    if (m_playing || m_paused || !m_panel.GetCameraController() || !sequence) {
        return false;
    }
    m_panel.Stop();
    m_panel.CancelWalkRecording();
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnSequenceProperties(sequence);
    }
    return true;
}

// Only asks and changes nothing. A camera with projection 0 may walk at once; any other needs
// walkFromAnyCamera in the settings.
bool StoryboardPlayback::CanStartWalk() const
{
    if (m_panel.GetMode() != Storyboard::Editing || !m_panel.GetCameraController() ||
        !m_panel.GetRenderer() || m_walkRecorder) {
        return false;
    }
    if (m_panel.GetCameraController()->GetCurrentPose()->projection == 0) {
        return true;
    }
    const ApplicationParameters* settings = m_panel.GetCameraController()->GetNavigationSettings();
    return settings && settings->walkFromAnyCamera;
}

bool StoryboardPlayback::StartWalkRecording()
{
    if (m_panel.GetMode() != Storyboard::Editing || m_walkRecorder || !m_panel.GetCameraController() ||
        !m_panel.GetRenderer()) {
        return false;
    }
    CameraPose pose = *m_panel.GetCameraController()->GetCurrentPose();
    if (pose.projection != 0 || pose.poseFlag != 0) {
        // Walking needs a plain perspective camera; the settings say whether to switch to one.
        const ApplicationParameters* settings = m_panel.GetCameraController()->GetNavigationSettings();
        if (!settings || !settings->walkFromAnyCamera) {
            return false;
        }
        pose.projection = 0;
        pose.poseFlag = 0;
        if (settings->walkAdjustsFirstParam) {
            pose.params[0] = 1.0 - kEpsilon;
        }
        // The camera is switched before the recorder is made, so the recording begins with the
        // adjusted pose.
        m_panel.GetCameraController()->SetCameraPose(pose);
    }
    // Owned here until FinishWalkRecording, CancelWalkRecording or the destructor deletes it.
    // While it is set, no second recording can start.
    m_walkRecorder =
        new WalkRecorder(m_panel.GetCameraController(), m_panel.GetRenderer(), m_panel.GetViewHistory(),
                         &m_panel, m_panel.GetIcons().GetWalkIcon(0), m_panel.GetIcons().GetWalkIcon(1),
                         m_panel.GetViewportWidth(), m_panel.GetViewportHeight());
    m_panel.GetCameraController()->Redraw();
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetRecording(true);
    }
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnWalkRecordingStarted();
    }
    return true;
}

// Throws the recording away without giving it to the editor. Returns false when there is none, so
// other methods can call it without checking first.
bool StoryboardPlayback::CancelWalkRecording()
{
    if (!m_walkRecorder) {
        return false;
    }
    delete m_walkRecorder;
    m_walkRecorder = nullptr;
    if (m_panel.GetCameraController()) {
        m_panel.GetCameraController()->Redraw();
    }
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetRecording(false);
    }
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnWalkRecordingCancelled();
    }
    return true;
}

void StoryboardPlayback::FinishWalkRecording(WalkRecorder* recorder)
{
    // Accepts only the recorder that is active now; one that was replaced or is null is ignored.
    if (!recorder || recorder != m_walkRecorder) {
        return;
    }
    // Cleared before the editor and listeners are called, so a CancelWalkRecording from one of
    // them finds nothing and cannot delete the recorder a second time.
    m_walkRecorder = nullptr;
    if (m_panel.GetCameraController()) {
        m_panel.GetCameraController()->Redraw();
    }
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetRecording(false);
        // The editor must take what it needs during this call, because the recorder is deleted
        // right after. The caller must not use it afterwards either.
        m_panel.GetShotEditor()->TakeRecording(recorder);
    }
    delete recorder;
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnWalkRecordingFinished();
    }
}

// Passes the time and value on together with the camera's current pose; without a recording it
// does nothing.
void StoryboardPlayback::NotifyWalkRecorder(double time, intptr_t value)
{
    if (m_walkRecorder && m_panel.GetCameraController()) {
        m_walkRecorder->OnUpdate(value, time, *m_panel.GetCameraController()->GetCurrentPose());
    }
}

} // namespace Vireo
