/*
 * Checks what Shot::Play hands to the camera controller for each motion type. A recording
 * controller stores the name of the start call and the record passed with it, and the tests
 * compare both with values worked out from the shot. They also cover inputs that would divide by
 * zero, refused plays, recorded keys and shots that lie on a sequence's path.
 */
#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

#include "support/RecordingCameraController.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Vireo;
using ymrtest::RecordingCameraController;

namespace {

// A shot looking 10 units ahead, with every motion value distinct.
Shot motionShot(int type)
{
    // The eye is 10 units from the target, which makes the expected ratios easy to work out. The
    // pivot is placed away from the target, so a motion that moves it to the target can be told
    // from one that leaves it alone.
    Shot s(ymrtest::lookAt({0, -10, 0}, {0, 0, 0}));
    s.pose.pivot = {5, 5, 5};
    s.type = type;
    s.motionVariant = 3;
    s.duration = 2.5;
    s.motionAmount = 4.0;
    s.horizontalAngle = 45.0;
    s.verticalAngle = 10.0;
    s.motionParameter = 7.0;
    s.motionFlag = 1;
    s.motionExtent = 8.0;
    return s;
}

// Types 0 to 5 share three start calls in pairs, and the selector tells the two of a pair apart.
// Which type gets 1 differs: types 0, 3 and 4 do, while 1, 2 and 5 get 0.
TEST(ShotPlay, EachTypeStartsItsMotionWithItsRecord)
{
    using Check = std::function<void(const RecordingCameraController&)>;
    struct Case
    {
        int type;
        const char* call;
        Check check;
    } cases[] = {
        {0, "StartMotion01",
         [](auto& c) {
             EXPECT_EQ(c.motion01.selector, 1);
             EXPECT_EQ(c.motion01.variant, 3);
             EXPECT_EQ(c.motion01.parameter, 7.0);
             EXPECT_EQ(c.motion01.flag, 1);
         }},
        {1, "StartMotion01", [](auto& c) { EXPECT_EQ(c.motion01.selector, 0); }},
        {2, "StartMotion23",
         [](auto& c) {
             EXPECT_EQ(c.motion23.selector, 0);
             // 4.0 / 10 = 0.4, measured from the eye to the pivot after it has moved to the
             // target. The old pivot at (5, 5, 5) is about 16.6 away and would give about 0.24.
             EXPECT_DOUBLE_EQ(c.motion23.rate, 0.4) << "amount over the distance to the new pivot";
         }},
        {3, "StartMotion23", [](auto& c) { EXPECT_EQ(c.motion23.selector, 1); }},
        {4, "StartMotion45",
         [](auto& c) {
             EXPECT_EQ(c.motion45.selector, 1);
             EXPECT_EQ(c.motion45.extent, 8.0);
             // Amount over extent: 4.0 / 8.0.
             EXPECT_EQ(c.motion45.ratio, 0.5);
             EXPECT_EQ(c.motion45.flag, 1);
         }},
        {5, "StartMotion45", [](auto& c) { EXPECT_EQ(c.motion45.selector, 0); }},
        {6, "StartTurn6",
         [](auto& c) {
             // Type 6 passes both angles negated, type 7 as they are.
             EXPECT_EQ(c.turn.horizontalAngle, -45.0);
             EXPECT_EQ(c.turn.verticalAngle, -10.0);
         }},
        {7, "StartTurn7",
         [](auto& c) {
             EXPECT_EQ(c.turn.horizontalAngle, 45.0);
             EXPECT_EQ(c.turn.verticalAngle, 10.0);
         }},
        {8, "StartAdvance",
         [](auto& c) {
             // The amount 4.0 times 10, the distance from eye to target.
             EXPECT_EQ(c.advance.distance, 40.0);
             EXPECT_EQ(c.advance.extent, 8.0);
             EXPECT_EQ(c.advance.parameter, 7.0);
         }},
        {9, "StartMoveToPose",
         [](auto& c) {
             EXPECT_EQ(c.moveToPose.weight, 1.0);
             EXPECT_VEC_NEAR(c.moveToPose.pose.pivot, Vector3(5, 5, 5), 0.0) << "a full copy";
         }},
        {10, "StartMoveToPose", nullptr}, // no recorded keys
        {11, "StartPathSection(-1)", [](auto& c) { EXPECT_EQ(c.path.path, nullptr) << "never rebuilt"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RecordingCameraController controller;
        Shot s = motionShot(c.type);
        ASSERT_TRUE(s.Play(&controller));
        // Exactly one start per Play; the assertion also guards the index below.
        ASSERT_EQ(controller.calls.size(), 1u);
        EXPECT_EQ(controller.calls[0], c.call);
        // Type 10 has no check, and calling an empty std::function throws.
        if (c.check) {
            c.check(controller);
        }
        const bool pivotMoved = c.type == 2 || c.type == 3;
        EXPECT_VEC_NEAR(s.pose.pivot, pivotMoved ? Vector3(0, 0, 0) : Vector3(5, 5, 5), 0.0);
        ASSERT_NE(controller.animation, nullptr);
        // Type 11 is left out because its path is null here; the duration of a path section is
        // checked in the last test.
        if (c.type != 11) {
            EXPECT_EQ(controller.animation->GetDuration(), 2.5) << "the shot's duration";
        }
    }
}

// A zero divisor gets a fixed result: rate 0 when eye and target coincide, ratio 1 when the extent
// is 0. Refused types and a null controller must start nothing, so the log is cleared before them.
TEST(ShotPlay, DegenerateValuesAndRefusals)
{
    RecordingCameraController controller;
    Shot onEye = motionShot(2);
    onEye.pose.target = onEye.pose.eye;
    ASSERT_TRUE(onEye.Play(&controller));
    EXPECT_EQ(controller.motion23.rate, 0.0) << "no distance to divide by";

    Shot flat = motionShot(4);
    flat.motionExtent = 0.0;
    ASSERT_TRUE(flat.Play(&controller));
    EXPECT_EQ(controller.motion45.ratio, 1.0);

    Shot reset(ymrtest::lookAt({0, -10, 0}, {0, 0, 0}));
    reset.type = 6;
    Shot::ResetMotion(&reset);
    ASSERT_TRUE(reset.Play(&controller));
    EXPECT_EQ(controller.turn.horizontalAngle, -45.0);
    // The default vertical angle 0 comes out negated as well. -0.0 == 0.0 holds, so only the sign
    // bit can show it.
    EXPECT_TRUE(std::signbit(controller.turn.verticalAngle)) << "-0.0";

    controller.calls.clear();
    for (int type : {-1, 12}) {
        Shot s = motionShot(type);
        EXPECT_FALSE(s.Play(&controller));
    }
    EXPECT_FALSE(motionShot(9).Play(nullptr));
    EXPECT_TRUE(controller.calls.empty());

    // Play returns what the controller answers. The pivot has been moved by then and is not put
    // back.
    controller.startResult = false;
    Shot refused = motionShot(3);
    EXPECT_FALSE(refused.Play(&controller)) << "the controller's answer";
    EXPECT_VEC_NEAR(refused.pose.pivot, refused.pose.target, 0.0) << "the pivot change stays";
}

TEST(ShotPlay, RecordedKeysShareOutTheDurationAndAZeroLengthRecordingMovesToThePose)
{
    RecordingCameraController controller;
    Shot s = motionShot(10);
    for (double t : {0.0, 1.0, 2.0}) {
        s.AddRecordedKey(ymrtest::lookAt({t, 0, 0}, {t, 1, 0}), t);
    }
    ASSERT_TRUE(s.Play(&controller));
    EXPECT_EQ(controller.lastStart(), "StartKeyframes");
    EXPECT_EQ(controller.keyframes.times, (std::vector<double>{0.0, 0.5, 1.0}));
    ASSERT_EQ(controller.keyframes.poses.size(), 3u);
    EXPECT_VEC_NEAR(controller.keyframes.poses[2].eye, Vector3(2, 0, 0), 0.0);
    EXPECT_EQ(controller.keyframes.duration, 2.5);

    // Every key at time 0: no share of the duration can be computed.
    s.ClearRecordedKeys();
    s.AddRecordedKey(s.pose, 0.0);
    s.AddRecordedKey(s.pose, 0.0);
    ASSERT_TRUE(s.Play(&controller));
    EXPECT_EQ(controller.lastStart(), "StartMoveToPose");
    EXPECT_EQ(controller.moveToPose.duration, 2.5);
}

// The middle shot plays section 1 of the shared path in its own 2.0 seconds, not the length of the
// whole path. The tolerance is there because that time is computed from the path.
TEST(ShotPlay, PathKeysPlayTheirStretchOfTheSequencePath)
{
    Sequence seq;
    for (double x : {0.0, 12.0, 24.0}) {
        Shot* s = new Shot(ymrtest::lookAt({x, -10, 0}, {x, 0, 0}));
        s->timingMode = 1;
        s->duration = 2.0;
        seq.AppendShot(s);
    }
    RecordingCameraController controller;
    ASSERT_TRUE(seq.GetShot(1)->Play(&controller));
    EXPECT_EQ(controller.lastStart(), "StartPathSection(1)");
    EXPECT_EQ(controller.path.path, seq.GetPath());
    EXPECT_NEAR(controller.animation->GetDuration(), 2.0, 1e-9);
    // The controller's stored record holds a reference too. Dropping it leaves four: the sequence
    // and its three shots.
    controller.path = {};
    EXPECT_EQ(seq.GetPath().use_count(), 4) << "the record's reference is released after the call";
}

} // namespace
