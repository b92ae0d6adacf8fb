/*
 * Checks the interval timer against a real Qt event loop. CountingTimer records its ticks, and
 * spin pumps events until a condition holds or time runs out, since no tick arrives unless events
 * are processed. Waiting on a condition that stays false is how the tests show that no further
 * tick comes.
 */
#include "VireoYMR/Core/Animation/IntervalTimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <functional>
#include <thread>

using namespace Vireo;

namespace {

class CountingTimer : public IntervalTimer
{
public:
    void Tick() override
    {
        ++ticks;
        // Taken inside the tick, this tells a repeating timer, still running here, from a
        // one-shot, already stopped.
        runningInTick = IsRunning();
        if (onTick) {
            onTick();
        }
    }
    int ticks = 0;
    bool runningInTick = false;
    std::function<void()> onTick;
};

// Runs the event loop until done() holds or the time is up.
bool spin(const std::function<bool()>& done, int milliseconds = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        // Each call handles events for at most about 10 ms, so the condition and the deadline are
        // checked regularly.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(IntervalTimer, RepeatingTimerTicksUntilStopped)
{
    CountingTimer t;
    ASSERT_TRUE(t.Start(0.005, true));
    EXPECT_TRUE(t.IsRunning());
    ASSERT_TRUE(spin([&] { return t.ticks >= 3; }));
    EXPECT_TRUE(t.runningInTick);
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    const int ticks = t.ticks;
    // 100 ms would have room for about 20 more ticks of 5 ms.
    spin([] { return false; }, 100);
    EXPECT_EQ(t.ticks, ticks);
}

TEST(IntervalTimer, OneShotIsStoppedInsideItsTick)
{
    CountingTimer t;
    ASSERT_TRUE(t.Start(0.0004, false)) << "0.4 ms truncates to a 0 ms interval";
    ASSERT_TRUE(spin([&] { return t.ticks == 1; }));
    EXPECT_FALSE(t.runningInTick);
    EXPECT_FALSE(t.IsRunning());
    spin([] { return false; }, 100);
    EXPECT_EQ(t.ticks, 1);
}

TEST(IntervalTimer, RefusesBadIntervalsAndThreadsWithoutAnEventLoop)
{
    CountingTimer t;
    EXPECT_FALSE(t.Start(-1.0, true));
    EXPECT_FALSE(t.Start(std::nan(""), true));
    EXPECT_FALSE(t.IsRunning());
    // Starts as true, so the final check passes only if Start really returned false. The join
    // makes reading it afterwards free of a race.
    bool started = true;
    std::thread([&] {
        CountingTimer other;
        started = other.Start(0.01, true);
    }).join();
    EXPECT_FALSE(started);
}

TEST(IntervalTimer, MayBeDestroyedByItsOwnTick)
{
    auto* t = new CountingTimer;
    bool destroyed = false;
    // Tick calls onTick as its last step, so it touches no member after the delete.
    t->onTick = [&] {
        destroyed = true;
        delete t; // the last thing: this lambda is gone with it
    };
    ASSERT_TRUE(t->Start(0.0, true));
    ASSERT_TRUE(spin([&] { return destroyed; }));
    spin([] { return false; }, 100); // no tick reaches the destroyed timer
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any test runs, because timers and processEvents depend on the application
    // object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
