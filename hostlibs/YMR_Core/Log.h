#pragma once
// The host's logger: every log site writes through here.
//
// When a debugger is attached, each line also goes to the debugger output (stderr here) as
// "<source>(<line>): <LEVEL>: <message>". The message alone then goes to the log4cplus logger
// "YMR" when it is enabled for the level, with the source path and line as its location.
// No text from outside can start a log line of its own: a line break in a message only starts a
// continuation line, which begins with a tab; other control characters are written as escapes
// ("\r", "\x1B", "\u2028"). The user information of URLs is masked ("http://***@host").

#include <string>

namespace kvo::log {

enum Level
{
    Debug = 10000,
    Info = 20000,
    Warn = 30000,
    Error = 40000,
    Fatal = 50000
};

// Name of a level as printed in the debugger line: "DEBUG", "INFO", "WARN", "ERROR", "FATAL".
const char* levelName(Level level);

// True when a line of the level would be written anywhere: lets callers skip building costly
// debug texts.
bool isEnabled(Level level);

// Writes one log line. source is the file's path inside its library ("Data\CoreCityModel").
void write(Level level, const char* source, int line, const std::wstring& message);
void write(Level level, const char* source, int line, const std::string& utf8Message);

} // namespace kvo::log

#define KVO_LOG(level, source, message) ::kvo::log::write(::kvo::log::level, source, __LINE__, message)
#define KVO_LOG_DEBUG(source, message) KVO_LOG(Debug, source, message)
#define KVO_LOG_INFO(source, message) KVO_LOG(Info, source, message)
#define KVO_LOG_WARN(source, message) KVO_LOG(Warn, source, message)
#define KVO_LOG_ERROR(source, message) KVO_LOG(Error, source, message)
#define KVO_LOG_FATAL(source, message) KVO_LOG(Fatal, source, message)
