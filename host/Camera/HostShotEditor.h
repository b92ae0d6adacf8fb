#pragma once
// The host's shot editor without a window: it edits one shot at a time and shows nothing, so the
// shot itself is the only copy of its values.

#include "VireoYMR/Core/Storyboard/ShotEditor.h"

namespace ymr::host {

class HostShotEditor : public Vireo::ShotEditor
{
public:
    int32_t QueryApply(int a, int b, int c) override;
    bool IsOpen() const override { return m_visible; }
    void SetPreviewMode(bool on) override;
    void SetPlaying(bool playing) override;
    void SetRecording(bool recording) override { m_recording = recording; }
    bool CanMoveShot(Vireo::Sequence* sequence, Vireo::Shot* shot, Vireo::Shot* before) override;
    void SetVisible(bool visible, int a, int b) override { m_visible = visible; }
    void SyncShot(bool toShot) override;

    bool Recording() const { return m_recording; }

private:
    bool m_visible = false;
    bool m_recording = false;
};

} // namespace ymr::host
