#pragma once
// Small conversions shared by the git library's sources: wide texts from the platform API to
// QString, object ids, and the "set the error text and answer false" idiom of its parsers.

#include <QString>
#include <string>

namespace kvo {
namespace gittext {

// A null text becomes an empty QString.
inline QString FromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// A full object id as git writes it: 40 lower-case hexadecimal digits, nothing else (no option,
// no revision of git's syntax).
inline bool IsObjectId(const QString& text)
{
    if (text.size() != 40) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

// Stores `why` in `error` when the caller asked for it; always false.
inline bool Fail(std::string* error, const std::string& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

// The reflog text that git's own commit writes for a commit with this message: "commit: <first
// line>" ("commit (initial): " for a first commit); as git writes reflog texts, runs of white space
// (git's: space, tab, line feed and carriage return, never the locale's) become one space and none
// ends the line.
inline std::string CommitReflog(const QString& message, bool initial)
{
    const std::string text = message.toUtf8().toStdString();
    const std::string raw =
        std::string(initial ? "commit (initial): " : "commit: ") + text.substr(0, text.find('\n'));
    std::string out;
    bool space = true;
    for (const char c : raw) {
        const bool isSpace = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (space && isSpace) {
            continue;
        }
        space = isSpace;
        out += isSpace ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

} // namespace gittext
} // namespace kvo
