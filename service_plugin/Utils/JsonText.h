#pragma once
// Fragments of the hand-built JSON texts of the records and request bodies: a quoted JSON
// string, a raw member "\"key\": value", a text member "\"key\": \"text\"" and a raw object
// "{\"key\": value}". Keys and texts are escaped as JSON requires (quotation mark, backslash,
// control characters); the values of raw members are taken as JSON already.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT JsonText
{
public:
    static QString Quote(const QString& text);
    static QString RawMember(const QString& key, const QString& rawValue);
    static QString TextMember(const QString& key, const QString& text);
    static QString RawObject(const QString& key, const QString& rawValue);

private:
    JsonText() = delete;
};

} // namespace kvo
