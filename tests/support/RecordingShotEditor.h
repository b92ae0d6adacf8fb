/*
 * Display calls go to one ordered log, with their flag written as 1 or 0. SetVisible also sets
 * what IsOpen answers, and QueryApply returns whatever the test has put in applyAnswer. IsOpen and
 * CanMoveShot leave no trace in the log.
 */
#pragma once
// A shot editor for the camera library's tests: it records the display calls the library makes.

#include "VireoYMR/Core/Storyboard/ShotEditor.h"

#include <string>
#include <vector>

namespace ymrtest {

class RecordingShotEditor : public Vireo::ShotEditor
{
public:
    int32_t QueryApply(int, int, int) override
    {
        calls.push_back("QueryApply");
        return applyAnswer;
    }
    bool IsOpen() const override { return visible; }
    void SetPreviewMode(bool on) override
    {
        calls.push_back(std::string("SetPreviewMode(") + (on ? "1)" : "0)"));
    }
    void SetPlaying(bool on) override { calls.push_back(std::string("SetPlaying(") + (on ? "1)" : "0)")); }
    void SetRecording(bool on) override
    {
        calls.push_back(std::string("SetRecording(") + (on ? "1)" : "0)"));
    }
    bool CanMoveShot(Vireo::Sequence*, Vireo::Shot*, Vireo::Shot*) override { return true; }
    // The state changes along with the log, so IsOpen follows the last call made here; the two
    // numbers are not recorded.
    void SetVisible(bool on, int, int) override
    {
        visible = on;
        calls.push_back(std::string("SetVisible(") + (on ? "1)" : "0)"));
    }
    void SyncShot(bool toShot) override
    {
        calls.push_back(std::string("SyncShot(") + (toShot ? "1)" : "0)"));
    }

    std::vector<std::string> calls;
    int32_t applyAnswer = 0x101; // low byte 1: apply
    bool visible = false;
};

} // namespace ymrtest
