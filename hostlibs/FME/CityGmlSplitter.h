#pragma once
// Reads a CityGML file with Qt's reader and hands out its city objects in batches, each
// element written again in UTF-8: the batches of files in other encodings (CityGmlSlicer takes
// the UTF-8 ones as they stand).
//
// A file with a document type declaration (DTD) is refused before anything else is read: its
// entities would make the parser read other files or the network. Nothing outside the file is
// ever read. A file that is not well-formed XML (a truncated one) fails when the error is
// reached, with its line. A file with appearances at model level (they may refer to surfaces of
// any object) is handed out as one batch.

#include "FME/CityGmlBatches.h"

#include <QFile>
#include <QXmlStreamReader>

#include <string>

namespace fme {

class CityGmlSplitter : public CityGmlBatches
{
public:
    explicit CityGmlSplitter(const std::wstring& path);

    bool open(std::string& error) override;
    bool next(size_t maxMembers, std::string& document, size_t& members, std::string& error) override;
    const std::string& srsName() const override { return m_srsName; }
    bool wholeFile() const override { return m_wholeFile; }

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
