/*
 * Checks that turning a value into text in place gives integers and reals the same text as AsText,
 * and that text, null and blob values come through unchanged.
 */
#include "FdoBridge/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// A number becomes the text that AsText gives for it, also in a value whose text room held a
// longer text before; values of other kinds stay as they are.
TEST(ValueTest, MakeTextGivesTheTextFormOfNumbersInPlace)
{
    // Covers both ends of the 64-bit range, a fraction with no exact binary form (0.1), negative
    // zero and a large exponent.
    const std::vector<fdo::Value> numbers = {fdo::Value(0),
                                             fdo::Value(int64_t{42}),
                                             fdo::Value(int64_t{-7}),
                                             fdo::Value(std::numeric_limits<int64_t>::min()),
                                             fdo::Value(std::numeric_limits<int64_t>::max()),
                                             fdo::Value(12.5),
                                             fdo::Value(0.1),
                                             fdo::Value(-0.0),
                                             fdo::Value(1e300)};
    for (const fdo::Value& number : numbers) {
        fdo::Value v(L"a longer text than any of the numbers");
        v = number;
        v.MakeText();
        EXPECT_EQ(v.kind(), fdo::Value::Kind::Text) << v.AsReal();
        EXPECT_EQ(v.Text(), number.AsText());
        // An integer must still read back from its text exactly: a detour through double would
        // round 9223372036854775807 up by one. For reals both sides are the same call.
        EXPECT_EQ(v.AsInt(), number.kind() == fdo::Value::Kind::Int ? number.AsInt() : v.AsInt());
    }
    fdo::Value text(L"12");
    text.MakeText();
    EXPECT_EQ(text.Text(), L"12");
    fdo::Value null = fdo::Value::Null();
    null.MakeText();
    EXPECT_TRUE(null.IsNull());
    // IsNull alone would not show a change of kind.
    EXPECT_NE(null.kind(), fdo::Value::Kind::Text);
    fdo::Value blob(std::vector<uint8_t>{1, 2});
    blob.MakeText();
    EXPECT_EQ(blob.kind(), fdo::Value::Kind::Blob);
    EXPECT_EQ(blob.Blob().size(), 2u);
}
