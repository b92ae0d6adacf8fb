/*
 * Builds JSON fragments by concatenation: each key passes through Quote, as does a text value,
 * while a raw value is inserted unchanged, so it must already be JSON.
 */
#include "service_plugin/Utils/JsonText.h"

#include "YMR_Core/JsonQuote.h"

namespace kvo {

QString JsonText::Quote(const QString& text)
{
    return JsonQuote(text);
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
