#pragma once
// Reads a CityGML file as a stream and hands out its city objects in batches, each batch a
// small CityGML document of its own (the root element with its namespaces, then the members),
// so that a batch can be parsed alone and memory stays bounded whatever the size of the file.
//
// A file with a document type declaration (DTD) is refused before anything else is read: its
// entities would make the parser read other files or the network. Nothing outside the file is
// ever read. A file that is not well-formed XML (a truncated one) fails when the error is
// reached, with its line. A file with appearances at model level (they may refer to surfaces of
// any object) is handed out as one batch.

#include <QFile>
#include <QXmlStreamReader>

#include <string>

namespace fme {

class CityGmlSplitter
{
public:
    explicit CityGmlSplitter(const std::wstring& path);

    // Checks the file up to its first city object; false with the reason when it cannot be read,
    // is refused or is no CityGML.
    bool open(std::string& error);
    // The next batch of at most maxMembers city objects; false at the end of the file, and
    // also on a failure, which error then describes (empty at a normal end).
    bool next(size_t maxMembers, std::string& document, size_t& members, std::string& error);

    // The coordinate system the file names (its envelope, else the first geometry's); may be
    // empty until the first batch.
    const std::string& srsName() const { return m_srsName; }
    // True when the whole file comes as one batch (appearances at model level).
    bool wholeFile() const { return m_wholeFile; }

private:
    bool fail(std::string& error);
    void copyElement(std::string& out);
    void noteSrsName();

    QFile m_file;
    QXmlStreamReader m_xml;
    std::string m_rootOpen;
    std::string m_rootClose;
    std::string m_srsName;
    QString m_text; // text of the element being copied, not yet written
    bool m_wholeFile = false;
    bool m_atMember = false; // the reader stands on the start of a member not yet handed out
    bool m_done = false;
};

} // namespace fme
