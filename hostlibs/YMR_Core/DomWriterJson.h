#pragma once
// Writes a kvo::Dom as JSON. With an empty indentation and line end the text is compact
// ({"a":1,"b":[true,null]}); otherwise every member and element goes on its own line, indented
// by one indentation text per level, with ": " after keys. Doubles are written in their
// shortest exact form and always with a "." or an exponent, so they read back as doubles;
// NaN and infinities, which JSON lacks, are written as null. Non-ASCII characters are written
// as they are; control characters, quotes and backslashes are escaped.

#include "YMR_Core/Dom.h"

#include <ostream>
#include <string>

namespace kvo {

class DomWriterJson
{
public:
    static void ToStream(const Dom& dom, std::wostream& out, const std::wstring& indent = std::wstring(),
                         const std::wstring& lineEnd = std::wstring());
    static std::wstring ToString(const Dom& dom, const std::wstring& indent = std::wstring(),
                                 const std::wstring& lineEnd = std::wstring());
    // Writes UTF-8 without a byte-order mark; false when the file cannot be written.
    static bool ToFilename(const Dom& dom, const std::wstring& path,
                           const std::wstring& indent = std::wstring(),
                           const std::wstring& lineEnd = std::wstring());
};

} // namespace kvo
