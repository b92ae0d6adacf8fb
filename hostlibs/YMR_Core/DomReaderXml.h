#pragma once
// Reads XML into a kvo::Dom:
// - the document is an object with one member, the root element's name, holding its value;
// - an element with neither attributes nor child elements is a text (its character data,
//   entities resolved; "" when empty);
// - any other element is an object: its attributes first, as texts in document order, then its
//   child elements in document order; children of one name are gathered into an array at the
//   place of the first; text beside attributes or children, unless blank, is the member "#text";
// - names are kept as written, prefixes included; comments and processing instructions are
//   skipped.
// A document with a DTD is refused (so no entity is defined or fetched), as is one nested
// deeper than MaxDepth.

#include "YMR_Core/Dom.h"

#include <string>

namespace kvo {

class DomReaderXml
{
public:
    static constexpr int MaxDepth = 256;

    // Parses UTF-8 (or declared-encoding) bytes. On failure returns false, leaves dom unchanged
    // and, when error is given, stores the reader's message with line and column there.
    static bool FromString(const std::string& bytes, Dom& dom, std::wstring* error = nullptr);
    static bool FromFilename(const std::wstring& path, Dom& dom, std::wstring* error = nullptr);
};

} // namespace kvo
