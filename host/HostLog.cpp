#include "host/HostLog.h"

#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <memory>

namespace ymr::host {

void HostLog::toStandardError()
{
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR"));
    if (!logger.getAllAppenders().empty()) {
        return;
    }
    log4cplus::SharedAppenderPtr appender(new log4cplus::ConsoleAppender(true /*stderr*/, true /*flush*/));
    // The source path ("Host\PluginLoader") says more than the compiled file name would.
    appender->setLayout(std::make_unique<log4cplus::PatternLayout>(LOG4CPLUS_TEXT("%-5p %F: %m%n")));
    logger.addAppender(appender);
    logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);
}

} // namespace ymr::host
