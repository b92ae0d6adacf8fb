#pragma once
// Writes a kvo::Dom as XML, the reverse of DomReaderXml's mapping as far as text allows: the
// document must be an object with exactly one member (the root element). An object becomes
// child elements in member order, an array repeated elements of its member's name, "#text"
// the element's character data, any other value an element holding the value's text (null:
// an empty element). Attributes are never written, so reading the result back gives the same
// tree with every scalar as a text.

#include "YMR_Core/Dom.h"

#include <string>

namespace kvo {

class DomWriterXml
{
public:
    // UTF-8 with an XML declaration, indented by indent per level (no layout when empty).
    // False, text unchanged, when the document is not one root member, a key is no XML name
    // (YMR_Core/XmlName.h) or a text holds a character XML cannot carry (most control characters).
    static bool ToString(const Dom& dom, std::string& utf8, const std::wstring& indent = L"  ");
    static bool ToFilename(const Dom& dom, const std::wstring& path, const std::wstring& indent = L"  ");
};

} // namespace kvo
