// Progress of a sub-step moves its own report and its share of the whole flow's report.

#include "service_plugin/Widgets/ProgressHandler.h"

#include "YMR_Core/Progress.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressHandler, ASubStepMovesItsBarAndItsShareOfTheParent)
{
    kvo::Progress whole(L"flow");
    // The flow's transfers take 15 % to 99 %; four files share that range.
    kvo::ProgressHandler transfer(&whole, 150000000, 990000000);
    const qint64 step = (transfer.GetEnd() - transfer.GetStart()) / 4;
    kvo::Progress file(L"file");
    kvo::ProgressHandler fileHandler(&file, 0, 1000000, 1000000);
    fileHandler.SetParentHandler(&transfer, 2 * step, 3 * step); // the third file

    fileHandler.Update(0, 0); // no total: nothing
    EXPECT_EQ(file.value(), 0);
    fileHandler.Update(50, 100);
    EXPECT_EQ(file.value(), 50);
    // 15 % + 84 % * (2.5 / 4) = 67.5 %
    EXPECT_EQ(whole.value(), 67);
    fileHandler.Update(100, 100);
    EXPECT_EQ(file.value(), 100);
    EXPECT_EQ(whole.value(), 78);

    EXPECT_FALSE(transfer.IsInterrupted());
    whole.requestCancel();
    EXPECT_TRUE(transfer.IsInterrupted());
}

} // namespace
