/*
 * Checks the sinks that store or count items and the feeds that hand them out until next returns
 * false. A sink returns true to go on and false to stop; the string store takes one message, so it
 * returns false.
 */
#include "YMR_Core/Enumerate.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(Enumerate, StoreIntoStdWStringKeepsOneMessageAndStops)
{
    std::wstring text = L"old";
    kvo::StoreIntoStdWString store(text);
    EXPECT_FALSE(store(L"first"));
    EXPECT_EQ(text, L"first");
    EXPECT_FALSE(store(nullptr));
    EXPECT_EQ(text, L"");
}

TEST(Enumerate, ContainersAndFeeds)
{
    std::vector<int> pushed;
    kvo::EnumerateIntoPushBackContainer<std::vector<int>> push(pushed);
    std::set<int> inserted;
    kvo::EnumerateIntoInsertContainer<int> insert(inserted);
    kvo::EnumerateCounterImpl<int> counter;
    const std::vector<int> source = {3, 1, 3};
    kvo::FeedFromContainer<std::vector<int>> feed(source);
    EXPECT_FALSE(feed.isEmpty());
    for (int i; feed.next(i);) {
        // Each sink has to return true, or the ones after it would miss the item.
        EXPECT_TRUE(push(i) && insert(i) && counter(i));
    }
    EXPECT_EQ(pushed, source);
    EXPECT_EQ(inserted, (std::set<int>{1, 3}));
    EXPECT_EQ(counter.count(), 3);
    feed.restart();
    int first = 0;
    EXPECT_TRUE(feed.next(first));
    EXPECT_EQ(first, 3);

    kvo::FeedFromObject<int> one(7);
    int v = 0;
    EXPECT_TRUE(one.next(v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(one.next(v));
}
