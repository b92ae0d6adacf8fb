/*
 * Each test sets up the host's camera and parameters, plays a pointer drag through one navigation
 * operation and compares the returned pose with one worked out by hand. The drag leaves the host's
 * own camera as it was, so several drags in one test start from the same pose. Distances and
 * angles follow from the share of the viewport the pointer crosses, which is 1024 pixels wide
 * here. The last part of the roll test feeds device motion instead of a drag and has to call the
 * operation's steps itself.
 */
#include "VireoYMR/Core/Math/PanHook.h"
#include "VireoYMR/Core/Navigation/LookOperation.h"
#include "VireoYMR/Core/Navigation/RollOperation.h"

#include "NavigationTestSupport.h"

#include <cmath>

using namespace Vireo;

namespace {

using ymrtest::NavigationTest;
using ymrtest::turned;

TEST_F(NavigationTest, PanMovesByTheVisibleSizeAtThePivotDepth)
{
    // Looking along +y; up × view points to -x, so a pointer moving right moves the camera left
    // and the scene follows the pointer.
    host.camera.projection = 1;
    // 512 of 1024 pixels is half the viewport, so the camera moves 0.5 × 10 = 5 units.
    host.camera.viewWidth = 10;
    CameraPose after = drag(Operation::Pan, {100, 100}, {{612, 100}});
    EXPECT_VEC_NEAR(after.eye, Vector3(-5, -10, 0), 1e-12) << "half the viewport of a 10 wide view";
    EXPECT_VEC_NEAR(after.target, Vector3(-5, 0, 0), 1e-12);
    EXPECT_VEC_NEAR(after.pivot, host.camera.pivot, 0.0);

    host.params.panSpeed = 2.0;
    host.camera.projection = 0; // perspective: 2 tan(30°) × 10 wide at the pivot's depth
    after = drag(Operation::Pan, {100, 100}, {{100, 100}, {612, 100}});
    EXPECT_VEC_NEAR(after.eye, Vector3(-2 * std::tan(kPi / 6) * 10 * 0.5 * 2, -10, 0), 1e-9);

    // The hook gets the step by pointer and changes it in place: 5 units become 2.5. It is a local
    // object installed by address, so it has to be unset before the test returns.
    struct Halve : PanHook
    {
        void AdjustPan(const CameraPose*, int, int, double* x, double*) override { *x *= 0.5; }
    } hook;
    SetPanHook(&hook);
    host.camera.projection = 1;
    host.params.panSpeed = 1.0;
    after = drag(Operation::Pan, {100, 100}, {{612, 100}});
    SetPanHook(nullptr);
    EXPECT_VEC_NEAR(after.eye, Vector3(-2.5, -10, 0), 1e-12) << "the hook halved the step";
}

TEST_F(NavigationTest, LookYawsAboutTheWorldUpWhileLevelling)
{
    // The view runs along the world up axis here, so a yaw about that axis can show up in the up
    // vector alone.
    host.camera = ymrtest::lookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0}); // straight down
    CameraPose still = drag(Operation::Look, {500, 300}, {{500, 300}});
    EXPECT_TRUE(PosesEqual(&still, &host.camera)) << "no pointer motion, no turn";

    CameraPose after = drag(Operation::Look, {500, 300}, {{756, 300}}); // a quarter viewport: 0.5 rad
    EXPECT_VEC_NEAR(after.View(), Vector3(0, 0, -10), 1e-9) << "yawing about the world up keeps looking down";
    EXPECT_VEC_NEAR(after.up, turned({0, 1, 0}, {0, 0, 1}, 0.5), 1e-12);

    host.params.levelCamera = false; // yaw about the camera's own up
    after = drag(Operation::Look, {500, 300}, {{756, 300}});
    EXPECT_VEC_NEAR(after.up, Vector3(0, 1, 0), 1e-12);
    EXPECT_VEC_NEAR(after.View(), turned({0, 0, -10}, {0, 1, 0}, 0.5), 1e-9);
}

TEST_F(NavigationTest, LookPitchFollowsTheInvertSetting)
{
    const CameraPose down = drag(Operation::Look, {500, 300}, {{500, 396}}); // 1/8 viewport: 0.25 rad
    host.params.invertLook = true;
    const CameraPose up = drag(Operation::Look, {500, 300}, {{500, 396}});
    // An eighth of the viewport gives 0.25 rad, so the 10 unit view gains 10 × sin(0.25), about
    // 2.47, in z. The absolute value leaves the sign open; the next check requires the two
    // settings to be opposite.
    EXPECT_NEAR(std::fabs(down.View().z), std::sin(0.25) * 10, 1e-9);
    EXPECT_NEAR(down.View().z, -up.View().z, 1e-9);
}

TEST_F(NavigationTest, SlideSpeedComesFromTheOffsetAndTheFrameTime)
{
    host.params.viewportHeight = 1000;
    // The pointer stays put for 20 frames of 0.1 s, yet the camera keeps moving: 0.1 viewport × 2
    // s = 0.2 units.
    std::vector<PixelPoint> held(20, PixelPoint{500, 600}); // 0.1 viewport below the press, 2 s
    const CameraPose after = drag(Operation::Slide, {500, 500}, held, 0.1);
    EXPECT_VEC_NEAR(after.eye, Vector3(0, -10 + 0.2, 0), 1e-12);
    EXPECT_VEC_NEAR(after.target, Vector3(0, 0.2, 0), 1e-12);
    EXPECT_VEC_NEAR(after.pivot, Vector3(0, 0.2, 0), 1e-12);
}

TEST_F(NavigationTest, RollTurnsAboutTheViewAxisThroughThePivot)
{
    // A pivot beside the view axis makes the eye circle around it; with the pivot on the axis the
    // eye would stay still.
    host.camera.pivot = {1, 0, 0};
    RollOperation roll;
    const CameraPose after = drag(roll, {0, 0}, {{1024, 0}}); // a whole viewport: rollSpeed radians
    const Vector3 axis(0, 1, 0);
    EXPECT_VEC_NEAR(after.up, turned({0, 0, 1}, axis, 5.0), 1e-12);
    EXPECT_VEC_NEAR(after.eye, Vector3(1, 0, 0) + turned(Vector3(-1, -10, 0), axis, 5.0), 1e-12);
    // Rolls from -2π to 2π map to 0 to 1, so 5 rad gives about 0.898 and no roll gives 0.5.
    EXPECT_NEAR(roll.RollFraction(), (5.0 + 2 * kPi) / (4 * kPi), 1e-12);
    EXPECT_EQ(RollOperation().RollFraction(), 0.5);

    host.params.deviceNavigationMode = 1;
    RollOperation device;
    device.SetDeviceMode(true);
    device.Begin(0, 0, &host);
    device.AddDeviceMotion({}, {0, 0, 0.1});
    CameraPose camera = host.camera;
    device.Update(0.1, camera);
    EXPECT_VEC_NEAR(camera.up, turned({0, 0, 1}, axis, 0.5), 1e-12);
    EXPECT_VEC_NEAR(camera.eye, host.camera.eye, 0.0) << "this device mode turns only the up vector";
}

} // namespace
