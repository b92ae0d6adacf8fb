#include "YMR_Core/DomWriterXml.h"

#include "YMR_Core/StringUtils.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace kvo {

namespace {

// Names of XML 1.0 restricted to what keys of our documents use: letters, digits, "_", "-",
// ".", ":" and non-ASCII letters, not starting with a digit, "-" or ".".
bool isXmlName(const std::wstring& name)
{
    if (name.empty()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' ||
                            (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0xD800);
        const bool other = (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
        if (!letter && (i == 0 || !other)) {
            return false;
        }
    }
    return true;
}

bool checkNames(const Dom& d)
{
    for (size_t i = 0; i < d.size(); ++i) {
        if (d.isObject() && d.keyAt(i) != L"#text" && !isXmlName(d.keyAt(i))) {
            return false;
        }
        if (!checkNames(d[i])) {
            return false;
        }
    }
    return true;
}

void element(QXmlStreamWriter& xml, const std::wstring& name, const Dom& value)
{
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
                xml.writeCharacters(toQ(value[i].asString()));
            } else {
                element(xml, value.keyAt(i), value[i]);
            }
        }
    } else {
        xml.writeCharacters(toQ(value.asString()));
    }
    xml.writeEndElement();
}

} // namespace

bool DomWriterXml::ToString(const Dom& dom, std::string& utf8, const std::wstring& indent)
{
    if (!dom.isObject() || dom.size() != 1 || dom[0].isArray() || !checkNames(dom) ||
        !isXmlName(dom.keyAt(0))) {
        return false;
    }
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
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
