#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

#include <set>

using kvo::StringUtils;

TEST(StringUtils, EndsWithAndReplace)
{
    EXPECT_TRUE(StringUtils::EndsWith(L"C:/data/", L"/"));
    EXPECT_FALSE(StringUtils::EndsWith(L"C:\\data\\", L"/"));
    EXPECT_FALSE(StringUtils::EndsWith(L"", L"/"));
    EXPECT_TRUE(StringUtils::EndsWith(L"Town.SQLITE", L".sqlite", false));
    EXPECT_EQ(StringUtils::Replace(L"a/b/c", L"/", L"\\"), L"a\\b\\c");
    EXPECT_EQ(StringUtils::Replace(L"aaa", L"aa", L"b"), L"ba");
    EXPECT_EQ(StringUtils::Replace(L"abc", L"", L"x"), L"abc");
}

TEST(StringUtils, GuidsAreUniqueAndRecognised)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const std::wstring g = StringUtils::CreateGUID();
        EXPECT_TRUE(StringUtils::IsGUID(g)) << kvo::W2U(g);
        EXPECT_TRUE(seen.insert(g).second);
    }
    struct Case { const wchar_t* text; bool ok; } cases[] = {
        {L"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
        {L"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {L"../../etc", false},
        {L"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {L"0f8fad5b/d9cb-469f-a165-70867728950e", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::IsGUID(c.text), c.ok) << kvo::W2U(c.text);
    }
}

TEST(StringUtils, Utf8RoundTrip)
{
    const std::wstring text = L"Stra\u00dfe \u6771\u4eac \U0001F600";
    EXPECT_EQ(kvo::U2W(kvo::W2U(text)), text);
}
