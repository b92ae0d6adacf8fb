/*
 * Checks three ways of coming closer or going away: dolly moves eye and target together, zoom
 * scales the distance to the pivot, and the 2D zoom scales the view extents. Zoom is computed from
 * the press point, so its result depends on where the pointer is and not on its path. The 2D zoom
 * first has to choose an axis and measures from there.
 */
#include "VireoYMR/Core/Navigation/DollyOperation.h"
#include "VireoYMR/Core/Navigation/Zoom2DOperation.h"
#include "VireoYMR/Core/Navigation/ZoomOperation.h"

#include "NavigationTestSupport.h"

#include <cmath>

using namespace Vireo;

namespace {

using ymrtest::NavigationTest;

TEST_F(NavigationTest, DollyTakesTheLargerPointerAxis)
{
    // With 1000 pixels on both sides, pixels read directly as fractions: 200 px is 0.2 of the
    // viewport.
    host.params.viewportWidth = host.params.viewportHeight = 1000;
    struct Case
    {
        const char* name;
        PixelPoint to;
        double step; // along the view
    } cases[] = {
        {"vertical larger", {100, -200}, -0.2 * 4},
        {"tie takes the vertical", {200, 200}, 0.2 * 4},
        {"horizontal larger", {-300, 100}, -0.3 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraPose after = drag(Operation::Dolly, {0, 0}, {c.to});
        // For the first case the step is -0.8, which takes the eye back from -10 to -10.8.
        EXPECT_VEC_NEAR(after.eye, Vector3(0, -10 + c.step, 0), 1e-12);
        // An unchanged view vector means that the target moved by the same step as the eye.
        EXPECT_VEC_NEAR(after.View(), host.camera.View(), 1e-12);
    }

    // With the pivot on the eye the distance between them is zero, which slows the device's motion
    // but must not stop it: 0.5 × 4 × 0.2 = 0.4 units forward.
    host.camera.pivot = host.camera.eye;
    DollyOperation device;
    device.SetDeviceMode(true);
    device.Begin(0, 0, &host);
    device.AddDeviceMotion({0, 0, -1}, {});
    CameraPose camera = host.camera;
    device.Update(0.1, camera);
    EXPECT_VEC_NEAR(camera.eye, Vector3(0, -10 + 0.5 * 4 * 0.2, 0), 1e-12) << "a fifth near the pivot";
}

TEST_F(NavigationTest, ZoomOutScalesTheDistanceToThePivotExponentially)
{
    ZoomOperation zoom;
    const CameraPose after = drag(zoom, {500, 300}, {{400, 300}}); // 100 px left
    const double factor = std::pow(1.015, 100);
    EXPECT_NEAR(factor, 4.432, 1e-3);
    EXPECT_VEC_NEAR(after.eye, Vector3(0, -10 * factor, 0), 1e-9);
    EXPECT_VEC_NEAR(after.target, Vector3(), 1e-9);
    EXPECT_NEAR(after.viewWidth, 10 * factor, 1e-9);
    EXPECT_NEAR(after.viewHeight, 7.5 * factor, 1e-9);
    EXPECT_LE(zoom.ZoomProgress(), 0.0);

    const CameraPose back = drag(zoom, {500, 300}, {{400, 300}, {500, 300}});
    EXPECT_VEC_NEAR(back.eye, host.camera.eye, 1e-9) << "absolute: the press point gives the start back";

    host.params.zoomMaxDistance = 5;
    ZoomOperation limited;
    const CameraPose far = drag(limited, {500, 300}, {{400, 300}});
    // The factor 4.432 alone would put the eye at -44.32; the limit holds it 5 units beyond the
    // start distance of 10.
    EXPECT_VEC_NEAR(far.eye, Vector3(0, -15, 0), 1e-9);
    EXPECT_EQ(limited.ZoomProgress(), -1.0);
}

TEST_F(NavigationTest, ZoomInStopsAtTheNearestLimitThenPushesThrough)
{
    // ln(20) / ln(1.015) = 201.2 px to the nearest limit (factor 0.05).
    ZoomOperation zoom;
    zoom.Begin(0, 0, &host);
    CameraPose camera = host.camera;
    zoom.SetPosition(150, 0);
    zoom.Update(0.1, camera);
    // Progress runs from 0 at factor 1 to 1 at factor 0.05. Here the factor is about 0.107, which
    // gives about 0.94.
    EXPECT_NEAR(zoom.ZoomProgress(), 1 - (std::pow(1.015, -150) - 0.05) / 0.95, 1e-12);
    const CameraPose before = camera;
    zoom.SetPosition(230, 0); // past the limit, not yet 50 px
    zoom.Update(0.1, camera);
    // 230 px is 28.8 px past the limit. Update leaves the pose alone, so the eye stays near -1.07
    // and is not moved to the limit at -0.5.
    EXPECT_TRUE(PosesEqual(&camera, &before)) << "the pose given stays";
    EXPECT_EQ(zoom.ZoomProgress(), 1.0);

    zoom.SetPosition(255, 0); // 53.8 px past: 3 px of push
    zoom.Update(0.1, camera);
    // 255 - 201.2 - 50 = 3.8, of which the whole 3 pixels count, as a fraction of the viewport
    // height. The eye moves 10 × 3 / 768 = 0.039 on from -0.5.
    const double push = 3.0 / 768;
    EXPECT_NEAR(zoom.ZoomProgress(), 1 + push, 1e-12);
    EXPECT_VEC_NEAR(camera.eye, Vector3(0, -0.5 + 10 * push, 0), 1e-9);
    EXPECT_VEC_NEAR(camera.View(), Vector3(0, 0.05, 0), 1e-9) << "the target sits 0.05 in front";

    host.params.zoomPushThrough = false;
    ZoomOperation stopping;
    // 300 px is 98.8 px past the limit, enough to push through if that were on.
    camera = drag(stopping, {0, 0}, {{300, 0}});
    EXPECT_EQ(stopping.ZoomProgress(), 1.0);
}

TEST_F(NavigationTest, Zoom2DChoosesItsAxisOnceAndScalesByTheSinglePrecisionStep)
{
    host.camera.projection = 1;
    Zoom2DOperation zoom;
    zoom.Begin(100, 100, &host);
    CameraPose camera = host.camera;
    zoom.SetPosition(104, 105);
    zoom.Update(0.1, camera);
    EXPECT_EQ(zoom.GetAxis(), Zoom2DOperation::Undecided) << "9 px: no axis yet";
    EXPECT_EQ(camera.viewWidth, 10.0);
    zoom.SetPosition(108, 103);
    zoom.Update(0.1, camera);
    EXPECT_EQ(zoom.GetAxis(), Zoom2DOperation::Horizontal);
    EXPECT_EQ(camera.viewWidth, 10.0) << "the axis starts at the position where it was chosen";
    zoom.SetPosition(118, 400);
    zoom.Update(0.1, camera);
    // 10 px from the choosing position 108, not 18 from the press. The vertical jump to 400 has no
    // effect. 1.005 as a double differs from the float by more than EXPECT_DOUBLE_EQ allows.
    const double k = std::pow(double(1.005f), 10);
    EXPECT_DOUBLE_EQ(camera.viewWidth, 10 * k);
    EXPECT_DOUBLE_EQ(camera.viewHeight, 7.5 * k);
    EXPECT_EQ(zoom.GetAxis(), Zoom2DOperation::Horizontal) << "kept for the gesture";
}

} // namespace
