/*
 * Checks flying and height changes, whose speed depends on how the pointer moves away from a
 * reference position. Flying measures the offset from the press point: nothing happens within 30
 * pixels, horizontal offset turns the view and vertical offset moves the eye along it. Height
 * follows the pointer's travel and keeps the eye inside a band fixed around the start.
 */
#include "VireoYMR/Core/Navigation/FlyOperation.h"
#include "VireoYMR/Core/Navigation/HeightOperation.h"

#include "NavigationTestSupport.h"

#include <cmath>

using namespace Vireo;

namespace {

using ymrtest::NavigationTest;
using ymrtest::turned;

TEST_F(NavigationTest, FlyCursorShowsTheSteeringDirection)
{
    struct Case
    {
        PixelPoint at;
        int shape;
    } cases[] = {
        {{520, 390}, FlyOperation::Still},     {{512, 300}, FlyOperation::Above},
        {{512, 450}, FlyOperation::Below},     {{600, 384}, FlyOperation::Right},
        {{400, 384}, FlyOperation::Left},      {{600, 300}, FlyOperation::AboveRight},
        {{400, 300}, FlyOperation::AboveLeft}, {{600, 450}, FlyOperation::BelowRight},
        {{400, 450}, FlyOperation::BelowLeft}, {{541, 384}, FlyOperation::Still}, // 29 px: inside
        {{543, 384}, FlyOperation::Right},
    };
    for (bool alternate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y << (alternate ? " alternate" : ""));
            FlyOperation fly;
            fly.SetAlternateCursors(alternate);
            fly.Begin(512, 384, &host);
            fly.SetPosition(c.at.x, c.at.y);
            // The alternate set is the same eight directions shifted by 8; Still has no alternate.
            const int expected = alternate && c.shape != FlyOperation::Still ? c.shape + 8 : c.shape;
            EXPECT_EQ(fly.CursorShape(), expected);
            fly.SetAlternateCursors(false);
        }
    }
}

TEST_F(NavigationTest, FlyStandsStillInTheDeadZoneAndTurnsAtFullRateBeyondIt)
{
    // The pointer is 18 px right and 16 px down, about 24 px away and so inside the dead zone. The
    // pose must come back exactly equal.
    const CameraPose still = drag(Operation::Fly, {512, 384}, {{530, 400}}, 0.5);
    EXPECT_TRUE(PosesEqual(&still, &host.camera));

    // 0.25 viewport widths beyond the 30 pixel dead zone: full turn rate, flyTurnSpeed rad/s.
    const CameraPose turning = drag(Operation::Fly, {512, 384}, {{512 + 256 + 30, 384}}, 0.5);
    EXPECT_VEC_NEAR(turning.eye, host.camera.eye, 1e-12) << "no vertical offset: no forward motion";
    // Half a second gives 0.5 rad. The view (0, 10, 0) turns towards +x, so a pointer on the right
    // steers to the right.
    EXPECT_VEC_NEAR(turning.View(), turned({0, 10, 0}, {0, 0, 1}, 0.5), 1e-9);
}

TEST_F(NavigationTest, FlySpeedEasesInBeyondTheDeadZone)
{
    // Half of the full-speed offset below the dead zone: eased speed 0.5; below the press flies back.
    const CameraPose after = drag(Operation::Fly, {512, 384}, {{512, 384 + 30 + 96}}, 1.0);
    // Half speed for one second moves the eye 0.5 back, from -10 to -10.5.
    EXPECT_VEC_NEAR(after.eye, Vector3(0, -10.5, 0), 1e-12);
    EXPECT_VEC_NEAR(after.View(), host.camera.View(), 1e-12);

    host.params.StartSpeedFactorAnimation(2.0, 2.0, 100.0);
    const CameraPose faster = drag(Operation::Fly, {512, 384}, {{512, 384 + 30 + 96}}, 1.0);
    // With the factor at 2 the same gesture covers 0.5 × 2 = 1 unit, ending at -11.
    EXPECT_NEAR(faster.eye.y, -11.0, 1e-6) << "the speed factor scales the motion";
}

TEST_F(NavigationTest, FlyKeysRaiseTheCameraWhileStandingStill)
{
    FlyOperation fly;
    fly.Begin(512, 384, &host);
    // The pointer stays on the press point, so the keys alone cause the motion: 0.01 up for each
    // update of 0.1 s.
    fly.SetKeyState(Operation::KeyUp, true);
    CameraPose camera = host.camera;
    for (int i = 0; i < 3; ++i) {
        fly.Update(0.1, camera);
    }
    EXPECT_VEC_NEAR(camera.eye, Vector3(0, -10, 0.03), 1e-12);
    // KeyUp is still held, as nothing has released it, so the height stays at 0.03.
    fly.SetKeyState(Operation::KeyDown, true);
    fly.Update(0.1, camera);
    EXPECT_NEAR(camera.eye.z, 0.03, 1e-12) << "both keys cancel";
}

TEST_F(NavigationTest, HeightStopsAtTheBandTopUntilTheFirstDownwardPixel)
{
    // The start lies above the normal band, so the band must stretch to include it; otherwise the
    // camera would jump down on the first update.
    host.camera = ymrtest::lookAt({0, -10, 5}, {0, 0, 5}); // above heightReference + heightRange
    HeightOperation height;
    height.Begin(500, 400, &host);
    EXPECT_EQ(host.calls, std::vector<std::string>{"BeginHeightChange"});
    EXPECT_EQ(height.MaxHeight(), 5.0) << "the band holds the start height";
    EXPECT_EQ(height.MinHeight(), -1.0);
    EXPECT_EQ(height.HeightFraction(), 1.0);

    CameraPose camera = host.camera;
    for (int y : {390, 380, 370}) { // upwards
        height.SetPosition(500, y);
        height.Update(0.1, camera);
        // Committing makes this position the reference for the next frame's pointer travel.
        height.CommitPosition();
        EXPECT_NEAR(camera.eye.z, 5.0, 1e-12);
    }
    EXPECT_TRUE(height.AtTop());
    EXPECT_VEC_NEAR(camera.View(), host.camera.View(), 1e-12);

    // The last committed y is 370, so 371 is one pixel down. That alone releases the top: the 30
    // pixels pushed against it need not be retraced.
    height.SetPosition(500, 371);
    height.Update(0.1, camera);
    EXPECT_FALSE(height.AtTop());

    HeightOperation down;
    host.camera = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
    down.Begin(500, 400, &host);
    camera = host.camera;
    down.SetPosition(500, 420); // 20 px: 400 squared pixels of 768, 1 % of the 2 unit band, twice
    down.Update(0.1, camera);
    // 20 px squared is 400, so the eye goes down by 400 / 768 × 2 × 0.01 × 2, about 0.0208.
    EXPECT_NEAR(camera.eye.z, -400.0 / 768 * 2 * 0.01 * 2, 1e-12);
}

} // namespace
