/*
 * Checks the list of visited camera views: adding, trimming, stepping, browsing with blended
 * poses, and thumbnails. The fixture connects a history to a recording host and renderer and to a
 * listener that writes each event as text. Most tests compare that text, so they fix the order of
 * notifications as well as the final state. The renderer's set of live icons shows whether
 * thumbnails are given back when entries go or change.
 */
#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/History/ViewHistoryListener.h"

#include "support/RecordingNavigationHost.h"
#include "support/RecordingRenderer.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Vireo;

namespace {

// The poses and the browse position are dropped; the text holds just the event kind and the index,
// which suffices to compare order.
struct EventLog : ViewHistoryListener
{
    void OnCurrentChanged(int i) override { events.push_back("current " + std::to_string(i)); }
    void OnAdded(int i, const CameraPose&) override { events.push_back("added " + std::to_string(i)); }
    void OnChanged(int i, const CameraPose&) override { events.push_back("changed " + std::to_string(i)); }
    void OnRemoved(int i) override { events.push_back("removed " + std::to_string(i)); }
    void OnCleared() override { events.push_back("cleared"); }
    void OnBrowseMoved(int i, double) override { events.push_back("moved " + std::to_string(i)); }
    std::vector<std::string> events;
};

class ViewHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        history.SetHost(&host);
        history.SetRenderer(&renderer);
        history.SetViewportSize(1024, 768);
        history.SetThumbnailSize(64);
        // With no spacing and 64-pixel thumbnails, neighbouring entries lie exactly 64 pixels
        // apart, which the browsing test counts on.
        history.SetSpacing(0);
        history.AddListener(&log);
    }
    // The i-th view: distinct eyes around the origin.
    static CameraPose view(int i) { return ymrtest::lookAt({double(i), -10, 0}, {0, 0, 0}); }
    // Adds views 0 to n - 1 after whatever is already there and then empties the log, so fill(0)
    // merely clears the events.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            history.Add(view(i), nullptr);
        }
        log.events.clear();
    }

    ymrtest::RecordingNavigationHost host;
    ymrtest::RecordingRenderer renderer; // declared before the history: outlives it
    ViewHistory history;
    EventLog log;
};

TEST_F(ViewHistoryTest, AddTrimsTheOldestBeyondTheMaximum)
{
    history.SetMaxCount(3);
    fill(3);
    EXPECT_EQ(history.Add(view(3), nullptr), 2);
    // Trimming comes first: the current index falls from 2 to 1 as entry 0 goes, and then the new
    // view lands at index 2. No separate current event follows the addition.
    EXPECT_EQ(log.events, (std::vector<std::string>{"removed 0", "current 1", "added 2"}));
    EXPECT_EQ(history.GetCount(), 3);
    CameraPose first;
    ASSERT_TRUE(history.GetPose(0, first));
    EXPECT_VEC_NEAR(first.eye, view(1).eye, 0.0);
    EXPECT_EQ(renderer.live.size(), 3u) << "the removed entry's thumbnail went back to the renderer";

    // Lowering the maximum trims at once, without waiting for the next addition.
    history.SetMaxCount(1);
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    EXPECT_FALSE(history.GetPose(1, first));
}

TEST_F(ViewHistoryTest, SetAtRemovesNewerEntriesNewestFirst)
{
    fill(4);
    history.GoTo(1);
    log.events.clear();
    EXPECT_EQ(history.SetAt(1, view(9)), 1);
    // Going from the newest down keeps each reported index valid, since no removal shifts an entry
    // still to be removed.
    EXPECT_EQ(log.events, (std::vector<std::string>{"removed 3", "removed 2", "changed 1"}));
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_EQ(renderer.live.size(), 2u);

    log.events.clear();
    EXPECT_EQ(history.SetAt(1, view(9)), 1);
    EXPECT_TRUE(log.events.empty()) << "the same view changes nothing but the weight";

    fill(0);
    history.GoTo(1);
    // Two entries are left from above, so this one gets index 2.
    history.Add(view(5), nullptr);
    history.GoTo(2);
    log.events.clear();
    history.SetAt(0, view(7)); // the current entry would lie past the end
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    // The current index moves to 0 only after the removals, and before the change of that entry is
    // reported.
    EXPECT_EQ(log.events, (std::vector<std::string>{"removed 2", "removed 1", "current 0", "changed 0"}));
}

TEST_F(ViewHistoryTest, StepsBackForwardAndRemovesTheOldest)
{
    // An empty history has nothing to step back to.
    EXPECT_FALSE(history.Back());
    fill(5);
    EXPECT_FALSE(history.Forward()) << "at the last entry";
    EXPECT_TRUE(history.Back());
    EXPECT_EQ(history.GetCurrentIndex(), 3);
    EXPECT_TRUE(history.GoTo(0));
    EXPECT_FALSE(history.Back()) << "at the first entry";
    EXPECT_TRUE(history.Forward());
    // The refused steps leave no events behind.
    EXPECT_EQ(log.events, (std::vector<std::string>{"current 3", "current 0", "current 1"}));

    // The current entry, index 1, is among the two removed, so the index settles on the oldest one
    // left. The call below asks for 10 but returns 3, the number really removed.
    EXPECT_EQ(history.RemoveOldest(2), 2);
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    EXPECT_EQ(history.RemoveOldest(10), 3);
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.GetCurrentIndex(), -1);
    EXPECT_EQ(log.events.back(), "cleared");
    EXPECT_TRUE(renderer.live.empty());
    EXPECT_EQ(renderer.foreignReleases, 0);
}

TEST_F(ViewHistoryTest, NavigationsReportLeavingAndEntering)
{
    EXPECT_FALSE(history.LeaveView(view(0))) << "nothing entered yet: only marks the start";
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_TRUE(history.EnterView(view(1)));
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_TRUE(history.LeaveView(view(2))) << "left from another view than entered: kept";
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_TRUE(history.EnterView(view(3)));
    // Entering view(3) adds no third entry, yet it becomes the current pose, so it took over an
    // existing entry.
    EXPECT_EQ(history.GetCount(), 2);
    CameraPose current;
    ASSERT_TRUE(history.GetCurrentPose(current));
    EXPECT_VEC_NEAR(current.eye, view(3).eye, 0.0);

    // The exact comparison works because view(8) puts its eye at x = 8 without any arithmetic.
    host.excluded = [](const CameraPose& p) { return p.eye.x == 8; };
    EXPECT_FALSE(history.Record(view(8)));
    EXPECT_TRUE(history.IsExcluded(view(8)));
    history.SetEnabled(false);
    EXPECT_FALSE(history.EnterView(view(4)));
}

TEST_F(ViewHistoryTest, DraggingWeightsNeighboursAndBlendsTheirOrientations)
{
    // Snapping is off so that weights follow the pointer continuously.
    history.SetSnapToEntries(false);
    const CameraPose a = ymrtest::lookAt({-10, 0, 0}, {0, 0, 0});
    CameraPose b = ymrtest::lookAt({0, -10, 0}, {0, 0, 0});
    b.projection = 1;
    history.Add(ymrtest::lookAt({5, 5, 5}, {0, 0, 0}), nullptr);
    history.Add(a, nullptr);
    history.Add(b, nullptr);
    history.BeginBrowse({500, 300}, b); // entries at x 372, 436 and 500
    EXPECT_TRUE(history.IsBrowsing());
    EXPECT_EQ(history.GetWeight(2), 1.0);
    // 484 lies 48 of the 64 pixels from the entry at 436 to the one at 500, hence weights 0.25 and
    // 0.75. The heavier entry becomes the pending one.
    history.Drag({484, 300});
    EXPECT_NEAR(history.GetWeight(1), 0.25, 1e-12);
    EXPECT_NEAR(history.GetWeight(2), 0.75, 1e-12);
    EXPECT_EQ(history.GetWeight(0), 0.0);
    EXPECT_EQ(history.GetPendingIndex(), 2);

    CameraPose blended;
    ASSERT_TRUE(history.BlendedPose(blended));
    const double angle = 0.75 * kPi / 2; // a quarter turn from +x towards +y, three quarters along
    // Blending the orientation keeps the view distance of 10; a plain sum of the two view vectors
    // would be shorter.
    EXPECT_VEC_NEAR(blended.View(), Vector3(std::cos(angle), std::sin(angle), 0) * 10, 1e-9);
    EXPECT_VEC_NEAR(blended.up, Vector3(0, 0, 1), 1e-9);
    EXPECT_EQ(blended.projection, 1) << "from the heavier entry";
    EXPECT_EQ(blended.params[0], -1.0);

    // The switch is static and applies to every history, so it is turned on again right after the
    // one call that needs it off.
    ViewHistory::SetOrientationBlending(false);
    ASSERT_TRUE(history.BlendedPose(blended));
    ViewHistory::SetOrientationBlending(true);
    // Gives (-2.5, -7.5, 0), a point on the straight line between the two eyes.
    EXPECT_VEC_NEAR(blended.eye, a.eye * 0.25 + b.eye * 0.75, 1e-12) << "plain weighted sums";
    EXPECT_NEAR(blended.viewWidth, 10.0, 1e-12);

    renderer.calls.clear();
    renderer.drawnOpacities.clear();
    history.Draw(b);
    EXPECT_EQ(renderer.count("DrawIcon"), 3);
    EXPECT_EQ(renderer.calls.back(), "EndOverlay(3)");
    // 1 + 3 * 2 = 7, so index 6 is the last frame drawn, that of entry 2 with its weight of 0.75.
    ASSERT_EQ(renderer.drawnOpacities.size(), 7u); // the strip, then two frames per entry
    EXPECT_NEAR(renderer.drawnOpacities[6], 0.75, 1e-12);

    // Ending the browse makes the pending entry the current one.
    history.EndBrowse();
    EXPECT_FALSE(history.IsBrowsing());
    EXPECT_EQ(history.GetCurrentIndex(), 2);
}

TEST_F(ViewHistoryTest, ThumbnailsAreMadeLazilyAndReleasedOnChange)
{
    // A failed icon does not keep the view from being added; its thumbnail stays null until a
    // later attempt succeeds.
    renderer.failIcons = true;
    fill(2);
    EXPECT_EQ(history.GetThumbnail(0), nullptr);
    renderer.failIcons = false;
    history.CreateThumbnails();
    ASSERT_NE(history.GetThumbnail(0), nullptr);
    EXPECT_EQ(history.GetThumbnail(0)->GetWidth(), 64.0);
    // The new size applies to existing thumbnails too: they are replaced, not just those of later
    // entries.
    history.SetThumbnailSize(32);
    EXPECT_EQ(history.GetThumbnail(1)->GetWidth(), 32.0);
    Icon2D* given = new Icon2D();
    // Registers the icon as if the renderer had made it, so the count below stays right when the
    // history takes it over.
    renderer.live.insert(given);
    EXPECT_TRUE(history.SetThumbnail(1, given));
    EXPECT_EQ(history.GetThumbnail(1), given);
    EXPECT_FALSE(history.SetThumbnail(5, given));
    // One icon per entry: the thumbnail that the given one replaced has left the set, and the
    // refused call changed nothing.
    EXPECT_EQ(renderer.live.size(), 2u);
}

} // namespace
