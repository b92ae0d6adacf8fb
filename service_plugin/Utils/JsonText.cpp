#include "service_plugin/Utils/JsonText.h"

namespace kvo {

QString JsonText::Quote(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        switch (c) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (c < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[(c >> 4) & 15]);
                out += QLatin1Char(hex[c & 15]);
            } else {
                out += ch;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString JsonText::RawMember(const QString& key, const QString& rawValue)
{
    return Quote(key) + QLatin1String(": ") + rawValue;
}

QString JsonText::TextMember(const QString& key, const QString& text)
{
    return RawMember(key, Quote(text));
}

QString JsonText::RawObject(const QString& key, const QString& rawValue)
{
    return QLatin1Char('{') + RawMember(key, rawValue) + QLatin1Char('}');
}

} // namespace kvo
