/*
 * Gathers camera poses and their time steps in two parallel lists and steers the host between two
 * navigations while doing so. OnUpdate fills the lists; StartWalk and StopWalk swap Fly for Height
 * and back, using the positions set beforehand, and put each swap between LeaveView and EnterView
 * so that the history sees one finished move. OnKey and Cancel hand control to the storyboard
 * last, because that call may destroy the recorder.
 */
#include "VireoYMR/Core/History/WalkRecorder.h"

#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Navigation/FlyOperation.h"
#include "VireoYMR/Core/Navigation/HeightOperation.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"

namespace Vireo {

WalkRecorder::WalkRecorder(NavigationHost* host, Renderer* renderer, ViewHistory* viewHistory,
                           Storyboard* storyboard, Icon2D* walkIcon, Icon2D* spareIcon, int viewportWidth,
                           int viewportHeight)
    : m_host(host), m_renderer(renderer), m_viewHistory(viewHistory), m_storyboard(storyboard),
      m_walkIcon(walkIcon), m_spareIcon(spareIcon), m_viewportWidth(viewportWidth),
      m_viewportHeight(viewportHeight)
{
}

WalkRecorder::~WalkRecorder() = default;

void WalkRecorder::OnBegin() {}

void WalkRecorder::OnUpdate(intptr_t, double dt, const CameraPose& pose)
{
    // Compares with the last stored pose, not the last reported one, so a slow drift is stored
    // once it adds up beyond the tolerance. Reports A, A, B leave two poses and two steps.
    if (!m_poses.empty() && PosesEqual(&pose, &m_poses.back())) {
        return;
    }
    // Copied before poseFlag is cleared below, so the start pose keeps the flag it was reported
    // with.
    if (m_poses.empty()) {
        m_startPose = pose;
    }
    m_timeSteps.push_back(dt);
    m_poses.push_back(pose);
    m_poses.back().poseFlag = 0;
}

void WalkRecorder::OnEnd()
{
    if (m_renderer) {
        m_renderer->SetCursor(Renderer::kDefaultCursor);
    }
}

bool WalkRecorder::OnMouseMove(int, int)
{
    return false;
}

bool WalkRecorder::OnButtonDown(int, int)
{
    return false;
}

bool WalkRecorder::OnButtonUp(int, int)
{
    return false;
}

bool WalkRecorder::OnDragButtonDown(int, int)
{
    return false;
}

bool WalkRecorder::OnKey(int key)
{
    if (key == kKeyCancel) {
        Cancel();
        return true;
    }
    // No member may be touched after this call, since the recorder can be gone by then.
    if (key == kKeyFinish && m_storyboard) {
        m_storyboard->FinishWalkRecording(this);
    }
    return false;
}

void WalkRecorder::Cancel()
{
    // The cursor has to be reset first: m_renderer may no longer exist as a member once the
    // storyboard has cancelled.
    if (m_renderer) {
        m_renderer->SetCursor(Renderer::kDefaultCursor);
    }
    if (m_storyboard) {
        m_storyboard->CancelWalkRecording();
    }
}

void WalkRecorder::Draw()
{
    if (!m_host || !m_renderer) {
        return;
    }
    const double hw = 0.5 * double(m_viewportWidth);
    const double hh = 0.5 * double(m_viewportHeight);
    if (m_renderer->BeginOverlay(Rect(hw, hh, hw, hh), m_host->GetCamera(), 0)) {
        if (m_walkIcon) {
            m_walkIcon->SetCenter(hw, m_walkIcon->GetHeight());
            m_renderer->DrawIcon(m_walkIcon);
        }
        m_renderer->EndOverlay();
    }
    // The banner is drawn even while inactive; only the cursor depends on m_active.
    if (!m_active) {
        return;
    }
    if (m_walking) {
        // When no Fly navigation is found the cast gives null and the cursor stays as it was.
        m_renderer->SetCursor(0);
    } else if (auto* fly = dynamic_cast<FlyOperation*>(m_host->FindNavigation(Operation::Fly))) {
        m_renderer->SetCursor(fly->CursorShape());
    }
}

void WalkRecorder::SetPressPosition(int x, int y)
{
    m_pressX = x;
    m_pressY = y;
}

void WalkRecorder::SetReleasePosition(int x, int y)
{
    m_releaseX = x;
    m_releaseY = y;
}

const CameraPose* WalkRecorder::CurrentPose() const
{
    return m_host ? m_host->GetCamera() : nullptr;
}

void WalkRecorder::StartWalk()
{
    if (!m_active || m_walking || !m_host) {
        return;
    }
    m_host->EndNavigation(Operation::Fly);
    if (m_viewHistory) {
        m_viewHistory->LeaveView(*CurrentPose());
    }
    // The host counts y from the bottom of the viewport.
    m_host->BeginNavigation(Operation::Height, m_pressX, m_viewportHeight - m_pressY - 1);
    // Looked up only after BeginNavigation has started it. A fraction of 0.75 gives an offset of
    // 0.25; without the operation the offset is 0.
    auto* height = dynamic_cast<HeightOperation*>(m_host->FindNavigation(Operation::Height));
    m_heightOffset = height ? height->HeightFraction() - 0.5 : 0.0;
    m_walkX = m_pressX;
    m_walkY = m_pressY;
    m_walking = true;
    if (m_viewHistory) {
        m_viewHistory->EnterView(*CurrentPose());
    }
}

// Tests m_walking rather than m_active, so a walk can still be ended after deactivation; Height
// then stops without Fly being resumed.
void WalkRecorder::StopWalk()
{
    if (!m_walking) {
        return;
    }
    if (m_host) {
        m_host->EndNavigation(Operation::Height);
    }
    if (m_viewHistory && m_host) {
        m_viewHistory->LeaveView(*CurrentPose());
    }
    if (m_active && m_host) {
        // The flip maps row 0 to the highest one: in a viewport 600 high, y = 10 becomes 589.
        m_host->BeginNavigation(Operation::Fly, m_releaseX, m_viewportHeight - m_releaseY - 1);
    }
    if (m_viewHistory && m_host) {
        m_viewHistory->EnterView(*CurrentPose());
    }
    m_walking = false;
}

} // namespace Vireo
