#pragma once
// Hands out the city objects of a UTF-8 CityGML file in batches, each member copied as it
// stands in the file: one pass finds the members' bounds by their tags, and only the parser
// reads them in full. Texts that the parser would get in pieces (with references, CDATA
// sections or comments) are written again as one piece.
//
// A file with a document type declaration (DTD) is refused before anything else is read: its
// entities would make the parser read other files or the network. Nothing outside the file is
// ever read. Tags that do not nest and a file that ends early (a truncated one) fail when they
// are reached, with their line; what the tags hold is checked by the parser. A file with
// appearances at model level is handed out as one batch.
//
// A file in another encoding opens with false and an empty error, and otherEncoding() true:
// CityGmlSplitter reads those.

#include "FME/CityGmlBatches.h"

#include <QFile>

#include <string>
#include <utility>
#include <vector>

namespace fme {

class CityGmlSlicer : public CityGmlBatches
{
public:
    explicit CityGmlSlicer(const std::wstring& path);

    bool open(std::string& error) override;
    bool next(size_t maxMembers, std::string& document, size_t& members, std::string& error) override;
    const std::string& srsName() const override { return m_srsName; }
    bool wholeFile() const override { return m_wholeFile; }

    bool otherEncoding() const { return m_otherEncoding; }

private:
    // Reads on into the buffer; false at the end of the file.
    bool more();
    // Reads on until the buffer holds size bytes; false when the file is shorter.
    bool has(size_t size);
    // The first occurrence of text at or after from, reading on as needed; npos at the end.
    size_t find(size_t from, const char* text, size_t size);
    bool fail(size_t at, const std::string& reason, std::string& error);
    // Drops the buffer before the read position.
    void compact();
    // The start tag at at: end is the index after its '>', nameSize its name's length.
    bool startTag(size_t at, size_t& end, size_t& nameSize, bool& empty, std::string& error);
    // Past a comment, CDATA section or processing instruction at at; false when at holds none.
    bool otherMarkup(size_t at, size_t& end, std::string& error);
    // The element at the read position to its end, appended to out when given.
    bool element(std::string* out, std::string& error);
    // The text of the content between element tags, decoded, as one piece.
    bool contentText(size_t from, size_t to, std::string& text, std::string& error);
    bool decode(size_t from, size_t to, std::string& text, std::string& error);
    void noteSrsName(size_t from, size_t to);
    // To the next element of the root, or past the root's end; false on a failure.
    bool toChild(bool& found, std::string& error);

    QFile m_file;
    std::string m_buffer;
    size_t m_pos = 0;         // read position in the buffer
    size_t m_linesBefore = 0; // lines in what was dropped from the buffer
    size_t m_lastBatch = 0;   // size of the last batch handed out
    bool m_atEnd = false;
    std::string m_rootOpen;
    std::string m_rootClose;
    std::string m_rootName;
    std::string m_srsName;
    std::vector<std::pair<size_t, size_t>> m_open; // names of open elements in the buffer
    bool m_noteSrs = false;                        // the element walked may name the coordinate system
    bool m_wholeFile = false;
    bool m_otherEncoding = false;
    bool m_done = false;
};

} // namespace fme
