#include "YMR_Core/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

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
