// Progress given as a count out of a total becomes values of host progress objects, nested steps
// moving their parent's slice.

#include "service_plugin/Utils/ProgressHandler.h"

#include "YMR_Core/Progress.h"

#include <gtest/gtest.h>

namespace {

using kvo::ProgressHandler;

TEST(ProgressHandler, FractionsBecomeValuesOfTheRangeAndTheParentSlice)
{
    const struct
    {
        const char* name;
        qint64 start, end, current, total;
        long long expected; // -1: untouched
    } cases[] = {
        {"half of a wide range", 10000000, 800000000, 1, 2, 405000000},
        {"no clamping", 0, 100, 3, 2, 150},
        {"zero total", 0, 100, 5, 0, -1},
        {"negative total", 0, 100, 5, -1, -1},
        {"truncated", 0, 100, 1, 3, 33},
        {"byte counts", 0, 1000000, 1536, 4096, 375000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::Progress progress(L"step", 0, 0, false);
        progress.updateValue(-1);
        ProgressHandler handler(&progress, c.start, c.end);
        handler.Update(c.current, c.total);
        EXPECT_EQ(progress.value(), c.expected);
    }

    kvo::Progress whole(L"flow", 1000, 0, false);
    kvo::Progress file(L"file", 100, 0, false);
    ProgressHandler flow(&whole, 0, 1000);
    ProgressHandler step(&file, 0, 100);
    step.SetParent(&flow, 0, 500);
    step.Update(1, 4);
    EXPECT_EQ(whole.value(), 125);
    EXPECT_EQ(file.value(), 25);
    // Copies keep every field, the parent included.
    ProgressHandler copy(step);
    copy.Update(1, 2);
    EXPECT_EQ(whole.value(), 250);
    EXPECT_EQ(file.value(), 50);
    whole.updateValue(0);
    step.Update(5, 0);
    EXPECT_EQ(whole.value(), 0);
}

} // namespace
