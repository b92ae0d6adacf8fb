#pragma once
// The one rule for XML element and attribute names, shared by the XML reader and writer so that
// whatever one accepts the other does too: a qualified name of XML with namespaces, that is a
// name of XML 1.0 (fifth edition) without ":", or two of them joined by one ":" (a prefix and a
// local name), which the XML parser also takes as an element name; the parser checks non-ASCII
// names by older tables than that edition, so such a name must pass both. A name the writer
// writes is then one the reader reads back. Text is UTF-32 (std::wstring on this platform).

#include <string>

namespace kvo {

bool IsXmlName(const std::wstring& name);

} // namespace kvo
