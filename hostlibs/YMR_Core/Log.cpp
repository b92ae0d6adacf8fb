#include "YMR_Core/Log.h"

#include "YMR_Core/Debugger.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/NetworkLocation.h"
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

const char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, const char* prefix, unsigned code)
{
    out += prefix;
    out += kHex[(code >> 4) & 15];
    out += kHex[code & 15];
}

// Messages carry names from outside (file names, field values): nothing in one may start a
// forged line of its own. A line feed is kept only as the start of a continuation line, which
// begins with a tab (multi-line messages are written that way); a tab stays; every other C0 or
// C1 control, DEL and the Unicode line and paragraph separators are written as escapes.
std::string escapeControls(const std::string& text)
{
    std::string out;
    size_t done = 0;
    bool changed = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        if (c == '\t' || (c == '\n' && (i + 1 == text.size() || text[i + 1] == '\t'))) {
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            length = 1;
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            length = 2; // U+0080..U+009F
        } else if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            length = 3; // U+2028, U+2029
        } else {
            continue;
        }
        changed = true;
        out.append(text, done, i - done);
        const auto last = static_cast<unsigned char>(text[i + length - 1]);
        if (c == '\n') {
            out += "\n\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (length == 1) {
            appendHex(out, "\\x", c);
        } else if (length == 2) {
            appendHex(out, "\\u00", last);
        } else {
            appendHex(out, "\\u20", last == 0xa8 ? 0x28 : 0x29);
        }
        i += length - 1;
        done = i + 1;
    }
    if (!changed) {
        return text;
    }
    out.append(text, done, std::string::npos);
    return out;
}
} // namespace

bool isEnabled(Level level)
{
    return debuggerAttached() || log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR")).isEnabledFor(level);
}

void write(Level level, const char* source, int line, const std::string& utf8Text)
{
    // Errors are recorded for the log trap even when no logger writes them; anything lower that
    // goes nowhere is not masked and escaped first.
    if (level < Error && !isEnabled(level)) {
        return;
    }
    // A password in a URL never reaches a log line, whoever wrote the message.
    const std::string utf8Message = escapeControls(NetworkLocation::MaskCredentials(utf8Text));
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
    if (level < Error && !isEnabled(level)) {
        return;
    }
    write(level, source, line, W2U(message));
}

} // namespace kvo::log
