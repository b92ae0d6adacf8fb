// A progress report's description changed on one thread while listeners and other threads read
// it: every read is a whole description that was stored, and the listener hears them in order.

#include "YMR_Core/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Descriptions of growing and shrinking lengths, so that storing one reallocates the text.
std::wstring descriptionOf(int step)
{
    return L"Step " + std::to_wstring(step) + L' ' + std::wstring(std::size_t(1 + (step * 37) % 200), L'#');
}

// The step a description names, -1 when it is not one that was stored.
int stepOf(const std::wstring& description)
{
    const std::size_t blank = description.find(L' ', 5);
    if (description.compare(0, 5, L"Step ") != 0 || blank == std::wstring::npos) {
        return -1;
    }
    const int step = std::stoi(description.substr(5, blank - 5));
    return description == descriptionOf(step) ? step : -1;
}

TEST(ProgressTest, DescriptionsChangeWhileListenersAndOtherThreadsReadThem)
{
    constexpr int kSteps = 20000;
    constexpr int kCounters = 3;
    std::atomic<int> torn{0};
    std::atomic<int> heardBack{0};
    int lastHeard = -1; // written by the listener, one call at a time
    kvo::Progress::Listener listener;
    listener.changed = [&](const kvo::Progress& p) {
        const std::wstring description = p.description();
        const int step = stepOf(description);
        if (step < 0 && description != L"Counting") {
            ++torn;
        }
        if (step >= 0) {
            if (step < lastHeard) {
                ++heardBack;
            }
            lastHeard = step;
        }
    };
    const kvo::Progress::Listener before = kvo::Progress::SetListener(listener);
    {
        kvo::Progress progress(L"Counting", kSteps, 0, true);
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        // Tile threads counting steps: the listener reads the description on each.
        for (int i = 0; i < kCounters; ++i) {
            threads.emplace_back([&] {
                while (!done) {
                    progress.advance();
                }
            });
        }
        // A window polling the report on its own thread.
        threads.emplace_back([&] {
            while (!done) {
                const std::wstring description = progress.description();
                if (stepOf(description) < 0 && description != L"Counting") {
                    ++torn;
                }
            }
        });
        for (int step = 0; step < kSteps; ++step) {
            progress.updateDescription(descriptionOf(step));
        }
        done = true;
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(progress.description(), descriptionOf(kSteps - 1));
    }
    kvo::Progress::SetListener(before);
    EXPECT_EQ(torn, 0) << "a description read while it was being stored";
    EXPECT_EQ(heardBack, 0) << "the listener heard an earlier description after a later one";
    EXPECT_EQ(lastHeard, kSteps - 1);
}

} // namespace
