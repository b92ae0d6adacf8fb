/*
 * Checks that connection strings are split into named values and that a file path put into one by
 * MakeConnectionString comes back unchanged. The paths hold characters with a meaning in the
 * syntax, or white space that a parser might trim.
 */
#include "FdoBridge/ConnectionString.h"

#include <gtest/gtest.h>

TEST(ConnectionStringTest, ParsesQuotedAndPlainValues)
{
    // Inside quotes a semicolon is plain text and a doubled quote stands for one, so the password
    // reads p;w"x. The spaces around the item are dropped.
    const fdo::ConnectionString cs(L"File=/a/b.sqlite; Password=\"p;w\"\"x\" ;ReadOnly=TRUE");
    EXPECT_EQ(cs.Get(L"file"), L"/a/b.sqlite");
    EXPECT_EQ(cs.Get(L"Password"), L"p;w\"x");
    EXPECT_EQ(cs.Get(L"READONLY"), L"TRUE");
    EXPECT_FALSE(cs.Has(L"User"));
}

TEST(ConnectionStringTest, RoundTripsAwkwardValues)
{
    struct Case
    {
        const wchar_t* name;
        std::wstring file;
    } cases[] = {
        {L"plain", L"/tmp/x.sqlite"},    {L"semicolon", L"/tmp/a;b.sqlite"},
        {L"quote", L"/tmp/a\"b.sqlite"}, {L"equals", L"/tmp/a=b.sqlite"},
        {L"spaces", L" /tmp/x "},        {L"line break first", L"\n/vsizip/x.zip/a b.shp"},
        {L"tab last", L"/tmp/x\t"},      {L"carriage return only", L"\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring text = fdo::MakeConnectionString(L"OSGeo.SQLite", c.file);
        const fdo::ConnectionString parsed(text);
        EXPECT_EQ(parsed.Get(L"File"), c.file);
        // Exactly one item shows that a path such as /tmp/a;b.sqlite was not split at its
        // semicolon.
        EXPECT_EQ(parsed.Items().size(), 1u);
    }
}
