/*
 * Checks the recorder that stores camera poses during a walk, handles keys, draws a banner and
 * swaps navigations. Its collaborators are passed as pointers, and the tests leave out those they
 * do not need, which also shows what it does without them. The recording host and renderer keep
 * their calls as text or numbers, so the order of navigation changes can be compared exactly.
 */
#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/Navigation/FlyOperation.h"
#include "VireoYMR/Core/Render/Icon2D.h"

#include "support/RecordingNavigationHost.h"
#include "support/RecordingRenderer.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

using namespace Vireo;

namespace {

TEST(WalkRecorder, RecordsChangedPosesWithTheirTimeSteps)
{
    WalkRecorder r(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 800, 600);
    CameraPose p = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
    p.poseFlag = 3;
    r.OnUpdate(0, 0.1, p);
    EXPECT_VEC_NEAR(r.StartPose().eye, p.eye, 0.0);
    ASSERT_EQ(r.Poses().size(), 1u);
    // The flag of 3 set above is cleared in the stored copy.
    EXPECT_EQ(r.Poses()[0].poseFlag, 0) << "stored poses carry no flag";
    EXPECT_EQ(r.TimeSteps()[0], 0.1);

    CameraPose same = p;
    // The shift squared is 1e-8, while PosesEqual still accepts 9e-8.
    same.eye.x += 1e-4; // within the pose tolerance
    r.OnUpdate(0, 0.2, same);
    EXPECT_EQ(r.Poses().size(), 1u) << "standing still records nothing, time step included";
    p.eye.x += 1;
    r.OnUpdate(0, 0.3, p);
    ASSERT_EQ(r.TimeSteps().size(), 2u);
    // The 0.2 of the skipped update is dropped, not added to the next step.
    EXPECT_EQ(r.TimeSteps()[1], 0.3);
    EXPECT_VEC_NEAR(r.StartPose().eye, Vector3(0, -10, 0), 0.0);
}

TEST(WalkRecorder, KeysWithoutAPanel)
{
    ymrtest::RecordingRenderer renderer;
    WalkRecorder r(nullptr, &renderer, nullptr, nullptr, nullptr, nullptr, 800, 600);
    // Finishing needs a panel, so the key is not consumed and the cursor stays. Cancelling works
    // without one: it is consumed and restores the default cursor.
    EXPECT_FALSE(r.OnKey(WalkRecorder::kKeyFinish));
    EXPECT_TRUE(renderer.appliedCursors.empty());
    EXPECT_FALSE(r.OnKey(42));
    EXPECT_TRUE(r.OnKey(WalkRecorder::kKeyCancel));
    EXPECT_EQ(renderer.appliedCursors, std::vector<int>{Renderer::kDefaultCursor});
    EXPECT_FALSE(r.OnMouseMove(1, 2) || r.OnButtonDown(1, 2) || r.OnButtonUp(1, 2) ||
                 r.OnDragButtonDown(1, 2));
}

TEST(WalkRecorder, DrawsTheBannerAndFollowsTheFlyCursor)
{
    ymrtest::RecordingNavigationHost host;
    ymrtest::RecordingRenderer renderer;
    Icon2D banner;
    banner.SetSize(200, 40);
    WalkRecorder r(&host, &renderer, nullptr, nullptr, &banner, nullptr, 800, 600);
    r.Draw();
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"BeginOverlay", "DrawIcon", "EndOverlay(0)"}));
    // Half of the viewport width of 800; the banner is centred across it.
    EXPECT_EQ(banner.GetRect().centerX, 400.0);
    EXPECT_EQ(banner.GetRect().centerY, 40.0);
    EXPECT_TRUE(renderer.appliedCursors.empty()) << "an inactive recorder leaves the cursor";

    // Without a banner icon, Draw still updates the cursor, provided the recorder is active.
    WalkRecorder noIcon(&host, &renderer, nullptr, nullptr, nullptr, nullptr, 800, 600);
    noIcon.SetActive(true);
    host.BeginNavigation(Operation::Fly, 400, 300);
    // The navigation began at (400, 300), so the new position is 100 to the left and 100 up.
    host.FindNavigation(Operation::Fly)->SetPosition(300, 200); // above left of the dead zone
    noIcon.Draw();
    EXPECT_EQ(renderer.appliedCursors, std::vector<int>{FlyOperation::AboveLeft});
}

TEST(WalkRecorder, WalkingSwapsFlyingForTheHeightNavigation)
{
    ymrtest::RecordingNavigationHost host;
    host.camera = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
    ymrtest::RecordingRenderer renderer;
    ViewHistory history;
    history.SetHost(&host);
    WalkRecorder r(&host, &renderer, &history, nullptr, nullptr, nullptr, 800, 600);
    r.StartWalk();
    EXPECT_TRUE(host.calls.empty()) << "inactive";
    r.SetActive(true);
    r.SetPressPosition(100, 150);
    r.SetReleasePosition(120, 160);
    r.StartWalk();
    EXPECT_TRUE(r.IsWalking());
    // The recorder flips y, counting from the other edge: a press at 150 in a height of 600
    // becomes 600 - 1 - 150 = 449. Flying ends before the height navigation begins.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"EndNavigation(3)", "BeginNavigation(7,100,449)",
                                                    "BeginHeightChange"}));
    r.Draw();
    EXPECT_EQ(renderer.appliedCursors.back(), 0) << "no cursor while walking";
    host.calls.clear();
    r.StopWalk();
    EXPECT_FALSE(r.IsWalking());
    // Flying resumes at the release position, not where the walk began: 600 - 1 - 160 = 439.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"EndNavigation(7)", "BeginNavigation(3,120,439)"}));
    // The whole walk leaves a single entry in the history.
    EXPECT_EQ(history.GetCount(), 1);
}

} // namespace
