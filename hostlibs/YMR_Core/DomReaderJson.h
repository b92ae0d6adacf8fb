#pragma once
// Reads JSON text into a kvo::Dom. Member order is kept; of a key given twice the last value
// counts (at the place of the first). Numbers without fraction or exponent that fit 64 bits
// become integers, others doubles. Input nested deeper than MaxDepth is refused.

#include "YMR_Core/Dom.h"

#include <string>

namespace kvo {

class DomReaderJson
{
public:
    static constexpr int MaxDepth = 256;

    // Parses UTF-8 text (a leading byte-order mark is skipped). On failure returns false,
    // leaves dom unchanged and, when error is given, stores a message there.
    static bool FromString(const std::string& utf8, Dom& dom, std::wstring* error = nullptr);
    static bool FromString(const std::wstring& text, Dom& dom, std::wstring* error = nullptr);
    // Reads a UTF-8 file; false when it cannot be read or parsed.
    static bool FromFilename(const std::wstring& path, Dom& dom, std::wstring* error = nullptr);
};

} // namespace kvo
