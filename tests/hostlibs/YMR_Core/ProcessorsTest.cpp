#include "YMR_Core/Processors.h"

#include <sched.h>

#include <gtest/gtest.h>

namespace {

// A thread narrowed to fewer processors (as taskset narrows a process) counts only those.
TEST(Processors, CountsTheAffinityNotTheMachine)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(kvo::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));

    int first = 0;
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const unsigned narrowed = kvo::UsableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(narrowed, 1u);
}

} // namespace
