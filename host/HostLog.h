#pragma once
// Sends the "YMR" log lines of the host process to standard error.

namespace ymr::host {

class HostLog
{
public:
    // Adds one console appender (stderr) to the "YMR" logger with the level INFO, unless the
    // logger has appenders already. Call once, after log4cplus is initialised.
    static void toStandardError();
};

} // namespace ymr::host
