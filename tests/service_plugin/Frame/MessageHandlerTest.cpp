#include "service_plugin/Frame/MessageHandler.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageHandler, LogsTheDescriptionAtTheLevelOfItsType)
{
    const struct
    {
        QtMsgType type;
        int level;
    } cases[] = {
        {QtDebugMsg, 10000}, {QtWarningMsg, 30000}, {QtCriticalMsg, 20000},
        {QtFatalMsg, 40000}, {QtInfoMsg, 20000},
    };
    kvo::MessageHandler handler;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ymrtest::LogCapture log;
        handler.message(c.type, QStringLiteral("abc"), QUrl(QStringLiteral("file:///x")));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].message, "abc");
        EXPECT_EQ(lines[0].file, "Core\\MessageHandler");
    }
}

} // namespace
