/*
 * Checks that JsonTree gives the same result from UTF-8 bytes as from decoded text, and that its
 * nodes and its failures behave as callers expect. The byte cases carry no expected values: each
 * input is decoded with QString::fromUtf8, parsed as text, and the two trees are compared as
 * QVariants. The last test covers Utf8Text by itself, with the same Qt function as its measure. An
 * input that both parsers misread alike would pass the comparison, so the tests with written-out
 * expectations are needed beside it.
 */
#include "service_plugin/Utils/JsonTree.h"
#include "service_plugin/Utils/Utf8Text.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

namespace {

using kvo::JsonNode;
using kvo::JsonTree;
using kvo::Utf8Text;

// Without a size the text is measured up to its first NUL, so a literal with a NUL inside must
// come with its full length, such as 3 for a, NUL, b.
QByteArray bytes(const char* text, int size = -1)
{
    return QByteArray(text, size < 0 ? static_cast<int>(qstrlen(text)) : size);
}

// The bytes give the tree their decoded text gives, whichever road they take.
void expectSameAsDecoded(const QByteArray& utf8)
{
    const JsonTree fromBytes = JsonTree::ParseUtf8(utf8);
    const JsonTree fromText = JsonTree::Parse(QString::fromUtf8(utf8));
    // The success flags are compared as well as the values, since a failed parse can give the same
    // empty container as a successful one.
    EXPECT_EQ(fromBytes.Ok(), fromText.Ok());
    const QVariant a = fromBytes.Root().ToVariant();
    const QVariant b = fromText.Root().ToVariant();
    EXPECT_EQ(a.userType(), b.userType());
    EXPECT_EQ(a, b);
}

TEST(JsonTree, BytesReadAsTheirDecodedText)
{
    const struct
    {
        const char* name;
        QByteArray utf8;
    } cases[] = {
        {"null bytes", QByteArray()},
        {"empty", bytes("")},
        {"records", bytes("[{\"a\": \"x\", \"b\": [1, true, null]}, {\"a\": \"y\"}]")},
        {"beyond ASCII in values and names",
         bytes("{\"Gr\xC3\xBC\xC3\x9F\": \"\xE4\xB8\xAD \xF0\x9F\x98\x80\"}")},
        {"escapes between multibyte runs", bytes("[\"\xC3\xA9\\n\xE2\x82\xAC\\u0041\xF0\x9F\x98\x80\\\"\"]")},
        {"byte order mark inside a string", bytes("[\"\xEF\xBB\xBFx\"]")},
        {"leading byte order mark", bytes("\xEF\xBB\xBF[1]")},
        {"two leading byte order marks", bytes("\xEF\xBB\xBF\xEF\xBB\xBF[1]")},
        {"NUL ends the text", bytes("[1, 2]\0garbage", 14)},
        {"NUL inside a string", bytes("[\"a\0b\"]", 7)},
        {"invalid byte in a string", bytes("[\"a\xFF\"]")},
        {"truncated sequence before the quote", bytes("[\"a\xC3\"]")},
        {"encoded surrogate", bytes("[\"\xED\xA0\x80\"]")},
        {"overlong", bytes("[\"\xC0\xAF\"]")},
        {"above U+10FFFF", bytes("[\"\xF4\x90\x80\x80\"]")},
        {"noncharacters kept", bytes("[\"\xEF\xBF\xBE\xEF\xB7\x90\"]")},
        {"unicode escape of units beyond ASCII", bytes("[\"\\u00\xC3\xA9\", 1]")},
        {"unicode escape of a four-byte character", bytes("[\"\\u\xF0\x9F\x98\x80\"]")},
        {"unknown escape of a two-byte character", bytes("[\"a\\\xC3\xA9z\"]")},
        {"unknown escape of a four-byte character", bytes("[\"a\\\xF0\x9F\x98\x80z\"]")},
        {"unknown escape of an ASCII character", bytes("[\"a\\qz\"]")},
        {"escaped name beyond ASCII", bytes("{\"\xC3\xA9\\t\": 1}")},
        {"character beyond ASCII as a value", bytes("[\xC3\xA9]")},
        {"name opened by another token", bytes("{1a\": 2}")},
        {"repeated names across records",
         bytes("[{\"k\": 1, \"\xC3\xA9\": 2}, {\"k\": 3, \"\xC3\xA9\": 4}]")},
        {"short unicode escape at the end", bytes("\"\\u41")},
        {"unterminated", bytes("[{\"a\": \"b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsDecoded(c.utf8);
    }
}

TEST(JsonTree, NodesGiveMembersAndElements)
{
    const JsonTree tree =
        JsonTree::Parse(QStringLiteral("{\"a\": 1, \"l\": [true, {\"x\": null}], \"a\": 2}"));
    ASSERT_TRUE(tree.Ok());
    const JsonNode root = tree.Root();
    EXPECT_TRUE(root.IsObject());
    // Size counts members as written, so the repeated "a" counts twice: a, l, a makes 3.
    EXPECT_EQ(root.Size(), 3);
    EXPECT_EQ(root.Member(QLatin1String("a")).ToVariant(), QVariant(QStringLiteral("2"))); // the last repeat
    // A missing name gives a node that can still be used and converts to an invalid QVariant, so
    // lookups need no check in between.
    EXPECT_FALSE(root.Member(QLatin1String("missing")).ToVariant().isValid());
    const JsonNode list = root.Member(QLatin1String("l"));
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.At(0).ToVariant(), QVariant(true));
    EXPECT_TRUE(list.At(1).IsObject());
    EXPECT_FALSE(list.Member(QLatin1String("x")).ToVariant().isValid()); // not an object
    // A node that is no container has size 0.
    EXPECT_EQ(list.At(0).Size(), 0);
    // Converting to a map merges the repeated name, which leaves two entries where Size gave 3.
    const QVariantMap expected{{"a", QStringLiteral("2")},
                               {"l", QVariantList{true, QVariantMap{{"x", QVariant()}}}}};
    EXPECT_EQ(root.ToVariant(), QVariant(expected));
}

TEST(JsonTree, FailureLeavesTheEmptyTopLevel)
{
    const struct
    {
        const char* name;
        QByteArray utf8;
        int kind; // 0 null, 1 array, 2 object
    } cases[] = {
        {"inner failure of an array", bytes(" [1, {\"a\": x}]"), 1},
        {"inner failure of an object", bytes("{\"a\": [1,"), 2},
        {"failed string", bytes("\"abc"), 0},
        {"blanks only", bytes(" \r\n"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parsers must fail in the same way. The two trees live in the list for the whole
        // loop, so the reference stays valid.
        for (const JsonTree& tree :
             {JsonTree::ParseUtf8(c.utf8), JsonTree::Parse(QString::fromUtf8(c.utf8))}) {
            EXPECT_FALSE(tree.Ok());
            // Kind 0 makes both this check and the next expect false. In the first case the
            // element 1 was read before the failure, yet the array must come back empty.
            EXPECT_EQ(tree.Root().IsArray(), c.kind == 1);
            EXPECT_EQ(tree.Root().IsObject(), c.kind == 2);
            EXPECT_EQ(tree.Root().Size(), 0);
        }
    }
}

TEST(Utf8Text, WellFormedAndDecoded)
{
    // The bad sequences sit right at the limits of UTF-8: the overlong pair C1 BF would stand for
    // 7F, which fits in one byte, and F4 90 80 80 is the first value above U+10FFFF. One literal
    // is split before its "a" because a hex escape takes in every hex digit that follows it.
    const struct
    {
        const char* name;
        QByteArray utf8;
        bool wellFormed;
    } cases[] = {
        {"ASCII longer than a word", bytes("abcdefghijklmnopqrstuvwxyz"), true},
        {"two, three and four bytes", bytes("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), true},
        {"largest code point", bytes("\xF4\x8F\xBF\xBF"), true},
        {"byte order mark later", bytes("a\xEF\xBB\xBF"), true},
        {"NUL", bytes("a\0b", 3), true},
        {"leading byte order mark",
         bytes("\xEF\xBB\xBF"
               "a"),
         false},
        {"lone continuation", bytes("abcdefgh\x80"), false},
        {"truncated at the end", bytes("\xE2\x82"), false},
        {"overlong two bytes", bytes("\xC1\xBF"), false},
        {"overlong three bytes", bytes("\xE0\x9F\xBF"), false},
        {"overlong four bytes", bytes("\xF0\x8F\xBF\xBF"), false},
        {"surrogate", bytes("\xED\xB0\x80"), false},
        {"above U+10FFFF", bytes("\xF4\x90\x80\x80"), false},
        {"lead byte F5", bytes("\xF5\x80\x80\x80"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A leading byte order mark counts as not well formed, although its bytes are valid UTF-8:
        // QString::fromUtf8 drops it there and Decode keeps it, so the two would differ.
        EXPECT_EQ(Utf8Text::WellFormed(c.utf8.constData(), c.utf8.size()), c.wellFormed);
        if (c.wellFormed) {
            // Both calls are given the size, so the text behind a NUL is compared too. Decode is
            // tried only on input that WellFormed accepts.
            EXPECT_EQ(Utf8Text::Decode(c.utf8.constData(), c.utf8.size()),
                      QString::fromUtf8(c.utf8.constData(), c.utf8.size()));
        }
    }
    // Pieces cut between code points decode as the whole does, a leading byte order mark too.
    const QByteArray mark = bytes("\xEF\xBB\xBFx");
    // The expected text is decoded behind an "a", where Qt keeps the mark, and mid(1) then removes
    // that letter. Two characters remain, the mark and x.
    EXPECT_EQ(Utf8Text::Decode(mark.constData(), mark.size()),
              QString::fromUtf8(bytes("a\xEF\xBB\xBFx")).mid(1));
}

} // namespace
