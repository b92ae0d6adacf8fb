/*
 * Checks how the shot editor, its panel and the walk recorder change a shot, and then the motion
 * defaults and list operations on their own. The fixture puts a two-shot sequence into the panel's
 * model, and the tests compare the call log of the recording editor. In that log SyncShot(1)
 * stands for applying the edits to the shot and SyncShot(0) for showing the shot. Logs are cleared
 * right before the step under test, because the comparisons cover whole logs or their first and
 * last entries.
 */
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/History/WalkRecorder.h"

#include "StoryboardFixture.h"

#include <cmath>

using namespace Vireo;

namespace {

using Calls = std::vector<std::string>;

class ShotEditorTest : public ymrtest::StoryboardFixture
{
protected:
    void SetUp() override
    {
        // The base must run first: it creates the model that the sequence is appended to, and
        // GoogleTest calls just this override.
        StoryboardFixture::SetUp();
        seq = sequence(L"S", {L"a", L"b"});
        model->AppendSequence(seq);
        a = seq->GetShot(0);
        b = seq->GetShot(1);
    }
    // A recording of the given time steps, each at a new pose.
    static void record(WalkRecorder& r, const std::vector<double>& steps)
    {
        // x grows by one per step, so no two recorded poses are equal. n steps give n + 1 keys,
        // because the start pose becomes the key at time 0.
        double x = 0;
        for (double dt : steps) {
            r.OnUpdate(0, dt, ymrtest::lookAt({x, -10, 0}, {x, 0, 0}));
            x += 1;
        }
    }

    // Borrowed pointers: once appended, the sequence belongs to the model and the shots to the
    // sequence, so nothing is deleted here.
    Sequence* seq = nullptr;
    Shot* a = nullptr;
    Shot* b = nullptr;
};

// The order in the log matters: the old shot gets its edits before the new one is shown, or the
// new shot's values would overwrite them. Setting no shot still applies the old one, then hides
// the editor, and Show then refuses.
TEST_F(ShotEditorTest, SwitchingShotsAppliesTheOldAndShowsTheNew)
{
    EXPECT_TRUE(editor.SetShot(seq, a, true, false));
    EXPECT_EQ(editor.calls, Calls{"SyncShot(0)"});
    EXPECT_TRUE(editor.FlagA());
    EXPECT_TRUE(editor.Show(0, 1, 2));
    editor.calls.clear();
    renderer.calls.clear();
    editor.SetShot(seq, b, false, false);
    EXPECT_EQ(editor.calls, (Calls{"SyncShot(1)", "SyncShot(0)"}));
    EXPECT_EQ(renderer.count("CreateThumbnail(62x45)"), 1) << "the left shot's icons were refreshed";
    EXPECT_NE(panel.GetShotThumbnail(a), nullptr);
    editor.calls.clear();
    editor.SetShot(nullptr, nullptr, false, false);
    EXPECT_EQ(editor.calls, (Calls{"SyncShot(1)", "SetVisible(0)"}));
    EXPECT_FALSE(editor.Show(0, 1, 2));
}

// Only the duration is rounded; the key times stay as recorded. Steps of 0.41 three times put the
// last key at 1.23 while the duration becomes 1.3. Twenty additions of 0.1 end slightly above 2 in
// binary, so a bare round-up to tenths would give 2.1 instead of the expected 2.0.
TEST_F(ShotEditorTest, RecordingBecomesARecordedPathShotRoundedUpToATenth)
{
    struct Case
    {
        const char* name;
        std::vector<double> steps;
        double duration;
    } cases[] = {
        {"1.23 s", {0.41, 0.41, 0.41}, 1.3},
        {"exactly 2 s in twenty frames", std::vector<double>(20, 0.1), 2.0},
        {"a single pose", {0.05}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.SetShot(seq, a, false, false);
        WalkRecorder r(&host, &renderer, nullptr, &panel, nullptr, nullptr, 800, 600);
        record(r, c.steps);
        editor.calls.clear();
        editor.TakeRecording(&r);
        EXPECT_EQ(a->type, Shot::kTypeRecordedPath);
        EXPECT_EQ(a->motionVariant, 0);
        EXPECT_DOUBLE_EQ(a->duration, c.duration);
        ASSERT_EQ(a->GetRecordedKeyCount(), c.steps.size() + 1);
        EXPECT_EQ(a->recordedKeys[0].time, 0.0);
        EXPECT_VEC_NEAR(a->recordedKeys[0].pose.eye, r.StartPose().eye, 0.0);
        EXPECT_VEC_NEAR(a->pose.eye, r.StartPose().eye, 0.0);
        double t = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            t += c.steps[i];
            EXPECT_DOUBLE_EQ(a->recordedKeys[i + 1].time, t);
        }
        // The last call shows the shot again, so the editor displays the new type and duration.
        EXPECT_EQ(editor.calls.back(), "SyncShot(0)");
    }

    // Without a shot the recording has nowhere to go, and the shot edited before must keep its
    // duration.
    editor.SetShot(nullptr, nullptr, false, false);
    WalkRecorder r(&host, &renderer, nullptr, &panel, nullptr, nullptr, 800, 600);
    record(r, {0.5});
    editor.calls.clear();
    const double before = a->duration;
    editor.TakeRecording(&r);
    EXPECT_EQ(editor.calls, Calls{"SyncShot(0)"}) << "no shot: only the view is refreshed";
    EXPECT_EQ(a->duration, before);
}

// Follows a recording from the editor through the panel's recorder and back. The finish key takes
// the recording into the shot, with 0.25 + 0.25 giving 0.5; the cancel key drops it and restores
// the default cursor. The two keys also differ in what OnKeyDown returns: false for finish, true
// for cancel.
TEST_F(ShotEditorTest, WalkRecordingRunsThroughThePanel)
{
    panel.EditShot(a);
    editor.calls.clear();
    ASSERT_TRUE(editor.CanStartRecording());
    ASSERT_TRUE(editor.StartRecording());
    EXPECT_TRUE(editor.IsRecording());
    EXPECT_FALSE(panel.StartWalkRecording()) << "one recording at a time";
    record(*panel.GetWalkRecorder(), {0.25, 0.25});
    panel.Update(true);
    EXPECT_EQ(renderer.count("DrawIcon"), 1) << "the banner";
    EXPECT_FALSE(panel.OnKeyDown(WalkRecorder::kKeyFinish));
    EXPECT_FALSE(editor.IsRecording());
    EXPECT_EQ(a->type, Shot::kTypeRecordedPath);
    EXPECT_DOUBLE_EQ(a->duration, 0.5);
    EXPECT_EQ(editor.calls.front(), "SetRecording(1)");

    ASSERT_TRUE(editor.StartRecording());
    record(*panel.GetWalkRecorder(), {1.0});
    EXPECT_TRUE(panel.OnKeyDown(WalkRecorder::kKeyCancel));
    EXPECT_FALSE(editor.IsRecording());
    EXPECT_DOUBLE_EQ(a->duration, 0.5) << "a cancelled recording changes nothing";
    EXPECT_EQ(renderer.appliedCursors.back(), Renderer::kDefaultCursor);

    host.camera.projection = 1;
    EXPECT_FALSE(editor.CanStartRecording()) << "a parallel camera cannot be walked through";
    EXPECT_FALSE(editor.StartRecording());
}

// The steps share one shot and build on each other: type 12, set for the refused defaults, is
// still in place when the first Play is refused.
TEST_F(ShotEditorTest, TypeDefaultsAndViewCapture)
{
    // The same editor through its base type, so the call goes through the ShotEditor interface.
    ShotEditor* detached = &editor;
    editor.SetShot(seq, a, false, false);
    a->type = 6;
    EXPECT_TRUE(detached->ApplyTypeDefaults(1, 2, 3));
    EXPECT_EQ(a->horizontalAngle, 45.0);
    a->type = 12;
    EXPECT_FALSE(editor.ApplyTypeDefaults(1, 2, 3));

    host.camera = ymrtest::lookAt({5, 5, 5}, {0, 0, 0});
    // A nonzero flag on the live camera shows that the capture takes over the eye but stores 0 as
    // the pose's flag.
    host.camera.poseFlag = 7;
    editor.calls.clear();
    editor.CaptureView();
    EXPECT_VEC_NEAR(a->pose.eye, Vector3(5, 5, 5), 0.0);
    EXPECT_EQ(a->pose.poseFlag, 0);
    EXPECT_EQ(editor.calls.front(), "SyncShot(1)");
    EXPECT_EQ(editor.calls.back(), "SyncShot(0)") << "the view shows the captured camera";
    EXPECT_FALSE(editor.Play(false)) << "a shot of an unknown type does not play";
    panel.Update(true); // the refused preview ends at the next frame
    EXPECT_FALSE(panel.IsPlaying());
    a->type = Shot::kTypeMoveToPose;
    EXPECT_TRUE(editor.Play(false)) << "previews the shot on the camera controller";
    EXPECT_TRUE(panel.IsPreviewing());
    EXPECT_FALSE(editor.Play(false)) << "a second press stops the preview";
    EXPECT_FALSE(panel.IsPlaying());
}

TEST(Shot, ResetMotionSetsTheDefaultsOfEachType)
{
    CameraPose pose = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
    pose.viewWidth = 4.2;
    pose.viewHeight = 6.1;
    struct Case
    {
        int type;
        int variant;
        double amount, parameter, extent, angle;
    } cases[] = {
        {0, 1, 0, 5, 0, 0},   {2, 2, 8, 0, 0, 0},  {3, 0, 8, 0, 0, 0},   {4, 0, 3.5, 0, 7, 0},
        {5, 2, 3.5, 0, 7, 0}, {7, 0, 0, 0, 0, 45}, {8, 0, 0.5, 0, 0, 0}, {10, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Shot s(pose);
        s.type = c.type;
        // 9 is not an expected variant in any row, so a reset that left the field alone would
        // fail, even for types whose default is 0.
        s.motionVariant = 9;
        ASSERT_TRUE(Shot::ResetMotion(&s));
        EXPECT_EQ(s.motionVariant, c.variant);
        EXPECT_EQ(s.motionAmount, c.amount);
        EXPECT_EQ(s.motionParameter, c.parameter);
        EXPECT_EQ(s.motionExtent, c.extent);
        EXPECT_EQ(s.horizontalAngle, c.angle);
    }
    Shot s(pose);
    s.type = -1;
    EXPECT_FALSE(Shot::ResetMotion(&s));
    EXPECT_FALSE(Shot::ResetMotion(nullptr));
}

// RemoveSequence hands the sequence back alive, which is why a can be inserted again;
// DeleteSequence is the call that gives it up. After a is removed the list is b; moving a in front
// of nothing makes it b, a; deleting b leaves one.
TEST(StoryboardModel, ListOperationsByPointerAndName)
{
    StoryboardModel m;
    auto* a = new Sequence();
    a->name = L"Tour";
    auto* b = new Sequence();
    b->name = L"Tour 2";
    m.AppendSequence(a);
    // An index past the end is accepted: the list holds one sequence here, and b is still found
    // afterwards.
    m.InsertSequence(99, b);
    EXPECT_EQ(m.FindSequence(L"Tour 2"), b);
    EXPECT_EQ(m.FindSequence(L"Tou"), nullptr) << "a prefix is not a match";
    EXPECT_EQ(m.IndexOfSequence(nullptr), StoryboardModel::npos);
    EXPECT_EQ(m.GetSequence(2), nullptr);
    EXPECT_EQ(m.RemoveSequence(a), a);
    EXPECT_EQ(m.RemoveSequence(a), nullptr);
    m.MoveSequence(a, nullptr); // a sequence not in the model is inserted
    EXPECT_EQ(m.GetSequence(1), a);
    EXPECT_TRUE(m.DeleteSequence(b));
    EXPECT_EQ(m.GetSequenceCount(), 1u);
}

} // namespace
