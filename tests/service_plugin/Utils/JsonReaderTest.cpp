/*
 * Pins down how JsonReader::Parse turns text into QVariants, including the many places where it
 * accepts more than standard JSON does. One table pairs texts with the success flag and the exact
 * value expected, on failure too. Two further tests cover the nesting limit and the sharing of
 * repeated member names. A change to the reader's leniency shows up here as a named table entry.
 */
#include "service_plugin/Utils/JsonReader.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

namespace {

using kvo::JsonReader;

// Wraps the items as a QVariantList inside one QVariant, the same type the reader gives for an
// array.
QVariant list(std::initializer_list<QVariant> items)
{
    return QVariantList(items);
}

// One row of the table. expected holds for failures as well: an invalid QVariant if no container
// was opened, otherwise the empty form of the outermost one.
struct Case
{
    const char* name;
    QString text;
    bool ok;
    QVariant expected;
};

TEST(JsonReader, ReadsLenientFormsAndFailures)
{
    // Numbers are expected as text, never as a numeric type. QVariantMap sorts by key, so the
    // order of members in the source is not kept.
    const QVariantMap ab{{"a", QStringLiteral("2")}, {"b", QStringLiteral("1")}};
    // A null QString and an empty one are different inputs here: the first succeeds with an
    // invalid value, the second fails. Reading stops after the first complete value, so "  7xyz"
    // gives "7" and "truex" gives true. Commas are optional and may repeat: "[1,,2,]" and "[1 2]"
    // both give the texts "1" and "2".
    const Case cases[] = {
        {"null text", QString(), true, QVariant()},
        {"empty text fails", QStringLiteral(""), false, QVariant()},
        {"blanks only fail", QStringLiteral(" \t\r\n"), false, QVariant()},
        {"empty object", QStringLiteral("{}"), true, QVariantMap()},
        {"empty array", QStringLiteral("[]"), true, QVariantList()},
        {"object of a comma", QStringLiteral("{,}"), true, QVariantMap()},
        {"open array alone", QStringLiteral("["), false, QVariantList()},
        {"open object alone", QStringLiteral("{"), false, QVariantMap()},
        {"inner failure empties all", QStringLiteral("[1, {\"a\": x}]"), false, QVariantList()},
        {"members ordered by name", QStringLiteral("{\"b\": 1, \"a\": 2}"), true, ab},
        {"last repeat wins", QStringLiteral("{\"a\":1,\"a\":2}"), true,
         QVariantMap{{"a", QStringLiteral("2")}}},
        {"missing colon", QStringLiteral("{\"a\" 1}"), false, QVariantMap()},
        {"number stays text", QStringLiteral("-12.5e3"), true, QStringLiteral("-12.5e3")},
        {"plus sign fails", QStringLiteral("+1"), false, QVariant()},
        {"leading point fails", QStringLiteral(".5"), false, QVariant()},
        {"form not tested", QStringLiteral("1-2"), true, QStringLiteral("1-2")},
        {"literal case matters", QStringLiteral("True"), false, QVariant()},
        {"short literal", QStringLiteral("nul"), false, QVariant()},
        {"literal as prefix", QStringLiteral("truex"), true, true},
        {"false", QStringLiteral("false"), true, false},
        {"null member", QStringLiteral("{\"a\":null}"), true, QVariantMap{{"a", QVariant()}}},
        {"unicode escape", QStringLiteral("\"\\u0041\""), true, QStringLiteral("A")},
        {"bad hex reads as 0", QStringLiteral("\"\\uZZZZ\""), true, QString(QChar(0))},
        {"short unicode escape", QStringLiteral("\"\\u41\""), false, QVariant()},
        {"unknown escape dropped", QStringLiteral("\"a\\qb\""), true, QStringLiteral("ab")},
        {"unterminated string", QStringLiteral("\"abc"), false, QVariant()},
        {"simple escapes", QStringLiteral("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""), true,
         QStringLiteral("\"\\/\b\f\n\r\t")},
        {"surrogate pair", QStringLiteral("\"\\ud83d\\ude00\""), true, QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"text beyond ASCII kept", QString::fromUtf8("\"Gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD\""), true,
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD")},
        {"extra commas", QStringLiteral("[1,,2,]"), true, list({QStringLiteral("1"), QStringLiteral("2")})},
        {"no commas", QStringLiteral("[1 2]"), true, list({QStringLiteral("1"), QStringLiteral("2")})},
        {"blanks before, rest ignored", QStringLiteral("  7xyz"), true, QStringLiteral("7")},
        {"leading comma in object", QStringLiteral("{,\"a\":true,}"), true, QVariantMap{{"a", true}}},
        {"close bracket as value", QStringLiteral("[}]"), false, QVariantList()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so the check fails if Parse leaves the flag
        // untouched.
        bool ok = !c.ok;
        const QVariant result = JsonReader::Parse(c.text, ok);
        EXPECT_EQ(ok, c.ok);
        // Comparing two QVariants can convert between types, so equality alone would not prove the
        // type. Validity and type are checked separately, which tells the text "true" from the
        // boolean.
        EXPECT_EQ(result.isValid(), c.expected.isValid());
        EXPECT_EQ(result.userType(), c.expected.userType());
        EXPECT_EQ(result, c.expected);
    }
}

TEST(JsonReader, NestingLimitFailsCleanly)
{
    // The inputs are built from the reader's own limit, so they follow it when it changes. Exactly
    // that many levels must pass; one more must fail although the brackets match.
    const int limit = JsonReader::MaxDepth;
    const struct
    {
        const char* name;
        QString text;
        bool ok;
    } cases[] = {
        {"arrays at the limit", QString(limit, '[') + QString(limit, ']'), true},
        {"arrays past the limit", QString(limit + 1, '[') + QString(limit + 1, ']'), false},
        {"objects past the limit", QStringLiteral("{\"a\":").repeated(limit + 1) + QString(limit + 1, '}'),
         false},
        {"very deep unclosed", QString(1000000, '['), false},
        {"very deep mixed", QStringLiteral("[{\"a\":").repeated(200000), false},
    };
    // The last two inputs open 1,000,000 and 400,000 levels. A recursive reader that noticed the
    // limit late, or not at all, could run out of stack on them instead of returning a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        const QVariant result = JsonReader::Parse(c.text, ok);
        EXPECT_EQ(ok, c.ok);
        // toList and toMap give an empty result for the other kind of container, so one check
        // serves arrays and objects.
        if (!c.ok) {
            // The outermost container comes back empty.
            EXPECT_TRUE(result.toList().isEmpty() && result.toMap().isEmpty());
        }
    }
}

TEST(JsonReader, RepeatedNamesShareOneText)
{
    bool ok = false;
    const QVariantList list =
        JsonReader::Parse(QStringLiteral("[{\"ModelName\":\"a\"},{\"ModelName\":\"b\"}]"), ok).toList();
    // Both checks must stop the test on failure, because the elements are accessed by index next.
    ASSERT_TRUE(ok);
    ASSERT_EQ(list.size(), 2);
    const QString first = list[0].toMap().firstKey();
    const QString second = list[1].toMap().firstKey();
    EXPECT_EQ(first, QStringLiteral("ModelName"));
    // Equal pointers mean that both keys share one buffer, which equal text would not show.
    // constData never detaches, and both strings are still alive, so the address cannot have been
    // reused.
    EXPECT_EQ(first.constData(), second.constData());
}

} // namespace
