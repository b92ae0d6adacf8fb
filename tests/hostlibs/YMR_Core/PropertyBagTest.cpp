// The text form of property bags, in particular the text lists that older import records hold.

#include "YMR_Core/PropertyBag.h"

#include <gtest/gtest.h>

using kvo::PropertyBag;

TEST(PropertyBag, ListsRoundTripThroughTheTextForm)
{
    const PropertyBag::StringList cases[] = {
        {},
        {L""},
        {L"EG", L"FG"},
        {L"tab\there", L"back\\slash", L"line\nbreak", L""},
    };
    for (const auto& list : cases) {
        SCOPED_TRACE(testing::PrintToString(list.size()));
        PropertyBag bag;
        bag.SetValue(L"names", list);
        bag.SetValue(L"style", std::wstring(L"Asphalt"));
        PropertyBag read;
        ASSERT_TRUE(PropertyBag::Decode(bag.Encode(), read));
        PropertyBag::StringList names{L"stale"};
        ASSERT_TRUE(read.GetValue(L"names", names));
        EXPECT_EQ(names, list);
        std::wstring style;
        EXPECT_TRUE(read.GetValue(L"style", style));
        EXPECT_FALSE(read.GetValue(L"style", names)) << "a text is no list";
    }
}

TEST(PropertyBag, MalformedListsAreRefused)
{
    PropertyBag bag;
    EXPECT_FALSE(PropertyBag::Decode(L"PropertyBag/1\nnames\tl\tEG", bag)) << "last item not closed";
    EXPECT_FALSE(PropertyBag::Decode(L"PropertyBag/1\nnames\tl\tE\\qG\t", bag)) << "broken escape";
    EXPECT_TRUE(PropertyBag::Decode(L"PropertyBag/1\nnames\tl\tEG\t\n", bag));
}
