/*
 * Checks that an exception logs itself when it is constructed and stays silent when copied, and
 * that code, source, line and text survive on the way to a handler. Capture and Rethrow are called
 * inside a catch block without being handed the exception: the first returns it for later use, the
 * second throws it on. Both leave a service exception as it was and turn anything else into one.
 */
#include "service_plugin/Exceptions/ServiceException.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QString>

#include <new>

namespace {

using kvo::ServiceException;

TEST(ServiceException, LogsOnceWithCodeSourceAndLine)
{
    ymrtest::LogCapture log;
    const ServiceException e(L"Core\\ZeroDocPage", 641, kvo::SEC_STD_EXCEPTION, L"abc");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 40000);
    EXPECT_EQ(lines[0].message, "\n\tService Exception: abc\n\t        File Name: Core\\ZeroDocPage"
                                "\n\t      Line Number: 641\n");
    // The log event names the exception's own source; the file passed in appears only in the
    // message text.
    EXPECT_EQ(lines[0].file, "Exceptions\\ServiceException");

    // Cleared so that only the copy could add a line. Exceptions may be copied on their way, and
    // each copy would otherwise log the failure again.
    log.clear();
    const ServiceException copy(e);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.message(), L"abc");
    EXPECT_EQ(copy.GetErrorCode(), 0x200);
    EXPECT_EQ(copy.GetLine(), 641);
}

TEST(ServiceException, MessageBeyondAsciiIsUtf8InWhat)
{
    const ServiceException e(L"Utils\\X", 1, kvo::SEC_JSON_PARSE, L"Gr\u00fc\u00df");
    // U+00FC becomes C3 BC and U+00DF becomes C3 9F.
    EXPECT_STREQ(e.what(), "Gr\xC3\xBC\xC3\x9F");
}

// The three steps of the catch convention.
TEST(ServiceException, CaptureConvertsWhatIsCaught)
{
    // The lines tell the two paths apart: 12 is the thrower's own and is kept, 99 is the one given
    // to Capture and marks a converted exception.
    const struct
    {
        const char* name;
        void (*raise)();
        int code;
        std::wstring message;
        int line;
    } cases[] = {
        {"service exception passes unchanged",
         [] { throw ServiceException(L"Managers\\GroupManager", 12, kvo::SEC_LIST_GROUPS, L"list failed"); },
         0x1004, L"list failed", 12},
        {"standard exception becomes 0x200", [] { throw std::bad_alloc(); }, 0x200,
         QString(std::bad_alloc().what()).toStdWString(), 99},
        {"anything else becomes 0xFFFF", [] { throw 42; }, 0xFFFF, L"An unclassified exception occurred.",
         99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives outside the try, so the checks run after the handler has ended.
        std::shared_ptr<ServiceException> stored;
        try {
            c.raise();
        } catch (...) {
            stored = ServiceException::Capture(L"Dialogs\\Handler", 99);
        }
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetErrorCode(), c.code);
        EXPECT_EQ(stored->message(), c.message);
        EXPECT_EQ(stored->GetLine(), c.line);
    }
}

TEST(ServiceException, RethrowLogsOnlyNewExceptions)
{
    ymrtest::LogCapture log;
    try {
        try {
            throw std::runtime_error("disk gone");
        } catch (...) {
            ServiceException::Rethrow(L"Managers\\ModelManager", 7);
        }
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x200);
        EXPECT_STREQ(e.what(), "disk gone");
    }
    EXPECT_EQ(log.lines().size(), 1u);

    log.clear();
    try {
        try {
            throw ServiceException(L"A", 1, kvo::SEC_MODEL_LOCKED, L"locked");
        } catch (...) {
            ServiceException::Rethrow(L"B", 2);
        }
    } catch (const ServiceException& e) {
        // Still 0xC00 from "A": the "B" and 2 given to Rethrow are not used for an exception that
        // is already a service exception.
        EXPECT_EQ(e.GetErrorCode(), 0xC00);
        EXPECT_EQ(e.GetFile(), L"A");
    }
    EXPECT_EQ(log.lines().size(), 1u); // the original's construction only
}

} // namespace
