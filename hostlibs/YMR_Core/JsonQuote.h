#pragma once
// The one JSON string quoting of the JSON writers: the text in quotation marks, with the
// quotation mark, the backslash and the control characters escaped (\n, \r, \t, \b and \f by
// name, the others as \u00xx in lower-case hex). Everything else, non-ASCII included, is
// written as it is.

#include <QString>

#include <string>

namespace kvo {

std::wstring JsonQuote(const std::wstring& text);
QString JsonQuote(const QString& text);

} // namespace kvo
