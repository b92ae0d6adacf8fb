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
    struct Case
    {
        const wchar_t* text;
        bool ok;
    } cases[] = {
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

TEST(StringUtils, Utf8DecodingOfMalformedInput)
{
    const wchar_t bad = 0xFFFD;
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"ascii with a NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"two, three, four bytes", "\xc3\xa9\xe6\x9d\xb1\xf0\x9f\x98\x80", L"\u00e9\u6771\U0001F600"},
        {"lone continuation",
         "a\x80"
         "b",
         std::wstring{L'a', bad, L'b'}},
        {"truncated sequence", "\xe6\x9d", std::wstring{bad, bad}},
        {"overlong slash", "\xc0\xaf", std::wstring{bad, bad}},
        {"surrogate", "\xed\xa0\x80", std::wstring{bad, bad, bad}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", std::wstring{bad, bad, bad, bad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvo::U2W(c.bytes), c.text);
        // Valid text agrees with Qt's decoder.
        if (c.text.find(bad) == std::wstring::npos) {
            EXPECT_EQ(kvo::U2W(c.bytes),
                      QString::fromUtf8(c.bytes.data(), int(c.bytes.size())).toStdWString());
        }
    }
    // A lone surrogate or an out-of-range code point is written as U+FFFD.
    EXPECT_EQ(kvo::W2U(std::wstring{L'x', wchar_t(0xD800), wchar_t(0x110000)}), "x\xef\xbf\xbd\xef\xbf\xbd");
}
