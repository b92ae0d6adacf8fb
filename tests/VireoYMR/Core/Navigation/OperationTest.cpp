/*
 * Checks what navigation operations have in common: creation by kind number, the input and host
 * settings kept or read by the base, and finite results. The last test runs each kind through the
 * same gesture under seven degenerate host set-ups. A single camera pose is handed from frame to
 * frame, so a bad number would be carried into later updates as it would be in use.
 */
#include "VireoYMR/Core/Navigation/Cam3DControllerOperation.h"
#include "VireoYMR/Core/Navigation/DollyOperation.h"
#include "VireoYMR/Core/Navigation/FlyOperation.h"
#include "VireoYMR/Core/Navigation/HeightOperation.h"
#include "VireoYMR/Core/Navigation/LookOperation.h"
#include "VireoYMR/Core/Navigation/OrbitOperation.h"
#include "VireoYMR/Core/Navigation/PanOperation.h"
#include "VireoYMR/Core/Navigation/RollOperation.h"
#include "VireoYMR/Core/Navigation/SlideOperation.h"
#include "VireoYMR/Core/Navigation/Zoom2DOperation.h"
#include "VireoYMR/Core/Navigation/ZoomOperation.h"

#include "NavigationTestSupport.h"

#include <functional>
#include <typeinfo>

using namespace Vireo;

namespace {

using ymrtest::NavigationTest;

TEST_F(NavigationTest, FactoryMakesEachKindAndNothingElse)
{
    // The position in this table is the kind number passed to Create, so its order must follow the
    // factory's numbering. It holds pointers because type_info cannot be copied.
    const std::type_info* kinds[] = {
        &typeid(PanOperation),    &typeid(OrbitOperation),          &typeid(LookOperation),
        &typeid(FlyOperation),    &typeid(DollyOperation),          &typeid(ZoomOperation),
        &typeid(Zoom2DOperation), &typeid(HeightOperation),         &typeid(SlideOperation),
        &typeid(RollOperation),   &typeid(Cam3DControllerOperation)};
    for (int kind = 0; kind <= 10; ++kind) {
        // The caller owns what Create returns.
        std::unique_ptr<Operation> op(Operation::Create(kind));
        // Must stop the test on null, since the next line dereferences the pointer.
        ASSERT_NE(op, nullptr) << kind;
        // typeid compares the exact dynamic type; a class derived from the expected one would not
        // pass.
        EXPECT_EQ(typeid(*op), *kinds[kind]) << kind;
    }
    EXPECT_EQ(Operation::Create(11), nullptr);
    EXPECT_EQ(Operation::Create(-1), nullptr);
}

TEST_F(NavigationTest, BaseKeepsInputAndReadsTheHost)
{
    PanOperation op;
    EXPECT_VEC_NEAR(op.GetUpVector(), Vector3(0, 1, 0), 0.0) << "no host";
    op.Begin(10, 20, &host);
    // Set after Begin and still seen below: the operation reads the host's current value and keeps
    // no copy from the press.
    host.worldUp = {0, 0, 3};
    EXPECT_VEC_NEAR(op.GetUpVector(), Vector3(0, 0, 1), 0.0) << "world up, normalised";
    // Switches the source from the world's up to the camera's. A zero vector has no direction, so
    // normalising must leave it alone instead of dividing by its length.
    host.params.useWorldUp = false;
    host.camera.up = Vector3();
    EXPECT_VEC_NEAR(op.GetUpVector(), Vector3(), 0.0) << "a zero camera up stays zero";

    // 5 is neither of the two keys tested here and must not set their states.
    op.SetKeyState(5, true);
    EXPECT_FALSE(op.IsKeyUpDown() || op.IsKeyDownDown());
    op.SetKeyState(Operation::KeyUp, true);
    EXPECT_TRUE(op.IsKeyUpDown());

    double x = 0;
    double y = 0;
    // The viewport is 1024 × 768, so 512 / 1024 = 0.5 and -384 / 768 = -0.5.
    op.NormalizedDelta(512, -384, x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, -0.5);
    host.params.viewportWidth = 0;
    // x still holds 0.5 from the call above, so reading 0 shows that it was written and not
    // skipped.
    op.NormalizedDelta(512, -384, x, y);
    EXPECT_EQ(x, 0.0) << "an empty viewport has no fractions";

    op.AddDeviceMotion({1, 0, 0}, {0, 2, 0});
    op.AddDeviceMotion({1, 0, 0}, {0, 2, 0});
    // Motions add up until they are used: two calls of (1, 0, 0) give (2, 0, 0), and the previous
    // value is (1, 0, 0), the sum after the first call.
    EXPECT_VEC_NEAR(op.DeviceTranslation(), Vector3(2, 0, 0), 0.0);
    EXPECT_VEC_NEAR(op.PreviousDeviceTranslation(), Vector3(1, 0, 0), 0.0);
    EXPECT_VEC_NEAR(op.DeviceRotation(), Vector3(0, 4, 0), 0.0);
}

TEST_F(NavigationTest, NoOperationWritesANonFiniteNumberIntoAPose)
{
    struct Scenario
    {
        const char* name;
        std::function<void(ymrtest::RecordingNavigationHost&)> setUp;
    } scenarios[] = {
        {"eye, target and pivot in one place",
         [](auto& h) { h.camera.eye = h.camera.target = h.camera.pivot = {}; }},
        {"eye on the pivot", [](auto& h) { h.camera.pivot = h.camera.eye; }},
        {"zero up vectors", [](auto& h) { h.camera.up = h.worldUp = h.worldFront = Vector3(); }},
        {"parallel camera without extents",
         [](auto& h) {
             h.camera.projection = 1;
             h.camera.viewWidth = h.camera.viewHeight = 0;
         }},
        {"empty viewport", [](auto& h) { h.params.viewportWidth = h.params.viewportHeight = 0; }},
        {"zero speeds, factors and ranges",
         [](auto& h) {
             auto& p = h.params;
             // Zeros that would give infinity or NaN wherever they were used as an unguarded
             // divisor.
             p.flyFullSpeedOffset = 0;
             p.snapInnerFactorYaw = p.snapOuterFactorYaw = p.snapInnerFactorPitch = p.snapOuterFactorPitch =
                 0;
             p.zoomMaxDistance = 0;
             p.zoomMinFactor = 0;
             p.heightRange = 0;
             p.deviceScaleDistance = 0;
             p.orbitSnap = true;
         }},
        {"free orbit snapping, device scaled by a box",
         [](auto& h) {
             h.params.keepUpright = false;
             h.params.orbitSnap = true;
             h.params.deviceScaleMode = 1;
             h.params.deviceNavigationMode = 1;
         }},
    };
    // The moves include points far outside the viewport, on both sides, and the press point
    // itself, where the offset is zero.
    const std::vector<PixelPoint> moves = {{600, 300}, {900, 100}, {-50, 2000},
                                           {512, 384}, {0, 0},     {-2000, -900}};
    for (const Scenario& s : scenarios) {
        for (int kind = 0; kind <= 10; ++kind) {
            SCOPED_TRACE(std::string(s.name) + ", kind " + std::to_string(kind));
            // A new host for each run, so that settings and camera changes do not leak from one
            // kind or scenario into the next.
            ymrtest::RecordingNavigationHost h;
            h.camera = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
            // Runs after the default camera is placed, because several scenarios overwrite parts
            // of it, and before Begin, so that the operation starts from the changed host.
            s.setUp(h);
            std::unique_ptr<Operation> op(Operation::Create(kind));
            op->Begin(512, 384, &h);
            CameraPose camera = h.camera;
            // The starting pose must be finite, or a later failure would say nothing about the
            // operation.
            ASSERT_TRUE(camera.IsFinite());
            for (const PixelPoint& p : moves) {
                op->SetPosition(p.x, p.y);
                // Gives the device-driven controller, kind 10, something to move by; pointer
                // positions alone would not exercise it.
                op->AddDeviceMotion({0.3, -0.2, 0.5}, {0.1, 0.2, -0.3});
                op->Update(0.1, camera);
                op->CommitPosition();
                EXPECT_TRUE(camera.IsFinite()) << "after the move to " << p.x << ", " << p.y;
            }
        }
    }
}

} // namespace
