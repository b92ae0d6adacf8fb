/*
 * Checks the string helpers by their results: suffixes and replacement, GUIDs, UTF-8 conversion,
 * 4x4 matrix text, case mapping, trimming and the numbering of taken names. The tests share no
 * state, so their order does not matter; several walk a small table of inputs and expected
 * outputs. W2U is both tested here and used to print wide text in failure messages. Two tests
 * divide the matrix work: one checks which texts are accepted and that values survive a round
 * trip, the other the exact characters written.
 */
#include "YMR_Core/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using kvo::StringUtils;

TEST(StringUtils, EndsWithAndReplace)
{
    EXPECT_TRUE(StringUtils::EndsWith(L"C:/data/", L"/"));
    EXPECT_FALSE(StringUtils::EndsWith(L"C:\\data\\", L"/"));
    EXPECT_FALSE(StringUtils::EndsWith(L"", L"/"));
    EXPECT_TRUE(StringUtils::EndsWith(L"Town.SQLITE", L".sqlite", false));
    EXPECT_EQ(StringUtils::Replace(L"a/b/c", L"/", L"\\"), L"a\\b\\c");
    // Matches are taken from the left and do not overlap: the first two letters of "aaa" become
    // "b" and the one left over stays, giving "ba".
    EXPECT_EQ(StringUtils::Replace(L"aaa", L"aa", L"b"), L"ba");
    // An empty search text counts as no match. A plain find-and-replace loop would find it at each
    // position and might not end.
    EXPECT_EQ(StringUtils::Replace(L"abc", L"", L"x"), L"abc");
}

TEST(StringUtils, GuidsAreUniqueAndRecognised)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const std::wstring g = StringUtils::CreateGUID();
        EXPECT_TRUE(StringUtils::IsGUID(g)) << kvo::W2U(g);
        // The second member of insert's result is false when the value was already in the set, so
        // a repeat among the 100 fails here.
        EXPECT_TRUE(seen.insert(g).second);
    }
    // Braces are optional and hex digits may be in either case. The fourth text is one digit short
    // and the fifth has a slash where the first hyphen belongs.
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

// A byte that is not part of a well-formed sequence gives one U+FFFD of its own. The bytes E6 9D
// lack their third byte and give two, while the encoded surrogate ED A0 80 gives three.
TEST(StringUtils, Utf8DecodingOfMalformedInput)
{
    const wchar_t bad = 0xFFFD;
    // The explicit length 3 keeps the NUL and the letter after it, which a bare literal would
    // lose. In the lone continuation case "b" is a separate literal because b is a hex digit and
    // would be read as part of the \x80 escape.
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
            // Malformed text is left out of this comparison because decoders may differ in how
            // many replacement characters they write for it.
            EXPECT_EQ(kvo::U2W(c.bytes),
                      QString::fromUtf8(c.bytes.data(), int(c.bytes.size())).toStdWString());
        }
    }
    // A lone surrogate or an out-of-range code point is written as U+FFFD.
    EXPECT_EQ(kvo::W2U(std::wstring{L'x', wchar_t(0xD800), wchar_t(0x110000)}), "x\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(StringUtils, MatrixTextReadsSixteenNumbersOnly)
{
    ymr::Mat4d m;
    // Numbers are read row by row, so the fourth, eighth and twelfth (10.5, -2 and 3e2) land in
    // column 3 of the first three rows. The blank after a comma is skipped.
    ASSERT_TRUE(kvo::StringUtils::String2Mat4d(L"1,0,0,10.5, 0,1,0,-2,0,0,1,3e2,0,0,0,1", L',', L',', m));
    EXPECT_EQ(m(0, 3), 10.5);
    EXPECT_EQ(m(1, 3), -2.0);
    EXPECT_EQ(m(2, 3), 300.0);
    EXPECT_EQ(m(3, 3), 1.0);
    // Rows may have their own separator.
    ASSERT_TRUE(kvo::StringUtils::String2Mat4d(L"1 0 0 0;0 1 0 0;0 0 1 0;0 0 0 2", L' ', L';', m));
    EXPECT_EQ(m(3, 3), 2.0);

    // A refused text must leave the target as it was. The 2.0 in the last corner makes this matrix
    // differ from an identity, so a silent reset would show.
    const ymr::Mat4d before = m;
    // In order: no text, fifteen numbers, seventeen numbers, a letter as the last entry, and
    // infinity, which is refused although number parsers commonly accept it.
    for (const wchar_t* bad : {L"", L"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0", L"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,7",
                               L"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,x", L"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,inf"}) {
        SCOPED_TRACE(kvo::W2U(bad));
        EXPECT_FALSE(kvo::StringUtils::String2Mat4d(bad, L',', L',', m));
        EXPECT_TRUE(m == before);
    }

    // The text form reads back to the same doubles.
    ymr::Mat4d odd = ymr::Mat4d::identity();
    odd(0, 3) = 0.1;
    odd(1, 3) = 1e300;
    odd(2, 3) = -123456.789;
    ymr::Mat4d back;
    ASSERT_TRUE(
        kvo::StringUtils::String2Mat4d(kvo::StringUtils::Mat4d2String(odd, L',', L','), L',', L',', back));
    EXPECT_TRUE(back == odd);
    EXPECT_EQ(kvo::StringUtils::Mat4d2String(ymr::Mat4d::identity(), L',', L','),
              L"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
}

// The text of a placement is part of every stored row, so it must stay byte for byte the shortest
// "%.Ng" form that printf gives and reads back (whole numbers as "%.0f"), whatever writes it.
TEST(StringUtils, MatrixTextIsTheShortestPrintfFormThatReadsBack)
{
    // Independent model of the expected text. It tries 1 to 17 significant digits and stops at the
    // first form that strtod reads back exactly: 0.1 needs one digit, 0.30000000000000004 needs
    // 17.
    const auto printfForm = [](double v) {
        char text[40];
        if (v == std::trunc(v) && std::abs(v) < 1e15) {
            // Negative zero compares equal to 0 and is swapped for plain zero, since printf would
            // otherwise write "-0".
            std::snprintf(text, sizeof text, "%.0f", v == 0 ? 0.0 : v);
            return std::string(text);
        }
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, v);
            // Seventeen significant digits identify any finite double, so the loop needs no
            // further step.
            if (digits == 17 || std::strtod(text, nullptr) == v) {
                break;
            }
        }
        return std::string(text);
    };
    // A fixed seed repeats the same values from run to run, so a failure can be reproduced.
    std::mt19937_64 random(20261215);
    std::vector<double> values = {0.1,
                                  -0.0,
                                  1e15,
                                  -1e15 - 2,
                                  1e16 + 0.5,
                                  2.5e-308,
                                  5e-324,
                                  1e300,
                                  1.0 / 3,
                                  8.54,
                                  47.37,
                                  465000.25,
                                  1e21,
                                  123456789.125,
                                  0.30000000000000004,
                                  9007199254740993.0,
                                  1.7976931348623157e308};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-20, 20);
    for (int i = 0; i < 4000; ++i) {
        values.push_back(std::ldexp(unit(random), scale(random) * 3)); // placements and scales
        values.push_back(std::round(unit(random) * 1e6) / 1000.0);     // millimetre offsets
        // Random bit patterns reach exponents that the scaled values above do not. Patterns that
        // are NaN or infinity are dropped.
        const uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) {
            values.push_back(any);
        }
    }
    // Values are used sixteen to a matrix; a remainder of fewer than sixteen at the end is not
    // tested.
    for (size_t at = 0; at + 16 <= values.size(); at += 16) {
        ymr::Mat4d m;
        std::string want;
        for (size_t i = 0; i < 16; ++i) {
            m.m[i] = values[at + i];
            // The separator goes before a value: none at index 0, a semicolon at 4, 8 and 12 where
            // a new row starts, and a comma elsewhere.
            want += (i == 0 ? "" : i % 4 == 0 ? ";" : ",") + printfForm(values[at + i]);
        }
        EXPECT_EQ(kvo::W2U(kvo::StringUtils::Mat4d2String(m, L',', L';')), want);
    }
}

// Unit names and coordinate-system codes are matched after these two.
TEST(StringUtils, CaseMappingAndTrimming)
{
    EXPECT_EQ(kvo::StringUtils::ToLower(L"MiXeD 42-Ft"), L"mixed 42-ft");
    EXPECT_EQ(kvo::StringUtils::ToUpper(L"utm84-32n"), L"UTM84-32N");
    EXPECT_EQ(kvo::StringUtils::Trim(L" \t\r\n a b \n"), L"a b");
    EXPECT_EQ(kvo::StringUtils::Trim(L" \t\r\n"), L"");
}

// The name is passed by reference. A free name stays as it is; a taken one is rewritten with the
// next free number. Comparison is by exact case: "A - Copy" skips the taken (2) but gets (3),
// because "a - copy (3)" does not count as the same name.
TEST(StringUtils, IsNameUniqueNumbersATakenName)
{
    const std::vector<std::wstring> names = {L"A - Copy", L"A - Copy (2)", L"a - copy (3)", L"B"};
    const struct
    {
        const wchar_t* candidate;
        bool unique;
        const wchar_t* result;
    } cases[] = {
        {L"C", true, L"C"},
        {L"b", true, L"b"},
        {L"B", false, L"B (2)"},
        {L"A - Copy", false, L"A - Copy (3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.candidate));
        std::wstring name = c.candidate;
        EXPECT_EQ(c.unique, kvo::StringUtils::IsNameUnique(names, name));
        EXPECT_EQ(c.result, name);
    }
}
