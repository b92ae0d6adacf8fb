#pragma once
// Records a walk through the model: every new camera pose that a navigation reports is stored
// with the time since the previous report; the shot editor turns the recording into a shot of
// recorded keys. While it exists it draws the walking banner, keeps the cursor in step with the
// running navigation and answers the keys that end the recording (8 cancels, 13 finishes).
//
// The storyboard panel creates and destroys the recorder; the host, renderer, view history,
// panel and icons are not owned.

#include "VireoYMR/Core/History/OperationObserver.h"
#include "VireoYMR/VireoYMRExport.h"

#include <vector>

namespace Vireo {

class Icon2D;
class NavigationHost;
class Renderer;
class Storyboard;
class ViewHistory;

class VIREO_YMR_EXPORT WalkRecorder : public OperationObserver
{
public:
    static constexpr int kKeyCancel = 8;
    static constexpr int kKeyFinish = 13;

    WalkRecorder(NavigationHost* host, Renderer* renderer, ViewHistory* viewHistory, Storyboard* storyboard,
                 Icon2D* walkIcon, Icon2D* spareIcon, int viewportWidth, int viewportHeight);
    ~WalkRecorder() override;
    WalkRecorder(const WalkRecorder&) = delete;
    WalkRecorder& operator=(const WalkRecorder&) = delete;

    void OnBegin() override;
    // Stores the pose and dt unless the pose equals the last stored one (then both are dropped,
    // so standing still does not lengthen the recording). Stored poses carry poseFlag 0.
    void OnUpdate(intptr_t value, double dt, const CameraPose& pose) override;
    // Puts the normal cursor back.
    void OnEnd() override;

    // The panel's pointer events; the recorder takes none of them.
    bool OnMouseMove(int x, int y);
    bool OnButtonDown(int x, int y);
    bool OnButtonUp(int x, int y);
    bool OnDragButtonDown(int x, int y);
    // Key 8 cancels the recording (true: the key was used); key 13 finishes it into the edited
    // shot. Either may destroy this recorder before the call returns.
    bool OnKey(int key);
    // Draws the banner centred at the top of the view and updates the cursor.
    void Draw();

    // Walking: switches the host from flying to the height navigation at the press position
    // (StartWalk) and back to flying at the release position (StopWalk), telling the view
    // history about both moves. They act only while the recorder is active.
    void SetActive(bool on) { m_active = on; }
    bool IsActive() const { return m_active; }
    void SetPressPosition(int x, int y);
    void SetReleasePosition(int x, int y);
    void StartWalk();
    void StopWalk();
    bool IsWalking() const { return m_walking; }
    // Cancels the recording like key 8.
    void Cancel();

    const CameraPose& StartPose() const { return m_startPose; }
    const std::vector<double>& TimeSteps() const { return m_timeSteps; }
    const std::vector<CameraPose>& Poses() const { return m_poses; }
    Icon2D* SpareIcon() const { return m_spareIcon; }

private:
    const CameraPose* CurrentPose() const;

    NavigationHost* m_host;
    Renderer* m_renderer;
    ViewHistory* m_viewHistory;
    Storyboard* m_storyboard;
    Icon2D* m_walkIcon;
    Icon2D* m_spareIcon;
    int m_viewportWidth;
    int m_viewportHeight;
    bool m_active = false;
    int m_pressX = 0;
    int m_pressY = 0;
    int m_releaseX = 0;
    int m_releaseY = 0;
    int m_walkX = 0;
    int m_walkY = 0;
    bool m_walking = false;
    double m_heightOffset = 0.0; // height fraction at the start of a walk, less 0.5
    CameraPose m_startPose;
    std::vector<double> m_timeSteps;
    std::vector<CameraPose> m_poses;
};

} // namespace Vireo
