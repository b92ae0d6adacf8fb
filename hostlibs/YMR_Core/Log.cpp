#include "YMR_Core/Log.h"

#include "YMR_Core/Debugger.h"
#include "YMR_Core/StringUtils.h"

#include <log4cplus/logger.h>

#include <cstdio>

namespace kvo::log {

const char* levelName(Level level)
{
    switch (level) {
    case Debug: return "DEBUG";
    case Info: return "INFO";
    case Warn: return "WARN";
    case Error: return "ERROR";
    case Fatal: return "FATAL";
    }
    return "LOG";
}

void write(Level level, const char* source, int line, const std::string& utf8Message)
{
    if (IsDebuggerPresent()) {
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
