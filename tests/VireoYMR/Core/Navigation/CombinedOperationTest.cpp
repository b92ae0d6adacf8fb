/*
 * Checks the controller operation that combines three child operations and feeds them device
 * motion. Begin takes the host's camera as a running pose; each Update advances that pose and
 * writes it to the caller's camera, whose incoming value does not matter. The device mode set on
 * the controller reaches its children too.
 */
#include "VireoYMR/Core/Navigation/Cam3DControllerOperation.h"
#include "VireoYMR/Core/Navigation/LookOperation.h"

#include "NavigationTestSupport.h"

using namespace Vireo;

namespace {

using ymrtest::NavigationTest;

TEST_F(NavigationTest, ControllerOwnsLookPanAndDollyInDeviceMode)
{
    Cam3DControllerOperation c;
    ASSERT_EQ(c.Operations().size(), 3u);
    EXPECT_NE(dynamic_cast<LookOperation*>(c.GetOperation(0)), nullptr);
    EXPECT_TRUE(c.GetOperation(0)->IsContinuous());
    // The valid indices are 0 to 2; one past the end gives null.
    EXPECT_EQ(c.GetOperation(3), nullptr);
    for (Operation* child : c.Operations()) {
        EXPECT_TRUE(child->IsDeviceMode());
    }
    c.SetDeviceMode(false);
    EXPECT_FALSE(c.IsDeviceMode());
    for (Operation* child : c.Operations()) {
        EXPECT_FALSE(child->IsDeviceMode());
    }
}

TEST_F(NavigationTest, ControllerModesOnTheirOwnRunningPose)
{
    host.camera.up = {0, 0.5, 1}; // not perpendicular to the view
    {
        host.params.deviceNavigationMode = 5;
        Cam3DControllerOperation c;
        // Begin comes after the host's parameters and camera are set, because the running pose
        // starts from that camera.
        c.Begin(0, 0, &host);
        c.AddDeviceMotion({1, 2, 3}, {0.1, 0.2, 0.3});
        CameraPose camera; // ignored as input
        c.Update(0.1, camera);
        EXPECT_VEC_NEAR(camera.eye, host.camera.eye, 0.0) << "no motion in an unknown mode";
        EXPECT_NEAR(camera.up.Dot(camera.View()), 0.0, 1e-12) << "but the up vector is made perpendicular";
    }
    {
        host.params.deviceNavigationMode = 0;
        host.camera.projection = 1;
        Cam3DControllerOperation c;
        c.Begin(0, 0, &host);
        CameraPose camera;
        c.AddDeviceMotion({}, {});
        c.Update(0.1, camera);
        EXPECT_EQ(camera.viewWidth, 10.0) << "no device translation: the extents stay";
        c.AddDeviceMotion({0, 0, 1}, {});
        c.Update(0.1, camera);
        // In a parallel projection the extents grow with the device's z motion: 10 × 14 / 10 = 14.
        EXPECT_NEAR(camera.viewWidth, 10.0 * (10.0 + 4.0) / 10.0, 1e-9);
    }
    {
        host.params.deviceNavigationMode = 2;  // look and move freely
        host.params.deviceScaleDistance = 100; // the eye is nearer: no speed-up
        host.camera.projection = 0;
        host.camera.up = {0, 0, 1};
        Cam3DControllerOperation c;
        c.Begin(0, 0, &host);
        // A default pose again: the eye can only reach y = -9 if the update starts from the host's
        // camera at y = -10.
        CameraPose camera;
        c.AddDeviceMotion({0, 0, 0.8}, {});
        c.Update(0.1, camera);
        // 0.8 × 1.25 is 1 unit for each update, so the eye goes from -10 to -9 and then to -8.
        EXPECT_VEC_NEAR(camera.eye, Vector3(0, -9, 0), 1e-12) << "z moves along the view, × 1.25";
        c.AddDeviceMotion({0, 0, 0.8}, {});
        c.Update(0.1, camera);
        EXPECT_VEC_NEAR(camera.eye, Vector3(0, -8, 0), 1e-12) << "from its own running pose";
    }
}

} // namespace
