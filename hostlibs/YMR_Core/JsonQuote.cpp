/*
 * Quotes text as a JSON string, for std::wstring and QString alike. The template quote walks the
 * code units once, asks escapeOf for the escape of each and copies the unit itself when there is
 * none. The two overloads differ only in how they append the narrow escape text.
 */
#include "YMR_Core/JsonQuote.h"

#include <cstdint>
#include <cstdio>

namespace kvo {

namespace {

// The escape of one code unit, or null when the unit stands for itself. buf holds a \u00xx form.
const char* escapeOf(uint32_t c, char (&buf)[8])
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    default:
        if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            return buf;
        }
        return nullptr;
    }
}

uint32_t codeOf(wchar_t c)
{
    return static_cast<uint32_t>(c);
}
uint32_t codeOf(QChar c)
{
    return c.unicode();
}

template <typename String, typename Append> String quote(const String& text, Append append)
{
    String out;
    // Room for the text and the two quotation marks; escapes make it grow further.
    out.reserve(text.size() + 2);
    append(out, "\"");
    char buf[8];
    for (const auto c : text) {
        if (const char* escape = escapeOf(codeOf(c), buf)) {
            append(out, escape);
        } else {
            out += c;
        }
    }
    append(out, "\"");
    return out;
}

} // namespace

std::wstring JsonQuote(const std::wstring& text)
{
    return quote(text, [](std::wstring& out, const char* escape) {
        for (; *escape; ++escape) {
            out += static_cast<wchar_t>(*escape);
        }
    });
}

QString JsonQuote(const QString& text)
{
    return quote(text, [](QString& out, const char* escape) { out += QLatin1String(escape); });
}

} // namespace kvo
