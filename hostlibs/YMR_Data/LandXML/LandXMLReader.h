#pragma once
// The XML side of the LandXML parser: one streaming pass of QXmlStreamReader over a file into
// an LX::Document. Elements the import does not use are skipped unread.
//
// Refused, with the line, column and reason in error: a document type declaration (so no
// entity is ever defined or expanded), an entity the file does not define, elements nested
// deeper than LandXMLParser::MaxDepth or parcels deeper than LandXMLParser::MaxParcelDepth, a
// file that breaks off, malformed numbers and unknown units. Nothing but the file is read.
//
// A file read from its path has the plain items of its surfaces' point and face lists scanned
// from its bytes (LandXMLListScanner), so that the bulk of a large surface does not pass the
// stream reader's tokenizer; the document, and every refusal with its line and column, are
// those of reading the same bytes from a device. The one difference: in a file with a
// malformed UTF-8 sequence, the first fault in file order is reported (the sequence itself as
// "Encountered incorrectly encoded content."), where a device is decoded a block at a time.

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
