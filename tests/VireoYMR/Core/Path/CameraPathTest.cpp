/*
 * These tests build camera paths from keys and check the curve, the timeline and the evaluated
 * poses against values worked out separately. Setting keys rebuilds the whole state: Bezier
 * segments with sampled arc lengths, distances and times per key, and timing sections that each
 * change speed evenly. Evaluating a time first finds its section, turns the time into a distance
 * along the path and then looks that distance up on the segment of the section's key. Many tests
 * read this state directly through the implementation object, which copies of a path share.
 */
#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Path/CameraPathImpl.h"

#include "support/LogCapture.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>

using namespace Vireo;

namespace {

// The default speed of -1 stands for a speed that is not set. View and up are perpendicular unit
// vectors, so tests that need another orientation overwrite them afterwards.
PathKey key(const Vector3& position, int timingMode = PathKey::DurationGiven, double duration = 3.0,
            double pause = 0.0, double speed = -1.0)
{
    PathKey k;
    k.position = position;
    k.viewVector = {1, 0, 0};
    k.up = {0, 0, 1};
    k.timingMode = timingMode;
    k.duration = duration;
    k.pauseTime = pause;
    k.speed = speed;
    return k;
}

// The curve written out here, apart from the library's own evaluation.
Vector3 bezier(const Vector3 c[4], double t)
{
    const double s = 1 - t;
    return c[0] * (s * s * s) + c[1] * (3 * s * s * t) + c[2] * (3 * s * t * t) + c[3] * (t * t * t);
}

// The tangent at a middle key points along the average of the two unit chord directions and is a
// third of the shorter chord long. For chords of 10 and √29 ≈ 5.39 that is about 1.80. Both chords
// need a length above zero, since each is divided by its own.
Vector3 innerTangent(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 ab = b - a;
    const Vector3 bc = c - b;
    const Vector3 dir = (ab * (1 / ab.Length()) + bc * (1 / bc.Length())).Normalized();
    return dir * (std::min(ab.Length(), bc.Length()) / 3);
}

// The timeline has no gaps or jumps, every section's distance is its mean speed times its time,
// and nothing in it or in the keys is NaN.
void expectConsistentTimeline(const CameraPath& path)
{
    const auto& d = path.GetImpl();
    // A failed ASSERT leaves this helper but not the test that called it. It has to come first,
    // because the check on the last section below needs at least one.
    ASSERT_FALSE(d.timingSections.empty());
    for (size_t i = 0; i < d.timingSections.size(); ++i) {
        SCOPED_TRACE(i);
        const TimingSection& s = d.timingSections[i];
        EXPECT_TRUE(std::isfinite(s.startTime) && std::isfinite(s.endTime) && std::isfinite(s.startSpeed) &&
                    std::isfinite(s.endSpeed));
        EXPECT_GE(s.endTime, s.startTime);
        const double span = s.endTime - s.startTime;
        // Sections that take no time have no mean speed, and dividing by their span would give NaN
        // or infinity.
        if (span > 0) {
            // Speed changes evenly within a section, so its mean is the midpoint of the two end
            // speeds. Going from 0 to 5 over 1.6 s covers 2.5 × 1.6 = 4 units.
            EXPECT_NEAR((s.endDistance - s.startDistance) / span, (s.startSpeed + s.endSpeed) / 2, 1e-9);
        }
        if (i > 0) {
            const TimingSection& p = d.timingSections[i - 1];
            EXPECT_DOUBLE_EQ(s.startTime, p.endTime);
            EXPECT_DOUBLE_EQ(s.startDistance, p.endDistance);
        }
    }
    // The timeline has to end exactly as far along as the last key lies, or the camera would stop
    // short of it or overrun it.
    EXPECT_NEAR(d.timingSections.back().endDistance, d.keyDistances.back(), 1e-9);
    for (const Quaternion& q : d.orientations) {
        EXPECT_TRUE(std::isfinite(q.Norm()));
    }
}

TEST(CameraPath, RebuildSamplesEachSectionFiftyTimesAlongTheBezier)
{
    const Vector3 p(0, 0, 0), q(10, 0, 0), r(10, 5, 2);
    CameraPath path;
    path.SetKeys({key(p), key(q), key(r)});
    const auto& d = path.GetImpl();
    ASSERT_EQ(d.segments.size(), 2u);

    // Both segments use the same tangent at the middle key, subtracted on the way in and added on
    // the way out, so the curve passes the key without a kink. The outer control points lie a
    // third of the way along their chords.
    const Vector3 t = innerTangent(p, q, r);
    const Vector3 expected[2][4] = {{p, p + (q - p) * (1.0 / 3), q - t, q},
                                    {q, q + t, r - (r - q) * (1.0 / 3), r}};
    double before = 0;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const PathSegment& seg = d.segments[size_t(s)];
        EXPECT_VEC_NEAR(seg.curve.p1, expected[s][1], 1e-12);
        EXPECT_VEC_NEAR(seg.curve.p2, expected[s][2], 1e-12);
        // The stored tangents are offsets between control points, not derivatives, which would be
        // three times as long.
        EXPECT_VEC_NEAR(seg.startTangent, expected[s][1] - expected[s][0], 1e-12);
        EXPECT_VEC_NEAR(seg.endTangent, expected[s][3] - expected[s][2], 1e-12);
        // Fifty samples include both ends, so they enclose 49 chords and the parameter step is
        // 1/49. The lengths are running totals of those chords, which is why the expected length
        // is summed up the same way.
        ASSERT_EQ(seg.lengths.size(), 50u);
        EXPECT_DOUBLE_EQ(seg.step, 1.0 / 49);
        double length = 0;
        for (int i = 1; i < 50; ++i) {
            length += (bezier(expected[s], i / 49.0) - bezier(expected[s], (i - 1) / 49.0)).Length();
            EXPECT_NEAR(seg.lengths[size_t(i)], length, 1e-9);
        }
        // Key distances run along the whole path, so the length of the first segment is carried
        // into the second.
        before += length;
        EXPECT_NEAR(d.keyDistances[size_t(s + 1)], before, 1e-9);
    }
    EXPECT_EQ(d.orientations.size(), 3u);
    expectConsistentTimeline(path);
}

TEST(CameraPath, StraightAndDegenerateKeyLayouts)
{
    // Coincident keys leave a chord without a direction. These layouts check that such a chord
    // adds no distance and that no division by its zero length spreads into times or orientations.
    struct Case
    {
        const char* name;
        std::vector<Vector3> positions;
        std::vector<double> keyDistances;
    } cases[] = {
        {"two keys: the straight chord", {{0, 0, 0}, {3, 4, 0}}, {0, 5}},
        {"three collinear keys add up", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {0, 2, 4}},
        {"two keys in one place", {{1, 1, 1}, {1, 1, 1}}, {0, 0}},
        {"a middle key on its neighbour", {{0, 0, 0}, {0, 0, 0}, {0, 6, 0}}, {0, 0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PathKey> keys;
        for (const Vector3& p : c.positions) {
            keys.push_back(key(p));
        }
        CameraPath path;
        path.SetKeys(keys);
        const auto& d = path.GetImpl();
        ASSERT_EQ(d.keyDistances.size(), c.keyDistances.size());
        for (size_t i = 0; i < c.keyDistances.size(); ++i) {
            EXPECT_NEAR(d.keyDistances[i], c.keyDistances[i], 1e-9);
        }
        expectConsistentTimeline(path);
        EXPECT_TRUE(std::isfinite(path.GetDuration()));
    }
    // With a neighbour in the same place, or with the way out leading straight back, there is no
    // usable direction, so the tangent has to come out as zero rather than NaN.
    EXPECT_VEC_NEAR(CameraPath::KeyTangent({0, 0, 0}, {0, 0, 0}, {0, 6, 0}), Vector3(), 0.0);
    EXPECT_VEC_NEAR(CameraPath::KeyTangent({0, 0, 0}, {1, 0, 0}, {0, 0, 0}), Vector3(), 0.0)
        << "opposite directions cancel";
}

TEST(CameraPath, OneKeyBuildsNothingAndAddingAnOwnKeyCopiesIt)
{
    // A path needs two keys to have a segment. With one key it stays invalid, with no distances
    // and a duration of 0.
    CameraPath path;
    path.AddKey(key({1, 2, 3}));
    EXPECT_FALSE(path.IsValid());
    EXPECT_TRUE(path.GetImpl().segments.empty());
    EXPECT_TRUE(path.GetImpl().keyDistances.empty());
    EXPECT_EQ(path.GetDuration(), 0.0);

    path.AddKey(key({5, 2, 3}));
    // Growing the array may move its elements while the argument still refers to one of them, so
    // the key has to be copied before the storage changes. Repeating this eight times gives the
    // array several chances to grow; 2 + 8 keys make 10.
    for (int i = 0; i < 8; ++i) {
        path.AddKey(path.GetKey(path.GetKeyCount() - 1)); // a reference into the path's own array
    }
    ASSERT_EQ(path.GetKeyCount(), 10);
    EXPECT_VEC_NEAR(path.GetKey(9).position, Vector3(5, 2, 3), 0.0);

    // Clearing the original empties the copy as well, because both refer to the same
    // implementation object. Code that needs an independent path cannot get one by copying.
    CameraPath copy = path;
    path.ClearKeys();
    EXPECT_EQ(copy.GetKeyCount(), 0) << "copies share one path";
}

TEST(CameraPathTiming, DurationGivenSolvesTheCruiseSpeed)
{
    // 12 units in 4 s, accelerating (timing fixed) and decelerating (last key): 4 + 4 + 4 units.
    ymrtest::LogCapture log;
    CameraPath path;
    path.SetKeys({key({0, 0, 0}, PathKey::DurationGiven, 4.0), key({12, 0, 0}, PathKey::CarrySpeed, 9.0)});
    const auto& d = path.GetImpl();
    ASSERT_EQ(d.timingSections.size(), 3u);
    // At cruise speed v the outer thirds run at a mean of v/2 and take 8/v each, the middle third
    // takes 4/v. The total of 20/v has to equal 4 s, so v is 5 and the sections last 1.6, 0.8 and
    // 1.6 s.
    EXPECT_NEAR(d.timingSections[0].endTime, 1.6, 1e-12);
    EXPECT_NEAR(d.timingSections[1].endTime, 2.4, 1e-12);
    EXPECT_NEAR(d.timingSections[2].endTime, 4.0, 1e-12);
    EXPECT_NEAR(path.GetKeySpeed(0), 5.0, 1e-12);
    EXPECT_NEAR(path.GetDuration(), 4.0, 1e-12);
    EXPECT_NEAR(path.GetKeySpeed(1), 5.0, 1e-12) << "the last key carries the cruise speed";
    // The 9 s set on the last key is not used: it carries its speed and has no segment to derive a
    // time from, so 3 is reported. The path's duration stays at 4 s as well.
    EXPECT_EQ(path.GetKeyDuration(1, false), 3.0) << "the last key has no segment";
    EXPECT_TRUE(log.lines().empty());
}

TEST(CameraPathTiming, PausesShiftLaterTimesAndMixedModesStayConsistent)
{
    // The capture has to exist before the keys are set, since the rebuild is what would log an
    // inconsistent timeline.
    ymrtest::LogCapture log;
    CameraPath path;
    path.SetKeys({key({0, 0, 0}, PathKey::DurationGiven, 2.0), key({6, 0, 0}, PathKey::CarrySpeed, 0, 2.0),
                  key({6, 6, 0}, PathKey::SpeedGiven, 0, 0, 4.0), key({0, 6, 3}, PathKey::CarrySpeed),
                  key({0, 0, 3}, PathKey::DurationGiven, 5.0)});
    const auto& d = path.GetImpl();
    // A key's time is the moment of arrival. The pause of 2 s at key 1 therefore does not show in
    // its own time but delays key 2 and everything after it.
    EXPECT_NEAR(d.keyTimes[1], 2.0, 1e-12);
    EXPECT_NEAR(path.GetKeyTime(2) - path.GetKeyTime(1), 2.0 + path.GetKeyDuration(1, false), 1e-12)
        << "the pause at key 1 comes before its segment";
    // The flag decides whether the key's pause counts as part of its duration.
    EXPECT_NEAR(path.GetKeyDuration(1, true), path.GetKeyDuration(1, false) + 2.0, 1e-12);
    EXPECT_EQ(path.GetKeySpeed(2), 4.0) << "a given speed is kept";
    EXPECT_NEAR(path.GetKeySpeed(3), 4.0, 1e-12) << "carried on";
    EXPECT_EQ(path.GetKeyDuration(4, false), 5.0) << "a given duration is kept";
    expectConsistentTimeline(path);
    // The message is evaluated only when the check fails, so taking the front of the list is not
    // reached while the list is empty.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
}

TEST(CameraPathTiming, MissingSpeedsAndEmptySegmentsGetFiniteTimes)
{
    // The expected value is the duration of the whole path, which has one segment in each case. A
    // missing speed falls back to the key's duration, and a duration of 0 to the default. The last
    // case differs: its key also holds 3 s, but it carries its speed over no distance, so that
    // value is left unused and the path takes no time.
    struct Case
    {
        const char* name;
        std::vector<PathKey> keys;
        double duration;
    } cases[] = {
        // Nothing to carry at the start: the key's own duration is used.
        {"first key carries a speed of 0", {key({0, 0, 0}, PathKey::CarrySpeed, 3.0), key({9, 0, 0})}, 3.0},
        {"speed given but not set", {key({0, 0, 0}, PathKey::SpeedGiven, 2.0, 0, -1.0), key({9, 0, 0})}, 2.0},
        {"zero duration falls back to the default",
         {key({0, 0, 0}, PathKey::DurationGiven, 0.0), key({9, 0, 0})},
         CameraPath::kDefaultKeyDuration},
        {"keys in one place hold for the given duration",
         {key({1, 1, 1}, PathKey::DurationGiven, 1.5), key({1, 1, 1})},
         1.5},
        {"keys in one place without a duration take no time",
         {key({1, 1, 1}, PathKey::CarrySpeed), key({1, 1, 1})},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ymrtest::LogCapture log;
        CameraPath path;
        path.SetKeys(c.keys);
        EXPECT_NEAR(path.GetDuration(), c.duration, 1e-9);
        for (int i = 0; i < path.GetKeyCount(); ++i) {
            // A speed worked out as distance over time would be infinite or NaN for segments
            // without length or time, so each key is checked as well as the total.
            EXPECT_TRUE(std::isfinite(path.GetKeySpeed(i)) && std::isfinite(path.GetKeyDuration(i, true)));
        }
        expectConsistentTimeline(path);
        EXPECT_TRUE(log.lines().empty());
    }
}

// Co-located keys (a turn on the spot) before a pause or a hold: the camera slows to rest on the
// way in and starts from rest on the way out; every speed joins the one before it.
TEST(CameraPathTiming, CoLocatedKeysBeforeAStopDecelerate)
{
    // The stop key is the one whose pause or hold produces the resting section. In the first two
    // cases that is the last of the co-located keys, in the third the first of them, which holds
    // for 1 s.
    struct Case
    {
        const char* name;
        std::vector<PathKey> keys;
        int stopKey; // the key at which the camera must rest
    } cases[] = {
        {"pause at the second of two co-located keys",
         {key({0, 0, 0}, PathKey::DurationGiven, 4.0), key({12, 0, 0}, PathKey::CarrySpeed),
          key({12, 0, 0}, PathKey::CarrySpeed, 0, 1.0), key({24, 0, 0}, PathKey::CarrySpeed)},
         2},
        {"pause after three co-located keys",
         {key({0, 0, 0}, PathKey::DurationGiven, 4.0), key({12, 0, 0}, PathKey::CarrySpeed),
          key({12, 0, 0}, PathKey::CarrySpeed), key({12, 0, 0}, PathKey::CarrySpeed, 0, 1.0),
          key({24, 0, 0}, PathKey::DurationGiven, 3.0)},
         3},
        {"hold at a co-located key",
         {key({0, 0, 0}, PathKey::DurationGiven, 4.0), key({12, 0, 0}, PathKey::DurationGiven, 1.0),
          key({12, 0, 0}, PathKey::DurationGiven, 3.0), key({24, 0, 0}, PathKey::CarrySpeed)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ymrtest::LogCapture log;
        CameraPath path;
        path.SetKeys(c.keys);
        expectConsistentTimeline(path);
        const auto& d = path.GetImpl();
        // Starting from 0 also requires the path itself to begin at rest. From there on each
        // section has to start at the speed at which the one before it ended.
        double previousEnd = 0.0;
        bool rested = false;
        for (const TimingSection& s : d.timingSections) {
            EXPECT_NEAR(s.startSpeed, previousEnd, 1e-9) << "section at t = " << s.startTime;
            previousEnd = s.endSpeed;
            // A rest is recognised by taking time without covering distance. The time condition
            // leaves out the empty sections that keys in one place can produce.
            if (s.keyIndex == c.stopKey && s.endTime > s.startTime && s.startDistance == s.endDistance) {
                EXPECT_EQ(s.startSpeed, 0.0) << "resting at the stop";
                rested = true;
            }
        }
        EXPECT_TRUE(rested);
        // Arriving at the co-located keys: the last moving section before them ends at rest.
        double arrival = -1.0;
        // The co-located keys lie 12 units along the path. Each moving section that ends by then
        // overwrites the value, so the last one remains; the small margin absorbs rounding in the
        // summed distance. Had none been found, the initial -1 would fail the check.
        for (const TimingSection& s : d.timingSections) {
            if (s.endDistance > s.startDistance && s.endDistance <= 12.0 + 1e-9) {
                arrival = s.endSpeed;
            }
        }
        EXPECT_EQ(arrival, 0.0);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
    }
}

TEST(PathSegment, EvaluateAtLengthFollowsTheArcAndStopsAtTheEnds)
{
    // A segment that was never built has no samples, so the lookup has to return without reading
    // any and give a zero tangent.
    PathSegment seg;
    Vector3 point, tangent;
    seg.EvaluateAtLength(1.0, point, tangent);
    EXPECT_VEC_NEAR(tangent, Vector3(), 0.0) << "not built yet";

    // A straight segment with evenly spread control points: arc length is parameter times 9.
    seg.Build({0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}, 50);
    for (double s : {0.0, 2.0, 4.5, 8.99}) {
        SCOPED_TRACE(s);
        seg.EvaluateAtLength(s, point, tangent);
        EXPECT_VEC_NEAR(point, Vector3(s, 0, 0), 1e-9);
        // The tangent here is the curve's derivative: three times the control point spacing of 3,
        // so 9 along x.
        EXPECT_VEC_NEAR(tangent, Vector3(9, 0, 0), 1e-9);
    }
    // Lengths outside the segment are held at its ends, so the end points come back exactly, not
    // by extrapolation.
    seg.EvaluateAtLength(20.0, point, tangent);
    EXPECT_VEC_NEAR(point, Vector3(9, 0, 0), 0.0) << "beyond the end: the end point";
    seg.EvaluateAtLength(-3.0, point, tangent);
    EXPECT_VEC_NEAR(point, Vector3(0, 0, 0), 0.0);

    // Samples in one place leave no length to interpolate over.
    seg.Build({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 50);
    for (double s : {0.0, 1.0}) {
        seg.EvaluateAtLength(s, point, tangent);
        EXPECT_VEC_NEAR(point, Vector3(1, 1, 1), 0.0);
        EXPECT_TRUE(tangent.IsFinite());
    }
}

TEST(CameraPathEvaluate, KeysPausesAndThePastEnd)
{
    // Key 1 pauses 2 s and looks elsewhere than its neighbours.
    std::vector<PathKey> keys = {key({0, 0, 0}, PathKey::DurationGiven, 4.0), key({12, 0, 0}),
                                 key({12, 12, 0})};
    keys[1].pauseTime = 2.0;
    // View and up are deliberately not of unit length. During the pause they have to come back
    // exactly as they were set, neither normalised nor blended with a neighbour.
    keys[1].viewVector = {0, 3, 0};
    keys[1].up = {0, 0, 2};
    CameraPath path;
    Vector3 position, view, up;
    EXPECT_FALSE(path.Evaluate(0.0, position, view, up)) << "no keys";
    path.SetKeys(keys);
    const auto& d = path.GetImpl();

    // The pause is a section of its own, standing still at key 1.
    const TimingSection* pause = nullptr;
    // The time condition skips sections without duration, which also cover no distance. The
    // pointer refers into the path's own array, so the keys must not be set again while it is in
    // use.
    for (const TimingSection& s : d.timingSections) {
        if (s.keyIndex == 1 && s.endTime > s.startTime && s.startDistance == s.endDistance) {
            pause = &s;
        }
    }
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->startSpeed, 0.0);
    EXPECT_EQ(pause->endSpeed, 0.0);
    EXPECT_NEAR(pause->startTime, path.GetKeyTime(1), 1e-12);
    EXPECT_NEAR(pause->endTime, path.GetKeyTime(1) + 2.0, 1e-12);

    ASSERT_TRUE(path.Evaluate(path.GetKeyTime(1) + 1.0, position, view, up));
    EXPECT_VEC_NEAR(position, Vector3(12, 0, 0), 1e-9);
    EXPECT_VEC_NEAR(view, Vector3(0, 3, 0), 0.0) << "pausing: the key's own view";
    EXPECT_VEC_NEAR(up, Vector3(0, 0, 2), 0.0);

    // Past the end the camera stays at the last key and evaluation still succeeds.
    ASSERT_TRUE(path.Evaluate(path.GetDuration() + 5.0, position, view, up));
    EXPECT_VEC_NEAR(position, Vector3(12, 12, 0), 1e-9);
    EXPECT_VEC_NEAR(view, Vector3(1, 0, 0), 1e-9);

    ASSERT_TRUE(path.Evaluate(0.0, position, view, up));
    EXPECT_VEC_NEAR(position, Vector3(0, 0, 0), 1e-9);
    EXPECT_VEC_NEAR(view, Vector3(1, 0, 0), 1e-9);

    double start = 0, end = 0;
    // A key's span runs from its arrival to the arrival at the next key, so it includes the pause.
    // The last key has no successor and gets an empty span; an index past it is refused.
    EXPECT_TRUE(path.GetKeySpan(1, start, end));
    EXPECT_NEAR(start, path.GetKeyTime(1), 1e-12);
    EXPECT_NEAR(end, path.GetKeyTime(2), 1e-12);
    EXPECT_TRUE(path.GetKeySpan(2, start, end));
    EXPECT_EQ(end, start) << "the last key has no pause here";
    EXPECT_FALSE(path.GetKeySpan(3, start, end));
}

TEST(CameraPathEvaluate, EachOrientationModeMeetsTheKeysAndStaysFiniteBetween)
{
    for (int mode :
         {PathKey::RotationInterpolation, PathKey::LookAtInterpolation, PathKey::RelativeToTravel}) {
        SCOPED_TRACE(mode);
        std::vector<PathKey> keys = {key({0, 0, 0}, PathKey::DurationGiven, 3.0), key({10, 0, 0}),
                                     key({10, 10, 5})};
        // This view is not perpendicular to the key's up of (0, 0, 1), as their dot product is -1.
        // The check on up below therefore passes only if up is straightened against the view.
        keys[1].viewVector = {0, 4, -1};
        keys[2].viewVector = {-2, 0, 0};
        keys[2].up = {0, 1, 1};
        for (PathKey& k : keys) {
            k.orientationMode = mode;
        }
        CameraPath path;
        path.SetKeys(keys);
        Vector3 position, view, up;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(path.Evaluate(path.GetKeyTime(i), position, view, up));
            EXPECT_VEC_NEAR(position, keys[size_t(i)].position, 1e-9);
            EXPECT_VEC_NEAR(view, keys[size_t(i)].viewVector, 1e-9) << "key " << i;
            if (mode != PathKey::LookAtInterpolation) { // that mode blends the keys' own ups
                EXPECT_NEAR(up.Normalized().Dot(view.Normalized()), 0.0, 1e-9);
            }
        }
        // Steps of 0.1 s fall between the keys, where blending could divide by a vanishing vector.
        // The exact key times are covered by the loop above.
        for (double t = 0.0; t <= path.GetDuration(); t += 0.1) {
            ASSERT_TRUE(path.Evaluate(t, position, view, up));
            EXPECT_TRUE(position.IsFinite() && view.IsFinite() && up.IsFinite()) << t;
        }
    }
}

TEST(CameraPathEvaluate, ZeroLengthSegmentsAndInstantTurnsStayFinite)
{
    // Keys in one place without a duration take no time: the turn between them happens at once.
    std::vector<PathKey> keys = {key({1, 1, 1}, PathKey::CarrySpeed), key({1, 1, 1})};
    // Both keys share the time 0, so the differing views show which one wins: the later key, with
    // no blend in between.
    keys[1].viewVector = {0, 1, 0};
    CameraPath path;
    path.SetKeys(keys);
    ASSERT_EQ(path.GetDuration(), 0.0);
    Vector3 position, view, up;
    ASSERT_TRUE(path.Evaluate(0.0, position, view, up));
    EXPECT_VEC_NEAR(position, Vector3(1, 1, 1), 0.0);
    EXPECT_VEC_NEAR(view, Vector3(0, 1, 0), 1e-12) << "the empty interval ends at once";
}

// The section of a time as the timeline is read from its first section on.
std::size_t walkedSection(const std::vector<TimingSection>& sections, double t)
{
    // A section ends before its end time, so a time on a boundary belongs to the next section and
    // sections without duration are passed over. The last section is not tested and serves as the
    // answer for anything later. The list must not be empty, or the size minus one would wrap
    // around.
    for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
        if (sections[i].endTime > t) {
            return i;
        }
    }
    return sections.size() - 1;
}

// n keys with irregular gaps and every kind of timing: given durations and speeds, carried
// speeds, pauses, and keys in one place passed at once or held for their duration.
std::vector<PathKey> irregularKeys(int n)
{
    std::vector<PathKey> keys;
    Vector3 p(0, 0, 0);
    // The fixed seed gives the same keys on each run. Unsigned arithmetic wraps by definition, and
    // the upper bits are used because the low bits of such a generator repeat quickly. That makes
    // r run from 0 to 0.999.
    unsigned seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double r = double((seed >> 16) % 1000) / 1000.0;
        PathKey k = key(p, PathKey::DurationGiven, 0.5 + 4 * r);
        double step = 0.2 + 30 * r;
        // The step is the gap after this key. A step of 0 puts the next key in the same place:
        // after remainder 3 it is passed at once, after remainder 5 the camera holds for 1 s.
        // Remainder 6 leaves a gap of less than 0.01 units, and remainder 0 keeps the plain given
        // duration.
        switch (i % 7) {
        case 1:
            k = key(p, PathKey::SpeedGiven, 0.0, 0.0, 1 + 20 * r);
            break;
        case 2:
        case 3:
            k = key(p, PathKey::CarrySpeed);
            step = i % 7 == 3 ? 0.0 : step;
            break;
        case 4:
            k.pauseTime = 0.3 + r;
            break;
        case 5:
            k.duration = 1.0;
            step = 0.0;
            break;
        case 6:
            step = 0.01 * r;
            break;
        default:
            break;
        }
        keys.push_back(k);
        // The main direction rotates through x, y and z, so the path keeps bending instead of
        // running straight.
        p = p +
            Vector3(i % 3 == 0 ? step : 0.3 * step, i % 3 == 1 ? step : -0.2 * step, i % 3 == 2 ? step : 0.0);
    }
    return keys;
}

TEST(CameraPathEvaluate, TheSectionOfATimeIsTheOneTheTimelineReachesFirst)
{
    CameraPath path;
    path.SetKeys(irregularKeys(700));
    const auto& d = path.GetImpl();
    const std::vector<TimingSection>& sections = d.timingSections;
    // These two checks guard the test itself: the list has to be long and contain many sections
    // without duration, or the comparison below would prove little.
    ASSERT_GT(sections.size(), 1500u);
    std::size_t instants = 0;
    for (const TimingSection& s : sections) {
        instants += s.endTime == s.startTime ? 1 : 0;
    }
    ASSERT_GT(instants, 100u) << "sections that take no time";

    std::vector<double> times = {-1.0, 0.0, path.GetDuration() + 1.0, -HUGE_VAL, HUGE_VAL};
    for (const TimingSection& s : sections) {
        for (const double t : {s.startTime, s.endTime}) {
            // Each boundary is tried together with the nearest representable number on either
            // side, where a wrong choice between greater and greater-or-equal would show.
            times.insert(times.end(), {t, std::nextafter(t, -HUGE_VAL), std::nextafter(t, HUGE_VAL)});
        }
    }
    for (double t = 0.0; t <= path.GetDuration(); t += 0.1) {
        times.push_back(t);
    }
    for (const double t : times) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << t);
        ASSERT_EQ(path.GetTimingSectionAt(t), walkedSection(sections, t));
        // An infinite time still has a section, but a time of minus infinity gives no finite
        // distance within it, so the position is not compared.
        if (std::isinf(t)) {
            continue;
        }

        // The position from that section (the camera holds at the end past it), worked out here.
        const TimingSection& s = sections[walkedSection(sections, std::min(t, path.GetDuration()))];
        const std::size_t j = std::size_t(s.keyIndex);
        const double distance = s.startDistance + s.DistanceAt(std::min(t, path.GetDuration()) - s.startTime);
        Vector3 expected, tangent, position, view, up;
        // Section distances count from the start of the path, while a segment is looked up by the
        // distance from its own start, hence the subtraction.
        d.segments[j].EvaluateAtLength(distance - d.keyDistances[j], expected, tangent);
        ASSERT_TRUE(path.Evaluate(t, position, view, up));
        // The comparison is exact, without a tolerance, so even a change in the order of the
        // arithmetic in the evaluation can fail here.
        ASSERT_EQ(position.x, expected.x);
        ASSERT_EQ(position.y, expected.y);
        ASSERT_EQ(position.z, expected.z);
    }
    EXPECT_EQ(path.GetTimingSectionAt(std::nan("")), sections.size() - 1) << "NaN ends nowhere";

    // A path whose state was handed in whole, with ends that go back and one that is NaN.
    auto* impl = new CameraPath::Impl;
    // The fourth argument is the end time, so the ends run 2, 1, NaN, 5, 6. For t = 2 the walk
    // passes the first three, as a comparison with NaN is false, and stops at index 3. A search
    // that relies on sorted ends could land elsewhere.
    impl->timingSections = {TimingSection(0, 0, 0, 2, 0, 0, 0), TimingSection(2, 0, 0, 1, 0, 0, 0),
                            TimingSection(1, 0, 0, std::nan(""), 0, 0, 0), TimingSection(1, 0, 0, 5, 0, 0, 0),
                            TimingSection(5, 0, 0, 6, 0, 0, 0)};
    // The path is given the raw pointer and the test does not delete it, but it goes on reading
    // the sections through it while the path is alive.
    const CameraPath handed(impl);
    for (const double t : {-1.0, 0.0, 1.0, 2.0, 3.0, 5.0, 6.0, 9.0}) {
        EXPECT_EQ(handed.GetTimingSectionAt(t), walkedSection(impl->timingSections, t)) << t;
    }
    EXPECT_EQ(CameraPath().GetTimingSectionAt(1.0), 0u) << "no sections";
}

TEST(CameraPathTiming, InconsistentSectionsAreLogged)
{
    ymrtest::LogCapture log;
    // 5 units in 1 s need a mean speed of 5, but both end speeds are 0.
    CameraPath::CheckLastTimingSection({TimingSection(0, 0, 0, 1, 5, 0, 0)});
    EXPECT_TRUE(log.contains(30000, "duration/length = mid(startSpeed, endSpeed) is expected"));
    // The second section is consistent in itself, with 3 units in 1 s at speed 3. It starts at 3,
    // though, while the one before it ended at 0.
    CameraPath::CheckLastTimingSection(
        {TimingSection(0, 0, 0, 1, 0, 0, 0), TimingSection(1, 0, 3, 2, 3, 3, 0)});
    EXPECT_TRUE(log.contains(30000, "speeds of adjacent timing sections must match"));
}

} // namespace
