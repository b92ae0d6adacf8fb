/*
 * Checks time-driven values, sequences of them and the stopwatch beneath them. The fixture
 * replaces the time source with a number that tests advance by hand, so expected values follow
 * from plain arithmetic. Reads matter as much as time: a sequence starts and changes segments when
 * Value is called, so the order of advance and Value calls is part of each test. The last test
 * uses the real clock and therefore stays outside the fixture.
 */
#include "VireoYMR/Core/Animation/AnimatedValue.h"
#include "VireoYMR/Core/Animation/AnimatedValueSequence.h"
#include "VireoYMR/Core/Animation/Stopwatch.h"
#include "VireoYMR/Core/Math/CameraMath.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>

using namespace Vireo;

namespace {

// Has static storage, so the time source lambda can read it without capturing anything.
double g_now = 100.0;

// Animations read this clock while a test runs; the test moves it.
class FrameClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_now = 100.0;
        Stopwatch::SetTimeSource([] { return g_now; });
    }
    // Puts the real clock back, which the plain Stopwatch test relies on.
    void TearDown() override { Stopwatch::SetTimeSource(nullptr); }
    static void advance(double seconds) { g_now += seconds; }
};

TEST_F(FrameClock, LinearAndEasedTransitionsEndOnlyPastTheirDuration)
{
    AnimatedValue v;
    v.Start(0.0, 10.0, 2.0, AnimatedValue::Linear);
    advance(0.5);
    EXPECT_DOUBLE_EQ(v.Value(), 2.5);
    advance(0.5);
    EXPECT_DOUBLE_EQ(v.Value(), 5.0);
    advance(1.0);
    EXPECT_DOUBLE_EQ(v.Value(), 10.0) << "elapsed equal to the duration is the end value";
    EXPECT_TRUE(v.IsRunning()) << "and still running";
    advance(0.01);
    EXPECT_DOUBLE_EQ(v.Value(), 10.0);
    EXPECT_FALSE(v.IsRunning());

    v.Start(0.0, 1.0, 1.0, AnimatedValue::EaseInOut);
    advance(0.25);
    // A quarter of the way, the sine runs at (0.25 - 0.5) * pi, which gives about 0.146 instead of
    // the linear 0.25.
    EXPECT_NEAR(v.Value(), (std::sin(-0.25 * kPi) + 1) * 0.5, 1e-12);
    advance(0.25);
    EXPECT_NEAR(v.Value(), 0.5, 1e-12);
}

TEST_F(FrameClock, ZeroDurationReturnsStartUntilTimePassesThenStops)
{
    AnimatedValue v;
    v.Start(3.0, 7.0, 0.0, AnimatedValue::EaseInOut);
    // No time has passed, and zero elapsed is not yet past a zero duration, so the start value
    // still holds.
    EXPECT_EQ(v.Value(), 3.0);
    EXPECT_TRUE(v.IsRunning());
    advance(1e-9);
    EXPECT_EQ(v.Value(), 7.0);
    EXPECT_FALSE(v.IsRunning());

    v.Start(3.0, 7.0, -1.0, AnimatedValue::Linear);
    advance(0.1);
    EXPECT_EQ(v.Value(), 7.0) << "a negative duration ends at once, never divides";
}

TEST_F(FrameClock, AssignmentAndArithmeticShiftBothEnds)
{
    AnimatedValue v;
    v.Start(1.0, 3.0, 1.0, AnimatedValue::Linear);
    // Scaling returns a new value with both ends changed, 1 to 3 becoming 2 to 6, and leaves v as
    // it was; the division below therefore gives 3 / 4 = 0.75.
    const AnimatedValue doubled = v * 2.0;
    EXPECT_EQ(doubled.StartValue(), 2.0);
    EXPECT_EQ(doubled.Target(), 6.0);
    EXPECT_EQ((v / 4.0).Target(), 0.75);
    v = 9.0;
    EXPECT_FALSE(v.IsRunning());
    EXPECT_EQ(v.Value(), 9.0);
}

TEST_F(FrameClock, SequencePlaysSegmentsInOrderAndRestsOnTheLast)
{
    AnimatedValueSequence s;
    for (int i = 0; i < 3; ++i) {
        AnimatedValue seg;
        seg.Start(i, i + 1, 1.0, AnimatedValue::Linear);
        s.Append(seg);
    }
    ASSERT_EQ(s.Count(), 3);
    s.Play();
    EXPECT_EQ(s.Value(), 0.0) << "the first read starts the first segment";
    std::vector<double> seen;
    // Each one-second segment reaches its end at the fourth frame after its start, finishes at the
    // fifth, and the next begins one frame later. The segments thus finish at frames 4, 10 and 16,
    // so 20 frames cover all three.
    for (int frame = 0; frame < 20; ++frame) {
        advance(0.25);
        seen.push_back(s.Value());
    }
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]) << "frame " << i;
    }
    EXPECT_EQ(seen.back(), 3.0);
    EXPECT_FALSE(s.IsAnimating());
    EXPECT_EQ(s.CurrentIndex(), 2);
    EXPECT_NEAR(seen[1], 0.5, 1e-12);
    EXPECT_EQ(seen[4], 1.0) << "the first segment ended past its duration";
    EXPECT_EQ(seen[5], 1.0) << "the second starts at the next read";
    EXPECT_NEAR(seen[6], 1.25, 1e-12);
}

TEST_F(FrameClock, AssigningANumberSetsEverySegmentAtOnce)
{
    AnimatedValueSequence empty;
    empty = 0.5;
    // Assigning to an empty sequence creates a segment to hold the number.
    EXPECT_EQ(empty.Count(), 1);
    EXPECT_EQ(empty.Value(), 0.5);

    AnimatedValueSequence two;
    AnimatedValue seg;
    seg.Start(0.0, 1.0, 1.0, AnimatedValue::Linear);
    two.Append(seg);
    two.Append(seg);
    two = 0.25;
    EXPECT_EQ(two.Segment(0).Target(), 0.25);
    EXPECT_EQ(two.Segment(1).Target(), 0.25);
    EXPECT_EQ(two.Value(), 0.25);
    advance(0.5);
    EXPECT_EQ(two.Value(), 0.25);
    EXPECT_FALSE(two.IsAnimating());
}

TEST_F(FrameClock, StopAllKeepsAPendingStart)
{
    AnimatedValueSequence s;
    AnimatedValue seg;
    seg.Start(2.0, 4.0, 1.0, AnimatedValue::Linear);
    s.Append(seg);
    s.Play();
    s.StopAll();
    advance(0.5);
    // Half a second went by after Play, but the segment's time starts at this first read. The next
    // half second then gives 2 + 0.5 * 2 = 3.
    EXPECT_EQ(s.Value(), 2.0) << "the first segment restarted";
    advance(0.5);
    EXPECT_EQ(s.Value(), 3.0);
}

TEST(Stopwatch, MonotonicClockCountsOnWithFineResolution)
{
    const double a = Stopwatch::Now();
    EXPECT_GT(a, 0.0) << "0 would mark a stopwatch as never started";
    QThread::usleep(3000);
    const double b = Stopwatch::Now();
    // The sleep lasts 3 ms; the lower bound leaves some slack for clock granularity and the upper
    // one for a busy machine.
    EXPECT_GE(b - a, 0.0025);
    EXPECT_LT(b - a, 1.0);

    Stopwatch w;
    w.Update();
    EXPECT_EQ(w.Delta(), 0.0) << "never started";
    w.Restart();
    QThread::usleep(1000);
    w.Update();
    EXPECT_GT(w.Delta(), 0.0);
    // After one update since Restart, the total consists of that single step.
    EXPECT_EQ(w.Total(), w.Delta());
}

} // namespace
