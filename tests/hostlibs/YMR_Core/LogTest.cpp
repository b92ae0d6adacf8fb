#include "YMR_Core/Log.h"
#include "YMR_Core/LogTrap.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Log, WritesMessageWithSourceAndLineAtEachLevel)
{
    ymrtest::LogCapture capture;
    struct Case
    {
        kvo::log::Level level;
        const char* name;
    } cases[] = {
        {kvo::log::Debug, "DEBUG"}, {kvo::log::Info, "INFO"},   {kvo::log::Warn, "WARN"},
        {kvo::log::Error, "ERROR"}, {kvo::log::Fatal, "FATAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        kvo::log::write(c.level, "Data\\CoreCityModel", 42, std::wstring(L"h\u00e9llo"));
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, static_cast<int>(c.level));
        EXPECT_EQ(lines[0].message, "h\xc3\xa9llo");
        EXPECT_EQ(lines[0].file, "Data\\CoreCityModel");
        EXPECT_EQ(lines[0].line, 42);
        EXPECT_STREQ(kvo::log::levelName(c.level), c.name);
    }
}

TEST(LogTrap, KeepsTheErrorLinesOfItsThreadWhileItLives)
{
    kvo::log::LogTrap outer;
    KVO_LOG_WARN("Test", L"a warning is no failure");
    KVO_LOG_ERROR("Test", L"cannot open x");
    {
        kvo::log::LogTrap inner;
        KVO_LOG_FATAL("Test", "out of memory");
        // Another thread's failures are not this operation's.
        std::thread([] { KVO_LOG_ERROR("Test", L"elsewhere"); }).join();
        EXPECT_EQ(inner.text(), L"out of memory");
    }
    KVO_LOG_ERROR("Test", L"after the inner trap");
    EXPECT_EQ(outer.text(), L"cannot open x; out of memory; after the inner trap");

    // A run that fails on every row keeps the first lines and counts the rest.
    kvo::log::LogTrap many;
    for (int i = 0; i < 1000; ++i) {
        KVO_LOG_ERROR("Test", L"row " + std::to_wstring(i));
    }
    EXPECT_EQ(many.messages().size(), 10u);
    EXPECT_EQ(many.messages().front(), L"row 0");
    EXPECT_NE(many.text().find(L"; and 990 more errors"), std::wstring::npos);
}

TEST(Log, ControlCharactersCannotForgeALine)
{
    ymrtest::LogCapture capture;
    struct Case
    {
        const char* name;
        std::wstring message;
        std::string written;
    } cases[] = {
        {"line feed", L"open a\nFATAL forged.shp", "open a\n\tFATAL forged.shp"},
        {"continuation lines stay", L"\n\tfirst\n\tsecond\n", "\n\tfirst\n\tsecond\n"},
        {"carriage return", L"a\r\tb\r\nFATAL c", "a\\r\tb\\r\n\tFATAL c"},
        {"escape and DEL", L"\x1b[2Jx\x7f", "\\x1B[2Jx\\x7F"},
        {"C1 next line", L"a\u0085b", "a\\u0085b"},
        {"line separator", L"a\u2028b\u2029", "a\\u2028b\\u2029"},
        {"plain text stays", L"C:\\data\\h\u00e9 \u20ac.shp", "C:\\data\\h\xc3\xa9 \xe2\x82\xac.shp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        kvo::log::write(kvo::log::Error, "Import\\DataImporter", 1, c.message);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].message, c.written);
    }
}
