#pragma once
// A visible storyboard panel 600 pixels wide with the recording doubles, and pointer gestures in
// viewport pixels. With the default margins the sequence tiles' centres lie at y 94 and, unscrolled,
// x 94 + 134 i; the expanded sequence's shot tiles at y 197; the control bar's buttons at y 258.

#include "StoryboardFixture.h"

#include "VireoYMR/Core/Storyboard/StoryboardListener.h"

#include <algorithm>

namespace ymrtest {

// Records the panel's notifications as short texts.
struct ListenerLog : Vireo::StoryboardListener
{
    void OnShown(int32_t mode) override { events.push_back("Shown(" + std::to_string(mode) + ")"); }
    void OnHidden() override { events.push_back("Hidden"); }
    void OnAction(int32_t code) override { events.push_back("Action(" + std::to_string(code) + ")"); }
    void OnStoryboardChanged() override { events.push_back("Changed"); }
    void OnPlayModel(Vireo::StoryboardModel*) override { events.push_back("PlayModel"); }
    void OnPlaySequence(Vireo::Sequence*) override { events.push_back("PlaySequence"); }
    void OnPlayShot(Vireo::Shot*) override { events.push_back("PlayShot"); }
    void OnPreviewShot(Vireo::Shot*, bool repeat) override
    {
        events.push_back(std::string("Preview(") + (repeat ? "1)" : "0)"));
    }
    void OnStopped(bool paused) override
    {
        events.push_back(std::string("Stopped(") + (paused ? "1)" : "0)"));
    }
    void OnResumed() override { events.push_back("Resumed"); }
    void OnSequenceProperties(Vireo::Sequence*) override { events.push_back("Properties"); }
    void OnGoToPose(const Vireo::CameraPose*) override { events.push_back("GoTo"); }
    void OnWalkRecordingStarted() override { events.push_back("WalkStarted"); }
    void OnWalkRecordingCancelled() override { events.push_back("WalkCancelled"); }
    void OnWalkRecordingFinished() override { events.push_back("WalkFinished"); }

    bool saw(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> events;
};

class PanelFixture : public StoryboardFixture
{
protected:
    static constexpr int kSequenceY = 94;
    static constexpr int kShotY = 197;
    static constexpr int kBarY = 258;

    void SetUp() override
    {
        StoryboardFixture::SetUp();
        panel.SetViewportSize(600, 400);
        panel.SetVisible(true);
        panel.AddListener(&log);
        clearCalls();
    }
    void clearCalls()
    {
        host.calls.clear();
        renderer.calls.clear();
        editor.calls.clear();
        log.events.clear();
    }
    // Sequences named "S1", "S2", ... with the given numbers of shots, appended to the model.
    std::vector<Vireo::Sequence*> addSequences(const std::vector<int>& shotCounts, bool pathMode = false)
    {
        std::vector<Vireo::Sequence*> out;
        for (size_t i = 0; i < shotCounts.size(); ++i) {
            std::vector<std::wstring> shots;
            for (int k = 0; k < shotCounts[i]; ++k) {
                shots.push_back(L"s" + std::to_wstring(i + 1) + L"." + std::to_wstring(k + 1));
            }
            out.push_back(sequence(L"S" + std::to_wstring(i + 1), shots, pathMode));
            panel.AppendSequence(out.back());
        }
        return out;
    }
    static int sequenceX(int i) { return 94 + 134 * i; }
    static int shotX(int i) { return 63 + 70 * i; } // shots of the first sequence, unscrolled

    void move(int x, int y) { panel.OnMouseMove(x, y); }
    // Moves there, presses and releases the left button without moving: a click.
    bool click(int x, int y)
    {
        move(x, y);
        panel.OnLeftButtonDown(x, y);
        return panel.OnLeftButtonUp(x, y);
    }
    // Expands sequence tile i by clicking it.
    void expand(int i) { click(sequenceX(i), kSequenceY); }

    ListenerLog log;
};

} // namespace ymrtest
