// Playing the storyboard on the host's camera: a model, a sequence or a shot, with pause, resume,
// stop, looping and fades between shots; previews for the shot editor; moves to a shot's pose;
// and walk recordings. The host's controller animates one shot at a time; each frame the panel
// looks whether it has ended and starts the next one.

#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Playback/CameraAnimation.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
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

void Storyboard::ClearPlayState()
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

bool Storyboard::StartShot(Shot* shot)
{
    if (!m_controller || !shot) {
        return false;
    }
    const CameraPose before = *m_controller->GetCurrentPose();
    m_controller->SetCameraPose(shot->pose);
    if (!shot->Play(m_controller)) {
        return false;
    }
    if (m_viewHistory) {
        m_viewHistory->LeaveView(before);
        m_historyPending = true;
    }
    return true;
}

bool Storyboard::BeginPlay(StoryboardModel* model, Sequence* sequence, Shot* shot)
{
    if (m_previewing && m_shotEditor) {
        m_shotEditor->SetPreviewMode(false);
    }
    if (m_shotEditor) {
        m_shotEditor->SetPlaying(true);
    }
    for (StoryboardListener* l : Listeners()) {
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

bool Storyboard::PlayModel(StoryboardModel* model)
{
    Sequence* first = model ? model->GetFirstSequence() : nullptr;
    if (!m_controller || !first || !first->GetFirstShot()) {
        return false;
    }
    return BeginPlay(model, first, first->GetFirstShot());
}

bool Storyboard::PlaySequence(Sequence* sequence)
{
    if (!m_controller || !sequence || !sequence->GetFirstShot()) {
        return false;
    }
    return BeginPlay(nullptr, sequence, sequence->GetFirstShot());
}

bool Storyboard::PlayShot(Shot* shot)
{
    if (!m_controller || !shot) {
        return false;
    }
    return BeginPlay(nullptr, nullptr, shot);
}

bool Storyboard::PreviewShot(Shot* shot, bool repeat)
{
    if (!m_controller || !shot) {
        return false;
    }
    ClearPlayState();
    m_playing = true;
    m_paused = false;
    m_savedElapsed = 0.0;
    m_previewing = true;
    m_currentShot = shot;
    m_previewRepeat = repeat;
    for (StoryboardListener* l : Listeners()) {
        l->OnPreviewShot(shot, repeat);
    }
    if (m_shotEditor) {
        m_shotEditor->SetPreviewMode(true);
    }
    m_controller->CapturePose(m_savedCameraPose);
    m_controller->SetCameraPose(shot->pose);
    return shot->Play(m_controller);
}

bool Storyboard::Stop()
{
    if (m_paused) {
        if (m_shotEditor) {
            m_shotEditor->SetPlaying(false);
        }
        m_paused = false;
        ClearPlayState();
        m_savedElapsed = 0.0;
        for (StoryboardListener* l : Listeners()) {
            l->OnStopped(false);
        }
        return true;
    }
    if (!m_controller || !m_playing) {
        return false;
    }
    if (m_controller->GetCurrentAnimation()) {
        m_controller->StopAnimation();
    }
    const bool previewing = m_previewing;
    ClearPlayState();
    m_previewing = previewing;
    if (m_shotEditor) {
        m_shotEditor->SetPlaying(false);
    }
    for (StoryboardListener* l : Listeners()) {
        l->OnStopped(false);
    }
    if (m_previewing) {
        m_previewing = false;
        m_controller->SetCameraPose(m_savedCameraPose);
        m_controller->Redraw();
        if (m_shotEditor) {
            m_shotEditor->SetPreviewMode(false);
        }
    }
    return true;
}

bool Storyboard::Pause()
{
    if (!m_controller || !m_playing || m_paused) {
        return false;
    }
    if (m_previewing) {
        return Stop();
    }
    CameraAnimation* animation = m_controller->GetCurrentAnimation();
    m_paused = true;
    StoryboardModel* model = m_playModel;
    Sequence* sequence = m_playSequence;
    const std::size_t sequenceIndex = m_playSequenceIndex;
    const std::size_t shotIndex = m_playShotIndex;
    Shot* shot = m_currentShot;
    m_savedElapsed = animation ? animation->GetElapsed() : 0.0;
    for (StoryboardListener* l : Listeners()) {
        l->OnStopped(true);
    }
    if (animation) {
        m_controller->StopAnimation();
    }
    ClearPlayState();
    m_savedModel = model;
    m_savedSequence = sequence;
    m_savedSequenceIndex = sequenceIndex;
    m_savedShotIndex = shotIndex;
    m_savedShot = shot;
    return true;
}

bool Storyboard::Resume()
{
    if (!m_controller || m_playing || !m_paused) {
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
    for (StoryboardListener* l : Listeners()) {
        l->OnResumed();
    }
    if (!shot && sequence) {
        shot = sequence->GetShot(shotIndex);
        if (!shot) {
            shot = sequence->GetFirstShot();
        }
        m_currentShot = shot;
    }
    if (!shot) {
        m_savedElapsed = 0.0;
        return true;
    }
    // The shot starts again from its start pose and is advanced to where it was paused.
    if (StartShot(shot) && m_savedElapsed > 0.0) {
        m_controller->SeekAnimation(m_savedElapsed);
    }
    m_savedElapsed = 0.0;
    return true;
}

void Storyboard::StopAll()
{
    if (m_mode == Editing && !m_playing && !m_paused) {
        Stop();
        CancelWalkRecording();
    }
}

Shot* Storyboard::FollowingShot(bool advance)
{
    if (m_playSequence) {
        Sequence* sequence = m_playSequence;
        const std::size_t count = sequence->GetShotCount();
        const Shot* last = sequence->GetShot(count - 1);
        // In path mode the last shot is only the path's end point, unless the camera pauses there.
        const bool pathEnd = sequence->GetPathMode() == Sequence::kPathMode && count >= 2 &&
                             m_playShotIndex == count - 2 && last && last->pauseTime == 0.0;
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
        if (advance && shot) {
            m_playSequence = next;
            m_playSequenceIndex = sequenceIndex;
            m_playShotIndex = shotIndex;
        }
        return shot;
    }
    if (m_previewing) {
        return m_previewRepeat ? m_currentShot : nullptr;
    }
    return m_loop ? m_currentShot : nullptr;
}

void Storyboard::PlaybackStep(float& alpha, float& level)
{
    alpha = 0.0f;
    float half = 0.0f;
    level = 0.0f;
    if (m_currentShot) {
        m_currentShot->GetTransition(half, level);
    }
    if (m_controller->IsAnimating()) {
        CameraAnimation* animation = m_playing ? m_controller->GetCurrentAnimation() : nullptr;
        if (!animation) {
            return;
        }
        const float elapsed = float(animation->GetElapsed());
        if (elapsed < half) {
            alpha = 1.0f - elapsed / half; // fading in
            return;
        }
        const float progress = float(animation->GetProgress());
        if (progress > 0.0f) {
            const float remaining = elapsed / progress - elapsed;
            float nextHalf = 0.0f;
            if (Shot* next = FollowingShot(false)) {
                next->GetTransition(nextHalf, level);
            } else if (m_previewing) {
                nextHalf = half;
            }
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
        Stop(); // a preview puts the camera back
        return;
    }
    m_currentShot = next;
    next->GetTransition(half, level);
    // Follow-on shots are not separate moves for the view history.
    m_controller->SetCameraPose(next->pose);
    next->Play(m_controller);
    if (half > 0.0f) {
        alpha = 1.0f;
    }
}

bool Storyboard::GoToPose(const CameraPose* pose)
{
    if (m_playing || m_paused || !m_controller || !pose) {
        return false;
    }
    Stop();
    CancelWalkRecording();
    for (StoryboardListener* l : Listeners()) {
        l->OnGoToPose(pose);
    }
    MoveToPoseParams params;
    params.pose = *pose;
    params.weight = 1.0;
    params.duration = kGoToDuration;
    if (!m_controller->StartMoveToPose(&params)) {
        return false;
    }
    if (m_viewHistory) {
        m_viewHistory->LeaveView(*m_controller->GetCurrentPose());
        m_historyPending = true;
    }
    return true;
}

bool Storyboard::GoToSequence(Sequence* sequence)
{
    Shot* first = sequence ? sequence->GetFirstShot() : nullptr;
    return first && GoToPose(&first->pose);
}

bool Storyboard::ShowSequenceProperties(Sequence* sequence)
{
    if (m_playing || m_paused || !m_controller || !sequence) {
        return false;
    }
    Stop();
    CancelWalkRecording();
    for (StoryboardListener* l : Listeners()) {
        l->OnSequenceProperties(sequence);
    }
    return true;
}

bool Storyboard::CanStartWalk() const
{
    if (m_mode != Editing || !m_controller || !m_renderer || m_walkRecorder) {
        return false;
    }
    if (m_controller->GetCurrentPose()->projection == 0) {
        return true;
    }
    const ApplicationParameters* settings = m_controller->GetNavigationSettings();
    return settings && settings->walkFromAnyCamera;
}

bool Storyboard::StartWalkRecording()
{
    if (m_mode != Editing || m_walkRecorder || !m_controller || !m_renderer) {
        return false;
    }
    CameraPose pose = *m_controller->GetCurrentPose();
    if (pose.projection != 0 || pose.poseFlag != 0) {
        // Walking needs a plain perspective camera; the settings say whether to switch to one.
        const ApplicationParameters* settings = m_controller->GetNavigationSettings();
        if (!settings || !settings->walkFromAnyCamera) {
            return false;
        }
        pose.projection = 0;
        pose.poseFlag = 0;
        if (settings->walkAdjustsFirstParam) {
            pose.params[0] = 1.0 - kEpsilon;
        }
        m_controller->SetCameraPose(pose);
    }
    m_walkRecorder = new WalkRecorder(m_controller, m_renderer, m_viewHistory, this, m_walkIcons[0],
                                      m_walkIcons[1], m_viewportWidth, m_viewportHeight);
    m_controller->Redraw();
    if (m_shotEditor) {
        m_shotEditor->SetRecording(true);
    }
    for (StoryboardListener* l : Listeners()) {
        l->OnWalkRecordingStarted();
    }
    return true;
}

bool Storyboard::CancelWalkRecording()
{
    if (!m_walkRecorder) {
        return false;
    }
    delete m_walkRecorder;
    m_walkRecorder = nullptr;
    if (m_controller) {
        m_controller->Redraw();
    }
    if (m_shotEditor) {
        m_shotEditor->SetRecording(false);
    }
    for (StoryboardListener* l : Listeners()) {
        l->OnWalkRecordingCancelled();
    }
    return true;
}

void Storyboard::FinishWalkRecording(WalkRecorder* recorder)
{
    if (!recorder || recorder != m_walkRecorder) {
        return;
    }
    m_walkRecorder = nullptr;
    if (m_controller) {
        m_controller->Redraw();
    }
    if (m_shotEditor) {
        m_shotEditor->SetRecording(false);
        m_shotEditor->TakeRecording(recorder);
    }
    delete recorder;
    for (StoryboardListener* l : Listeners()) {
        l->OnWalkRecordingFinished();
    }
}

void Storyboard::NotifyWalkRecorder(double time, intptr_t value)
{
    if (m_walkRecorder && m_controller) {
        m_walkRecorder->OnUpdate(value, time, *m_controller->GetCurrentPose());
    }
}

} // namespace Vireo
