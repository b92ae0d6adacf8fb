#include "YMR_Core/Log.h"

#include "YMR_Core/Debugger.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/StringUtils.h"

#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace kvo::log {

const char* levelName(Level level)
{
    switch (level) {
    case Debug:
        return "DEBUG";
    case Info:
        return "INFO";
    case Warn:
        return "WARN";
    case Error:
        return "ERROR";
    case Fatal:
        return "FATAL";
    }
    return "LOG";
}

namespace {
// Reading /proc for every line would put a file read on hot paths (imports log per row); a
// debugger attached or detached shows in the log within a second.
bool debuggerAttached()
{
    static std::atomic<int64_t> checkedAt{-1};
    static std::atomic<bool> attached{false};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t last = checkedAt.load(std::memory_order_relaxed);
    if (last < 0 || now - last >= 1000) {
        attached.store(IsDebuggerPresent(), std::memory_order_relaxed);
        checkedAt.store(now, std::memory_order_relaxed);
    }
    return attached.load(std::memory_order_relaxed);
}
} // namespace

bool isEnabled(Level level)
{
    return debuggerAttached() || log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR")).isEnabledFor(level);
}

void write(Level level, const char* source, int line, const std::string& utf8Message)
{
    if (level >= Error) {
        LogTrap::Record(utf8Message);
    }
    if (debuggerAttached()) {
        std::fprintf(stderr, "%s(%d): %s: %s\n", source, line, levelName(level), utf8Message.c_str());
    }
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR"));
    if (logger.isEnabledFor(level)) {
        logger.forcedLog(level, LOG4CPLUS_STRING_TO_TSTRING(utf8Message), source, line);
    }
}

void write(Level level, const char* source, int line, const std::wstring& message)
{
    write(level, source, line, W2U(message));
}

} // namespace kvo::log
