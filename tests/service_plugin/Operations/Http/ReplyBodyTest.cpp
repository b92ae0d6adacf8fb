/*
 * Runs a table of raw reply bodies through two parsing routes, ReplyBody::Json on the bytes and
 * JsonTree::Parse on the output of ReplyBody::Text, and compares the results. No expected tree is
 * written down, so the test checks only that the routes agree, not that a body is accepted.
 */
#include "service_plugin/Operations/Http/ReplyBody.h"

#include <gtest/gtest.h>

namespace {

using kvo::JsonTree;
using kvo::ReplyBody;

QByteArray bytes(const char* text, int size = -1)
{
    // A negative size measures up to the first NUL. A body containing NUL needs its size given:
    // "[1]\0[2]" is 7 bytes, but qstrlen would stop at 3.
    return QByteArray(text, size < 0 ? static_cast<int>(qstrlen(text)) : size);
}

// Read from the bytes or through the decoded, percent-decoded and trimmed text, a body gives the
// same tree.
TEST(ReplyBody, JsonIsTheTreeOfTheDecodedText)
{
    const struct
    {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"no body", QByteArray()},
        {"empty body", bytes("")},
        {"blanks only", bytes(" \t\r\n")},
        {"a list of records", bytes("[{\"ModelName\": \"M\xC3\xBCnchen\", \"ModelId\": 7}]")},
        {"blanks the reader skips", bytes("\r\n [1] \n")},
        {"blanks only trimming skips", bytes("\v\f[1]\v")},
        {"no-break space first", bytes("\xC2\xA0[1]")},
        {"ideographic space first", bytes("\xE3\x80\x80{\"a\": 1}")},
        {"no-break space after the value", bytes("[1]\xC2\xA0")},
        {"percent-encoded quotation mark", bytes("[\"a%22, \"b\"]")},
        {"percent-encoded text", bytes("[\"M%C3%BCnchen\"]")},
        {"percent-encoded blank first", bytes("%20[1]")},
        {"percent-encoded NUL", bytes("[1, %00 2]")},
        {"NUL in the body", bytes("[1]\0[2]", 7)},
        {"invalid UTF-8", bytes("[\"a\xFF\"]")},
        {"invalid UTF-8 before a percent escape", bytes("[\"\xC3%A9\"]")},
        {"leading byte order mark", bytes("\xEF\xBB\xBF[1]")},
        {"two leading byte order marks", bytes("\xEF\xBB\xBF\xEF\xBB\xBF[1]")},
        {"unterminated after blanks", bytes("[\"\\u12  ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonTree direct = ReplyBody::Json(c.body);
        const JsonTree viaText = JsonTree::Parse(ReplyBody::Text(c.body, true));
        // Malformed bodies belong in the table too, since both routes failing alike counts as
        // agreement.
        EXPECT_EQ(direct.Ok(), viaText.Ok());
        const QVariant a = direct.Root().ToVariant();
        const QVariant b = viaText.Root().ToVariant();
        // QVariant equality can convert between types, so an int 1 equals a double 1.0; comparing
        // the root's type separately catches that difference.
        EXPECT_EQ(a.userType(), b.userType());
        EXPECT_EQ(a, b);
    }
}

} // namespace
