#pragma once
// The XML side of the LandXML parser: one streaming pass of QXmlStreamReader over a file into
// an LX::Document. Elements the import does not use are skipped unread.
//
// Refused, with the line, column and reason in error: a document type declaration (so no
// entity is ever defined or expanded), an entity the file does not define, elements nested
// deeper than LandXMLParser::MaxDepth or parcels deeper than LandXMLParser::MaxParcelDepth, a
// file that breaks off, malformed numbers and unknown units. Nothing but the file is read.

#include "YMR_Data/LandXML/LandXMLObjects.h"

#include <string>

class QIODevice;

namespace kvo {

class LandXMLReader
{
public:
    // Reads the whole file into doc (which must be empty); false with error on refusal.
    static bool Read(const std::wstring& path, LX::Document& doc, std::wstring& error);
    // The same from an open device (read from its current position).
    static bool Read(QIODevice& device, LX::Document& doc, std::wstring& error);
    // Reads up to the root element and gives its local name; false with error on refusal.
    static bool ReadRoot(const std::wstring& path, std::wstring& root, std::wstring& error);
};

} // namespace kvo
