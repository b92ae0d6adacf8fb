// A recorded shot played on the offscreen view: its keys spread over the shot's duration, the
// camera between the keys around each moment.

#include "host/Camera/OffscreenView.h"

#include "VireoYMR/Core/Playback/CameraAnimation.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// The camera at fraction u of a recording whose keys lie at the fractions given, worked out
// here: the first key's camera up to its fraction, the last one's from its own, and otherwise the
// straight line from the last key at or before u to the first key after u.
Vireo::CameraPose expectedRecordedPose(const std::vector<Vireo::RecordedCameraKey>& keys,
                                       const std::vector<double>& fractions, double u)
{
    if (u <= fractions.front()) {
        return keys.front().pose;
    }
    if (u >= fractions.back()) {
        return keys.back().pose;
    }
    size_t after = 0;
    while (!(fractions[after] > u)) {
        ++after;
    }
    const Vireo::CameraPose& a = keys[after - 1].pose;
    const Vireo::CameraPose& b = keys[after].pose;
    const double f = (u - fractions[after - 1]) / (fractions[after] - fractions[after - 1]);
    Vireo::CameraPose pose;
    pose.eye = a.eye + (b.eye - a.eye) * f;
    pose.target = a.target + (b.target - a.target) * f;
    pose.up = a.up + (b.up - a.up) * f;
    return pose;
}

// Keys at irregular times, two pairs at one time each (cuts), the first a while after the start.
// The last key at 2 s and a duration of 2 s keep the fractions exact, so that moments fall
// exactly on keys too.
TEST(RecordedShotPlay, TheCameraLiesBetweenTheKeysAroundEachMoment)
{
    const double times[] = {0.25, 0.3125, 0.5, 0.5, 0.9, 1.0, 1.375, 1.375, 1.5, 2.0};
    Vireo::Shot shot(Vireo::CameraPose{});
    shot.type = Vireo::Shot::kTypeRecordedPath;
    shot.duration = 2.0;
    std::vector<double> fractions;
    for (size_t i = 0; i < std::size(times); ++i) {
        const double k = double(i);
        Vireo::CameraPose pose;
        pose.eye = Vireo::Vector3(10 * k + (i % 2 ? 35 : 0), 3 * k * k, 100 - 7 * k);
        pose.target = pose.eye + Vireo::Vector3(5 - k, 50, -100);
        pose.up = Vireo::Vector3(0.1 * k, 0, 1);
        shot.AddRecordedKey(pose, times[i]);
        fractions.push_back(times[i] / 2.0);
    }
    ymr::host::OffscreenView view(640, 480);
    ASSERT_TRUE(shot.Play(&view));
    const Vireo::CameraAnimation* motion = view.GetCurrentAnimation();
    ASSERT_NE(motion, nullptr);

    std::vector<double> moments = {-0.5, 2.0, 2.5};
    for (int i = 0; i <= 220; ++i) {
        moments.push_back(0.01 * i);
    }
    moments.insert(moments.end(), std::begin(times), std::end(times));
    for (double t : moments) {
        Vireo::CameraPose got;
        motion->PoseAt(t, got);
        const double u = t < 0 ? 0 : (t > 2 ? 1 : t / 2.0);
        const Vireo::CameraPose want = expectedRecordedPose(shot.recordedKeys, fractions, u);
        const std::pair<const Vireo::Vector3*, const Vireo::Vector3*> parts[] = {
            {&got.eye, &want.eye}, {&got.target, &want.target}, {&got.up, &want.up}};
        for (const auto& [g, w] : parts) {
            EXPECT_NEAR(g->x, w->x, 1e-9) << "at " << t << " s";
            EXPECT_NEAR(g->y, w->y, 1e-9) << "at " << t << " s";
            EXPECT_NEAR(g->z, w->z, 1e-9) << "at " << t << " s";
        }
    }
    // At a cut the later of the two keys holds.
    Vireo::CameraPose atCut;
    motion->PoseAt(0.5, atCut);
    EXPECT_EQ(atCut.eye.x, shot.recordedKeys[3].pose.eye.x);
}

} // namespace
