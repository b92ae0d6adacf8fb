/*
 * Keeps one edited shot and the host's view in step while the storyboard plays, records or redraws
 * that shot. Leaving a shot follows a fixed order: a recording is cancelled, the view's edits go
 * into the shot, playback stops and the icons are refreshed. Code that fills the shot itself ends
 * with SyncShot(false), because the next leave would otherwise write the view's old values over
 * the new ones. Playback and recording requests go to the attached storyboard and answer false
 * without one.
 */
#include "VireoYMR/Core/Storyboard/ShotEditor.h"

#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"

#include <cmath>

namespace Vireo {

// The view's edits go into the shot, playback stops and the shot's icons show its new state.
void ShotEditor::LeaveShot()
{
    StopRecording();
    SyncShot(true);
    if (m_storyboard) {
        m_storyboard->Stop();
        m_storyboard->RefreshShotIcons(m_sequence, m_shot);
    }
}

bool ShotEditor::SetShot(Sequence* sequence, Shot* shot, bool flagA, bool flagB)
{
    StopRecording();
    if (m_shot) {
        // Must run while m_sequence and m_shot still name the old shot, since LeaveShot works on
        // those fields.
        LeaveShot();
    }
    m_sequence = sequence;
    m_shot = shot;
    m_flagA = flagA;
    m_flagB = flagB;
    if (sequence && shot) {
        SyncShot(false);
    } else {
        SetVisible(false, 0, 0);
    }
    return true;
}

bool ShotEditor::Show(int, int a, int b)
{
    if (!m_sequence || !m_shot) {
        return false;
    }
    SetVisible(true, a, b);
    return true;
}

bool ShotEditor::ApplyTypeDefaults(int a, int b, int c)
{
    if (!m_storyboard) {
        return false;
    }
    // A nonzero low byte writes the view's edits into the shot; zero reloads the view from the
    // shot instead. An answer of 0x100 therefore counts as zero.
    SyncShot((QueryApply(a, b, c) & 0xFF) != 0);
    if (!Shot::ResetMotion(m_shot)) {
        return false;
    }
    SyncShot(false);
    return true;
}

void ShotEditor::Close()
{
    LeaveShot();
}

bool ShotEditor::CanStartRecording() const
{
    return m_storyboard && m_storyboard->CanStartWalk();
}

bool ShotEditor::StartRecording()
{
    return m_storyboard && m_storyboard->StartWalkRecording();
}

bool ShotEditor::IsRecording() const
{
    return m_storyboard && m_storyboard->IsWalkRecording();
}

bool ShotEditor::StopRecording()
{
    return m_storyboard && m_storyboard->CancelWalkRecording();
}

bool ShotEditor::IsPlaying() const
{
    return m_storyboard && m_storyboard->IsPlaying();
}

bool ShotEditor::Play(bool repeat)
{
    if (m_storyboard && m_storyboard->IsPlaying()) {
        m_storyboard->Stop();
        // False here means that a running play was stopped, not that a start failed.
        return false;
    }
    LeaveShot();
    return m_storyboard && m_storyboard->PreviewShot(m_shot, repeat);
}

void ShotEditor::CaptureView()
{
    // Edits to fields other than the pose are saved here, before the reload at the end.
    SyncShot(true);
    CameraController* controller = m_storyboard ? m_storyboard->GetCameraController() : nullptr;
    if (controller && m_shot) {
        CameraPose pose;
        controller->CapturePose(pose);
        pose.poseFlag = 0;
        m_shot->pose = pose;
    }
    StopRecording();
    if (m_storyboard) {
        m_storyboard->Stop();
        m_storyboard->RefreshShotIcons(m_sequence, m_shot);
    }
    // The view shows the captured pose; applying the view's older values would undo the capture.
    SyncShot(false);
}

void ShotEditor::TakeRecording(WalkRecorder* recorder)
{
    if (!recorder) {
        return;
    }
    if (m_sequence && m_shot) {
        Shot& shot = *m_shot;
        shot.type = Shot::kTypeRecordedPath;
        shot.pose = recorder->StartPose();
        shot.motionVariant = 0;
        shot.ClearRecordedKeys();
        double t = 0.0;
        shot.AddRecordedKey(recorder->StartPose(), 0.0);
        const auto& steps = recorder->TimeSteps();
        const auto& poses = recorder->Poses();
        // Stops at the shorter list. Steps of 0.5 and 0.25 give keys at 0.0, 0.5 and 0.75, and a
        // duration of 0.8.
        for (std::size_t i = 0; i < poses.size() && i < steps.size(); ++i) {
            t += steps[i];
            shot.AddRecordedKey(poses[i], t);
        }
        // Up to the next tenth; the tolerance keeps a sum like 20 × 0.1 (2.0000000000000004) at 2.0.
        shot.duration = std::ceil(10.0 * t - 1e-6) * 0.1;
        if (m_storyboard) {
            m_storyboard->RefreshShotIcons(m_sequence, m_shot);
        }
    }
    SyncShot(false);
}

} // namespace Vireo
