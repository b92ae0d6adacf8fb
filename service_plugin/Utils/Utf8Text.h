#pragma once
// UTF-8 bytes that QString::fromUtf8 decodes one to one: well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF) that does not start with a byte order mark, which that
// decode drops. Such bytes can be cut between any two code points and decoded piece by piece.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT Utf8Text
{
public:
    // Whether the bytes are such text. NUL bytes count as text here.
    static bool WellFormed(const char* data, int size);
    // The UTF-16 text of bytes that are well-formed UTF-8 (a leading byte order mark is kept).
    static QString Decode(const char* data, int size);

private:
    Utf8Text() = delete;
};

} // namespace kvo
