/*
 * Plays shots, sequences and whole models against a simulated clock and a host that records the
 * calls it gets. The panel learns of passed time at its next Update, so a test goes step by step:
 * advance, update, look at the state. For each shot the panel asks the host for a start, waits
 * until the shot's time has passed and moves on to the next. Fades, pausing, looping, previews and
 * walk recording are checked on top of that, as is deleting what has already been played.
 */
#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/Navigation/ApplicationParameters.h"
#include "VireoYMR/Core/Storyboard/DeleteSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteShotCommand.h"

#include "PanelFixture.h"
#include "support/SimulatedClock.h"

#include <cmath>

using namespace Vireo;

namespace {

class StoryboardPlayback : public ymrtest::PanelFixture
{
protected:
    // Steps frames of 1/32 s (exact in binary, so shots end on a frame) until the time has passed.
    void run(double seconds)
    {
        // Rounds up, so at least the given time passes: 3.0 s is exactly 96 frames, while 3.1 s
        // becomes 100 frames, or 3.125 s.
        const int frames = int(std::ceil(seconds * 32.0));
        for (int i = 0; i < frames; ++i) {
            // Advancing first means the last Update sees the full time; the other way round, a
            // shot would still be playing at its end.
            clock.advance(1.0 / 32.0);
            panel.Update(true);
        }
    }
    // The starts the controller saw, in order.
    std::vector<std::string> starts() const
    {
        std::vector<std::string> out;
        for (const std::string& c : host.calls) {
            // The match has to be at position 0, so calls such as SetCameraPose are left out.
            if (c.rfind("Start", 0) == 0 || c.rfind("Seek", 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    ymrtest::SimulatedClock clock;
};

// The half time is min(transition, duration) / 2, and alpha falls from 1 to 0 over it: 1 - 0.25 /
// 0.5 = 0.5, and 1 - 0.15 / 0.3 = 0.5.
TEST_F(StoryboardPlayback, ShotsFadeInFromBlackOverHalfTheirTransition)
{
    auto seqs = addSequences({1});
    Shot* shot = seqs[0]->GetShot(0);
    struct Case
    {
        const char* name;
        int kind;
        double duration, at;
        float alpha;
    } cases[] = {
        {"half time 0.5 s: alpha 0.5 at 0.25 s", 0, 3.0, 0.25, 0.5f},
        {"duration 0.6 s: half time 0.3 s", 0, 0.6, 0.15, 0.5f},
        {"kind 2 never fades", 2, 3.0, 0.25, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shot->transitionKind = c.kind;
        shot->transitionTime = 1.0;
        shot->duration = c.duration;
        ASSERT_TRUE(panel.PlayShot(shot));
        clock.advance(c.at);
        renderer.calls.clear();
        panel.Update(true);
        EXPECT_FLOAT_EQ(panel.GetFadeAlpha(), c.alpha);
        EXPECT_EQ(panel.GetFadeLevel(), 0.0f) << "black";
        EXPECT_EQ(renderer.count("FillRect"), c.alpha > 0 ? 1 : 0);
        panel.Stop();
    }
}

TEST_F(StoryboardPlayback, FadeOutTakesTheNextShotsHalfTimeAndLevel)
{
    auto seqs = addSequences({2});
    Shot* a = seqs[0]->GetShot(0);
    Shot* b = seqs[0]->GetShot(1);
    a->transitionKind = 2; // no fade in
    b->transitionKind = 1; // white, half time 0.5 s
    ASSERT_TRUE(panel.PlaySequence(seqs[0]));
    // The shot lasts 3 s, so 0.25 s remain. With the next shot's half time of 0.5 s the fade out
    // is halfway: 1 - 0.25 / 0.5 = 0.5.
    clock.advance(2.75); // 0.25 s before the end of a
    panel.Update(true);
    EXPECT_FLOAT_EQ(panel.GetFadeAlpha(), 0.5f);
    EXPECT_EQ(panel.GetFadeLevel(), 1.0f);
    clock.advance(0.25);
    panel.Update(true);
    EXPECT_EQ(panel.GetCurrentShot(), b);
    EXPECT_EQ(panel.GetFadeAlpha(), 1.0f) << "the next shot starts fully faded";
}

TEST_F(StoryboardPlayback, PauseAtOnePointTwoSecondsAndResumeSeeksThere)
{
    auto seqs = addSequences({2});
    ASSERT_TRUE(panel.PlaySequence(seqs[0]));
    clock.advance(1.2);
    panel.Update(true);
    ASSERT_TRUE(panel.Pause());
    EXPECT_TRUE(panel.IsPaused());
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_EQ(host.animation, nullptr) << "the animation was stopped";
    EXPECT_TRUE(log.saw("Stopped(1)"));
    run(5.0); // time passes while paused; nothing moves on
    host.calls.clear();
    ASSERT_TRUE(panel.Resume());
    // Resuming is a fresh start followed by a seek, in that order: there must be an animation
    // before it can be moved to 1.2 s.
    EXPECT_EQ(starts(), (std::vector<std::string>{"StartMoveToPose", "SeekAnimation(1.2)"}));
    EXPECT_EQ(host.calls.front(), "SetCameraPose") << "the shot starts again from its pose";
    EXPECT_EQ(panel.GetCurrentShot(), seqs[0]->GetShot(0));
    EXPECT_NEAR(host.animation->GetElapsed(), 1.2, 1e-9);
    // The call runs 58 frames, or 1.8125 s, which added to 1.2 just passes the shot's 3 s. Had the
    // shot begun again at 0, it would still be playing.
    run(1.8);
    EXPECT_EQ(panel.GetCurrentShot(), seqs[0]->GetShot(1)) << "the rest of the first shot only";

    panel.Stop();
    EXPECT_FALSE(panel.Resume()) << "nothing to resume after a stop";
}

// The playing shot sits at index 1 and slides to 0 when the first one goes. A position that did
// not follow would look for the next shot at index 2, which no longer exists, and the third shot
// would be skipped.
TEST_F(StoryboardPlayback, RemovingAnEarlierShotKeepsThePlayOrder)
{
    auto seqs = addSequences({3});
    Shot* first = seqs[0]->GetShot(0);
    Shot* second = seqs[0]->GetShot(1);
    Shot* third = seqs[0]->GetShot(2);
    ASSERT_TRUE(panel.PlaySequence(seqs[0]));
    run(3.0);
    ASSERT_EQ(panel.GetCurrentShot(), second);
    DeleteShotCommand remove(&panel, seqs[0], first);
    ASSERT_TRUE(remove.Do());
    EXPECT_TRUE(panel.IsPlaying()) << "the playing shot is still there";
    run(3.0);
    EXPECT_EQ(panel.GetCurrentShot(), third) << "the shot after the playing one, none skipped";
    EXPECT_TRUE(panel.IsPlaying());
}

TEST_F(StoryboardPlayback, RemovingAnEarlierSequenceKeepsThePlayOrder)
{
    auto seqs = addSequences({1, 2, 1});
    ASSERT_TRUE(panel.PlayModel(model));
    run(3.0);
    ASSERT_EQ(panel.GetPlaySequence(), seqs[1]);
    // The same shift one level up: sequence 1 of the model becomes sequence 0 while it plays the
    // first of its two shots.
    DeleteSequenceCommand remove(&panel, model, seqs[0]);
    ASSERT_TRUE(remove.Do());
    run(3.0);
    EXPECT_EQ(panel.GetCurrentShot(), seqs[1]->GetShot(1));
    run(3.0);
    EXPECT_EQ(panel.GetPlaySequence(), seqs[2]) << "the next sequence, not the one after it";
}

TEST_F(StoryboardPlayback, ModelPlaysEverySequenceThenStopsOrLoops)
{
    auto seqs = addSequences({2, 1});
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        panel.SetLoop(loop);
        host.calls.clear();
        ASSERT_TRUE(panel.PlayModel(model));
        // This makes 292 frames, or 9.125 s, enough for the third shot to end. A loop then adds a
        // fourth start, of the first shot again.
        run(9.0 + 0.1); // three shots of 3 s
        if (!loop) {
            EXPECT_FALSE(panel.IsPlaying());
            EXPECT_EQ(starts().size(), 3u);
            EXPECT_TRUE(log.saw("Stopped(0)"));
        } else {
            EXPECT_TRUE(panel.IsPlaying());
            EXPECT_EQ(panel.GetPlaySequence(), seqs[0]) << "back at the first sequence";
            EXPECT_EQ(panel.GetCurrentShot(), seqs[0]->GetShot(0));
            EXPECT_EQ(starts().size(), 4u);
        }
        panel.Stop();
    }
}

// Three keys bound two segments, so sections 0 and 1 are the whole way. The last key has nowhere
// to travel and gets a section of its own when it has a pause to hold.
TEST_F(StoryboardPlayback, PathSequenceEndsAfterTheSecondToLastShotUnlessTheLastPauses)
{
    auto seqs = addSequences({3}, true);
    Sequence* s = seqs[0];
    ASSERT_TRUE(panel.PlaySequence(s));
    run(s->GetDuration() + 0.2);
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_EQ(starts(), (std::vector<std::string>{"StartPathSection(0)", "StartPathSection(1)"}));

    host.calls.clear();
    s->GetShot(2)->pauseTime = 1.0;
    // The pause was written straight into the shot, so the path is rebuilt before playback uses
    // it.
    s->RebuildPath();
    ASSERT_TRUE(panel.PlaySequence(s));
    run(s->GetDuration() + 0.5);
    EXPECT_EQ(starts().back(), "StartPathSection(2)") << "the camera holds at the last key";
    run(1.0);
    EXPECT_FALSE(panel.IsPlaying());
}

TEST_F(StoryboardPlayback, PreviewPutsTheCameraBackOrRepeats)
{
    auto seqs = addSequences({1});
    Shot* shot = seqs[0]->GetShot(0);
    // Taken before the preview, which moves the camera to the shot's pose at once.
    const CameraPose before = host.camera;
    ASSERT_TRUE(panel.PreviewShot(shot, false));
    EXPECT_TRUE(panel.IsPreviewing());
    EXPECT_VEC_NEAR(host.camera.eye, shot->pose.eye, 0.0);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"SetPreviewMode(1)"}));
    run(3.1);
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_VEC_NEAR(host.camera.eye, before.eye, 0.0) << "the camera is back";
    EXPECT_EQ(editor.calls.back(), "SetPreviewMode(0)");

    host.calls.clear();
    ASSERT_TRUE(panel.PreviewShot(shot, true));
    // Starts fall at 0, 3, 6 and 9 s, hence four within the 9.125 s that pass.
    run(9.1);
    EXPECT_TRUE(panel.IsPlaying());
    EXPECT_EQ(starts().size(), 4u) << "played again until stopped";
    // Neither the repeat nor the loop setting may keep a preview alive once it is paused; the
    // camera goes back as it does after a normal end.
    panel.SetLoop(true);
    EXPECT_TRUE(panel.Pause()) << "pausing a preview stops it";
    EXPECT_FALSE(panel.IsPaused());
    EXPECT_VEC_NEAR(host.camera.eye, before.eye, 0.0);
}

TEST_F(StoryboardPlayback, RefusedStartsMoveOnAndGoToNeedsAnIdlePanel)
{
    auto seqs = addSequences({2});
    ViewHistory history;
    history.SetHost(&host);
    panel.SetViewHistory(&history);
    host.startResult = false;
    // The refusal shows in the return value, while the panel still counts as playing, so the next
    // Update can go on to the following shot.
    EXPECT_FALSE(panel.PlaySequence(seqs[0]));
    EXPECT_TRUE(panel.IsPlaying()) << "the panel stays in the playing state";
    EXPECT_EQ(history.GetCount(), 0) << "nothing recorded for a refused start";
    host.startResult = true;
    // The clock has not moved since the refusal: going on does not wait for the length of the
    // refused shot.
    panel.Update(true);
    EXPECT_EQ(panel.GetCurrentShot(), seqs[0]->GetShot(1)) << "moved on at the next frame";

    EXPECT_FALSE(panel.GoToPose(&seqs[0]->GetShot(0)->pose)) << "while playing";
    panel.Stop();
    host.calls.clear();
    ASSERT_TRUE(panel.GoToSequence(seqs[0]));
    EXPECT_EQ(host.moveToPose.duration, 0.25);
    EXPECT_TRUE(log.saw("GoTo"));
    const int entries = history.GetCount();
    // The run covers the 0.25 s of the camera move, so its end falls within it.
    run(0.3);
    EXPECT_GT(history.GetCount(), entries) << "the end of the move reaches the view history";
}

TEST_F(StoryboardPlayback, WalkRecordingRunsOneAtATimeAndNeedsAWalkableCamera)
{
    auto seqs = addSequences({1});
    // The walk is recorded into the shot open in the editor, so one is opened first; the last
    // check finds the result in this shot.
    panel.EditShot(seqs[0]->GetShot(0));
    ASSERT_TRUE(panel.StartWalkRecording());
    EXPECT_FALSE(panel.StartWalkRecording()) << "one at a time";
    EXPECT_TRUE(log.saw("WalkStarted"));
    EXPECT_FALSE(panel.OnMouseMove(10, 10)) << "the panel's pointer events pause";
    EXPECT_TRUE(panel.OnKeyDown(Storyboard::KeyStop)) << "key 8 cancels";
    EXPECT_TRUE(log.saw("WalkCancelled"));

    // A parallel camera is refused until walkFromAnyCamera is set; after that the start itself
    // changes the camera to perspective.
    host.camera.projection = CameraPose::kParallel;
    EXPECT_FALSE(panel.CanStartWalk());
    EXPECT_FALSE(panel.StartWalkRecording());
    host.params.walkFromAnyCamera = true;
    host.params.walkAdjustsFirstParam = true;
    EXPECT_TRUE(panel.CanStartWalk());
    ASSERT_TRUE(panel.StartWalkRecording());
    EXPECT_EQ(host.camera.projection, 0) << "switched to a perspective camera";
    EXPECT_DOUBLE_EQ(host.camera.params[0], 1.0 - kEpsilon);
    // The key returns false even though it ends the recording, so the logged event is what shows
    // the finish.
    EXPECT_FALSE(panel.OnKeyDown(Storyboard::KeyFinish));
    EXPECT_TRUE(log.saw("WalkFinished"));
    EXPECT_EQ(seqs[0]->GetShot(0)->type, Shot::kTypeRecordedPath);
}

} // namespace
