// The periodic worker thread: when the work runs, how a stop and an exception end the loop, and
// that a task is never destroyed under its running thread.

#include "service_plugin/Common/Task/ConcurrentTask.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Counts its passes on the worker thread while the test thread reads the count, which is why the
// counter is atomic.
class CountingTask : public kvo::ConcurrentTask
{
public:
    ~CountingTask() override
    {
        // The thread has to end here and not in the base destructor: by then runs and work would
        // be gone and the DoWork override no longer in force, while the loop might still call it.
        if (isRunning()) {
            SetStopRequested(true);
            wait();
        }
    }
    std::atomic<int> runs{0};
    // Nothing guards this function object, so it has to be set before start().
    std::function<void(int)> work;

protected:
    void DoWork() override
    {
        // The pass is counted before the work runs, so a pass that throws is counted too; n starts
        // at 1.
        const int n = ++runs;
        if (work) {
            work(n);
        }
    }
};

TEST(ConcurrentTask, RunsTheWorkOncePerIntervalUntilStopped)
{
    CountingTask task;
    task.SetInterval(1);
    task.Initialize();
    QElapsedTimer timer;
    timer.start();
    task.start();
    // Waking between two expected passes, at 3.5 seconds, keeps small delays from changing the
    // count much.
    QThread::msleep(3500);
    task.SetStopRequested(true);
    ASSERT_TRUE(task.wait(3000));
    // Passes at about 1, 2 and 3 seconds; the stop is seen within a second.
    EXPECT_GE(task.runs.load(), 2);
    EXPECT_LE(task.runs.load(), 4);
    EXPECT_LT(timer.elapsed(), 5500);
    EXPECT_FALSE(task.HasException());
}

TEST(ConcurrentTask, TheFirstExceptionEndsTheLoopAndIsKept)
{
    // A service exception keeps its own code and text, a standard one gets a general code with its
    // what(), and a thrown int gets a fixed code and message.
    const struct
    {
        const char* name;
        std::function<void()> raise;
        int code;
        std::string what;
    } cases[] = {
        {"service exception", [] { throw kvo::ServiceException(L"T", 1, kvo::SEC_MODEL_LOCKED, L"held"); },
         kvo::SEC_MODEL_LOCKED, "held"},
        {"standard exception", [] { throw std::runtime_error("disk gone"); }, kvo::SEC_STD_EXCEPTION,
         "disk gone"},
        {"anything else", [] { throw 42; }, 0xFFFF, "An unclassified exception occurred."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingTask task;
        task.SetInterval(0);
        task.Initialize();
        task.work = [&c](int) { c.raise(); };
        task.start();
        ASSERT_TRUE(task.wait(3000));
        // With an interval of 0 the loop would soon run again, so a single pass shows that the
        // exception ended it; no stop was requested, as checked below.
        EXPECT_EQ(task.runs.load(), 1);
        ASSERT_TRUE(task.HasException());
        EXPECT_EQ(task.GetException()->GetErrorCode(), c.code);
        EXPECT_EQ(std::string(task.GetException()->what()), c.what);
        EXPECT_FALSE(task.IsStopRequested());

        // A new Initialize drops it.
        task.Initialize();
        EXPECT_FALSE(task.HasException());
    }
}

TEST(ConcurrentTask, DestroyingARunningTaskWaitsForItsThread)
{
    std::atomic<bool> finished{false};
    {
        auto task = std::make_unique<CountingTask>();
        task->SetInterval(0);
        task->Initialize();
        task->work = [&finished](int n) {
            if (n == 1) {
                QThread::msleep(800);
                finished = true;
            }
        };
        task->start();
        // After 100 ms the first pass should still be in its 800 ms sleep when the block ends and
        // destroys the task. The flag lives outside the block because the worker writes it during
        // that destruction.
        QThread::msleep(100);
    }
    EXPECT_TRUE(finished.load());
}

} // namespace
