/*
 * Writes a Dom as XML in two passes: checkTree() first walks the whole tree and refuses names and
 * characters XML cannot hold, then element() walks it again and writes. The writing functions
 * therefore do no checks of their own and must run after it. The file entry point builds the
 * complete text before it opens the target.
 */
#include "YMR_Core/DomWriterXml.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Core/XmlName.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace kvo {

namespace {

// Characters XML 1.0 can carry at all (a character reference does not help the others).
bool isXmlText(const std::wstring& text)
{
    // The gap between the ranges refuses surrogate values, 0xD800 to 0xDFFF.
    for (const wchar_t c : text) {
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Every key an XML name (but "#text") and every text one XML can carry.
bool checkTree(const Dom& d)
{
    if (!d.isObject() && !d.isArray()) {
        return isXmlText(d.asString());
    }
    for (size_t i = 0; i < d.size(); ++i) {
        if (d.isObject() && d.keyAt(i) != L"#text" && !IsXmlName(d.keyAt(i))) {
            return false;
        }
        if (!checkTree(d[i])) {
            return false;
        }
    }
    return true;
}

// A reader turns a written carriage return into a line end; as a reference it stays itself.
void characters(QXmlStreamWriter& xml, const std::wstring& text)
{
    // For "a\rb" this writes a, the reference, then b. A text ending in a carriage return leaves
    // start at its length, where substr() gives an empty last piece.
    size_t start = 0;
    for (size_t cr = text.find(L'\r'); cr != std::wstring::npos; cr = text.find(L'\r', start)) {
        xml.writeCharacters(toQ(text.substr(start, cr - start)));
        xml.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    xml.writeCharacters(toQ(text.substr(start)));
}

void element(QXmlStreamWriter& xml, const std::wstring& name, const Dom& value)
{
    // An array gets no element of its own: x with [1,2] becomes two x elements, an empty array
    // writes nothing, and nested arrays flatten into one run.
    if (value.isArray()) {
        for (size_t i = 0; i < value.size(); ++i) {
            element(xml, name, value[i]);
        }
        return;
    }
    xml.writeStartElement(toQ(name));
    if (value.isObject()) {
        for (size_t i = 0; i < value.size(); ++i) {
            if (value.keyAt(i) == L"#text") {
                characters(xml, value[i].asString());
            } else {
                element(xml, value.keyAt(i), value[i]);
            }
        }
    } else {
        characters(xml, value.asString());
    }
    xml.writeEndElement();
}

} // namespace

bool DomWriterXml::ToString(const Dom& dom, std::string& utf8, const std::wstring& indent)
{
    // The size is tested before dom[0] is read. The root key needs its own name test because
    // checkTree() lets "#text" pass.
    if (!dom.isObject() || dom.size() != 1 || dom[0].isArray() || !checkTree(dom) ||
        !IsXmlName(dom.keyAt(0))) {
        return false;
    }
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    // Only the length of indent and the presence of a tab matter: two spaces give 2, one tab gives
    // -1, which Qt takes as one tab per level.
    xml.setAutoFormatting(!indent.empty());
    // Qt indents by a count of spaces or tabs.
    xml.setAutoFormattingIndent(indent.find(L'\t') != std::wstring::npos ? -static_cast<int>(indent.size())
                                                                         : static_cast<int>(indent.size()));
    xml.writeStartDocument();
    element(xml, dom.keyAt(0), dom[0]);
    xml.writeEndDocument();
    utf8 = bytes.toStdString();
    return true;
}

bool DomWriterXml::ToFilename(const Dom& dom, const std::wstring& path, const std::wstring& indent)
{
    std::string utf8;
    if (!ToString(dom, utf8, indent)) {
        return false;
    }
    QSaveFile file(toQ(path));
    return file.open(QIODevice::WriteOnly) &&
           file.write(utf8.data(), static_cast<qint64>(utf8.size())) == static_cast<qint64>(utf8.size()) &&
           file.commit();
}

} // namespace kvo
