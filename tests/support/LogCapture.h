/*
 * Keeps log events in memory so that a test can search them. The constructor opens the logger to
 * all levels and attaches an appender, which pushes each event into its owner's list; lines() and
 * contains() read copies of that list. One mutex guards it, since events may come from other
 * threads than the reader's.
 */
#pragma once
// Captures the lines written to the "YMR" log4cplus logger while an object of this class lives.

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>
#include <string>
#include <vector>

namespace ymrtest {

struct LogLine
{
    int level;
    std::string message;
    std::string file;
    int line;
};

class LogCapture
{
public:
    // The appender gets a reference while the mutex and the list are not yet built; it is attached
    // only in the body, when they are.
    LogCapture()
        : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR"))), m_appender(new Appender(*this))
    {
        m_logger.setLogLevel(log4cplus::ALL_LOG_LEVEL);
        m_logger.addAppender(m_appender);
    }
    ~LogCapture() { m_logger.removeAppender(m_appender); }

    std::vector<LogLine> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // True when some captured line at the level holds the text.
    bool contains(int level, const std::string& text) const
    {
        // lines() locks and copies, so the search runs unlocked; holding the mutex here would
        // deadlock.
        for (const auto& l : lines()) {
            if (l.level == level && l.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool contains(const std::string& text) const
    {
        for (const auto& l : lines()) {
            if (l.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    class Appender : public log4cplus::Appender
    {
    public:
        explicit Appender(LogCapture& owner) : m_owner(owner) {}
        // destructorImpl() calls the virtual close(), so it must run in the most derived
        // destructor.
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_owner.m_lines.push_back({event.getLogLevel(), LOG4CPLUS_TSTRING_TO_STRING(event.getMessage()),
                                       LOG4CPLUS_TSTRING_TO_STRING(event.getFile()), event.getLine()});
        }

    private:
        LogCapture& m_owner;
    };

    log4cplus::Logger m_logger;
    log4cplus::SharedAppenderPtr m_appender;
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

} // namespace ymrtest
