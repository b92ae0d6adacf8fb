#include "YMR_Core/JsonQuote.h"

#include <gtest/gtest.h>

// Both JSON writers quote through JsonQuote; its two forms must agree to the character.
TEST(JsonQuote, EscapesWhatJsonRequiresInBothForms)
{
    const struct
    {
        std::wstring text;
        std::wstring quoted;
    } cases[] = {
        {L"", L"\"\""},
        {L"plain", L"\"plain\""},
        {L"a \"b\" \\c", L"\"a \\\"b\\\" \\\\c\""},
        {L"\n\r\t\b\f", L"\"\\n\\r\\t\\b\\f\""},
        {std::wstring(L"\x01\x1f", 2) + L'\0', L"\"\\u0001\\u001f\\u0000\""},
        {L"/ \x7f \u00fc \u6771", L"\"/ \x7f \u00fc \u6771\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.quoted));
        EXPECT_EQ(kvo::JsonQuote(c.text), c.quoted);
        EXPECT_EQ(kvo::JsonQuote(QString::fromStdWString(c.text)), QString::fromStdWString(c.quoted));
    }
    // A character beyond the basic plane is one unit wide and two in UTF-16; neither is escaped.
    EXPECT_EQ(kvo::JsonQuote(QString::fromUtf8("\xF0\x9F\x98\x80")),
              QString::fromUtf8("\"\xF0\x9F\x98\x80\""));
}
