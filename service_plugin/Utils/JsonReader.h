#pragma once
// The plug-in's own JSON text reader into Qt variants. An object becomes a QVariantMap (members
// ordered by name; a repeated name keeps its last value), an array a QVariantList, a string a
// QString, a number a QString of its characters exactly as written, true/false a bool and null
// an invalid variant.
//
// It is lenient on purpose: commas between members and elements are optional and may repeat,
// lead or trail; a number is any run of "0123456789+-.eE" that starts with a digit or "-";
// literals match as prefixes ("truex" reads as true); text after the first value is ignored.
//
// Failure is reported through ok, never by an exception: a failed scalar gives an invalid
// variant, and a failure inside a container gives the empty container of every enclosing level.
// A null QString gives an invalid variant with ok true; an empty or blank text fails. Nesting
// deeper than MaxDepth containers fails the same way, so hostile input cannot exhaust the
// stack. No shared state: any thread may call it.

#include "service_plugin/ServicePluginExport.h"

#include <QString>
#include <QVariant>

namespace kvo {

class YMR_SERVICE_EXPORT JsonReader
{
public:
    static constexpr int MaxDepth = 256;

    static QVariant Parse(const QString& text, bool& ok);
    static QVariant Parse(const QString& text);

private:
    JsonReader() = delete;
};

} // namespace kvo
