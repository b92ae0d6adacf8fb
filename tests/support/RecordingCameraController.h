#pragma once
// A camera controller for the camera library's tests: it records every call with the record it
// was given, and runs each started motion as a timed animation on the library's clock (see
// SimulatedClock), so that a test steps playback frame by frame. A motion lasts its record's
// duration; a path section the stretch of the timeline that belongs to its key.

#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Playback/CameraAnimation.h"
#include "VireoYMR/Core/Playback/CameraController.h"

#include "support/RecordingNavigationHost.h"

#include <memory>
#include <sstream>
#include <string>

namespace ymrtest {

class RecordingCameraController : public RecordingNavigationHostOf<Vireo::CameraController>
{
public:
    // Stands still: the tests watch the timing, not the camera.
    class Motion : public Vireo::CameraAnimation
    {
    public:
        using CameraAnimation::CameraAnimation;
        void PoseAt(double, Vireo::CameraPose&) const override {}
    };

    void SetCameraPose(const Vireo::CameraPose& pose) override
    {
        calls.push_back("SetCameraPose");
        camera = pose;
    }
    void Redraw() override { ++redraws; }

    bool StartPathSection(const Vireo::PathSectionParams* p) override
    {
        path = *p;
        double start = 0.0, end = 0.0;
        if (p->path) {
            p->path->GetKeySpan(p->index, start, end);
        }
        return start_("StartPathSection(" + std::to_string(p->index) + ")", end - start);
    }
    bool StartAdvance(const Vireo::AdvanceParams* p) override
    {
        advance = *p;
        return start_("StartAdvance", p->duration);
    }
    bool StartKeyframes(const Vireo::KeyframeParams* p) override
    {
        keyframes = *p;
        return start_("StartKeyframes", p->duration);
    }
    bool StartMoveToPose(const Vireo::MoveToPoseParams* p) override
    {
        moveToPose = *p;
        return start_("StartMoveToPose", p->duration);
    }
    bool StartTurn6(const Vireo::TurnParams* p) override
    {
        turn = *p;
        return start_("StartTurn6", p->duration);
    }
    bool StartMotion45(const Vireo::Motion45Params* p) override
    {
        motion45 = *p;
        return start_("StartMotion45", p->duration);
    }
    bool StartTurn7(const Vireo::TurnParams* p) override
    {
        turn = *p;
        return start_("StartTurn7", p->duration);
    }
    bool StartMotion23(const Vireo::Motion23Params* p) override
    {
        motion23 = *p;
        return start_("StartMotion23", p->duration);
    }
    bool StartMotion01(const Vireo::Motion01Params* p) override
    {
        motion01 = *p;
        return start_("StartMotion01", p->duration);
    }

    void StopAnimation() override
    {
        calls.push_back("StopAnimation");
        animation.reset();
    }
    void SeekAnimation(double seconds) override
    {
        std::ostringstream s;
        s << "SeekAnimation(" << seconds << ")";
        calls.push_back(s.str());
        if (animation) {
            animation->Seek(seconds);
        }
    }
    bool IsAnimating() override { return animation && !animation->IsFinished(); }
    Vireo::CameraAnimation* GetCurrentAnimation() override { return animation.get(); }

    // The name of the last start operation, "" when none was called.
    std::string lastStart() const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->rfind("Start", 0) == 0) {
                return *it;
            }
        }
        return "";
    }

    bool startResult = true; // what every start operation answers
    int redraws = 0;
    std::unique_ptr<Motion> animation;
    Vireo::PathSectionParams path;
    Vireo::AdvanceParams advance;
    Vireo::KeyframeParams keyframes;
    Vireo::MoveToPoseParams moveToPose;
    Vireo::TurnParams turn;
    Vireo::Motion45Params motion45;
    Vireo::Motion23Params motion23;
    Vireo::Motion01Params motion01;

private:
    // A refused start leaves no motion running.
    bool start_(const std::string& call, double duration)
    {
        calls.push_back(call);
        animation.reset(startResult ? new Motion(duration) : nullptr);
        return startResult;
    }
};

} // namespace ymrtest
