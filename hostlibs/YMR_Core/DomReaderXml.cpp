/*
 * Reads XML with Qt's stream reader and builds the Dom bottom-up. A start tag pushes an element
 * with its attributes, character data collects on the top entry, and an end tag pops the element,
 * finishes its value and hangs it into the parent. The first problem sets a message, which ends
 * the loop and becomes the error. The caller's tree is replaced only after the whole document has
 * been read.
 */
#include "YMR_Core/DomReaderXml.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Core/XmlName.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>

namespace kvo {

namespace {

// An element whose end tag has not come yet; value collects its attributes and finished children.
struct Open
{
    std::wstring name;
    Dom value{Dom::Object};
    // Character data can arrive in several pieces, split by children or comments, so they are
    // joined here.
    std::wstring text;
    bool hasChildren = false;
};

// The finished value of an element, as the mapping in the header says.
Dom finish(Open& e)
{
    // No members means no attributes and no children, so <a>x</a> becomes the plain text "x".
    if (e.value.size() == 0) {
        return Dom(e.text);
    }
    if (!StringUtils::Trim(e.text).empty()) {
        // Only the test for blankness trims; the text is stored with its surrounding spaces. A "#"
        // cannot start an XML name, so no attribute or child can clash with this member.
        e.value[L"#text"] = e.text;
    }
    return std::move(e.value);
}

} // namespace

bool DomReaderXml::FromString(const std::string& bytes, Dom& dom, std::wstring* error)
{
    // The length is passed to Qt as an int below, so larger inputs must stop here.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        if (error) {
            *error = L"XML text too large";
        }
        return false;
    }
    // fromRawData does not copy, so bytes must outlive the reader, as it does within this call.
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
    // With namespace processing off, prefixes need no declaration and names stay as written.
    xml.setNamespaceProcessing(false);
    std::vector<Open> stack;
    // Per open element: the names whose member was already turned into an array of children.
    std::vector<std::vector<std::wstring>> gathered;
    Dom result;
    bool done = false;
    std::wstring message;

    while (!xml.atEnd() && message.empty()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            message = L"documents with a DTD are not read";
            break;
        case QXmlStreamReader::StartElement: {
            // The root is read with an empty stack, so 256 nested elements pass and the next one
            // is refused.
            if (static_cast<int>(stack.size()) >= MaxDepth) {
                message = L"XML nested deeper than " + std::to_wstring(MaxDepth) + L" levels";
                break;
            }
            if (!stack.empty()) {
                stack.back().hasChildren = true;
            }
            // The parser lets some characters that XML forbids into names (control characters
            // among them); such a document is not XML and could not be written back.
            Open e;
            e.name = fromQ(xml.qualifiedName().toString());
            if (!IsXmlName(e.name)) {
                message = L"\"" + e.name + L"\" is no XML name";
                break;
            }
            for (const auto& a : xml.attributes()) {
                const std::wstring name = fromQ(a.qualifiedName().toString());
                if (!IsXmlName(name)) {
                    message = L"\"" + name + L"\" is no XML name";
                    break;
                }
                e.value[name] = fromQ(a.value().toString());
            }
            // The break inside the loop leaves only the loop; this one keeps the rejected element
            // off the stack.
            if (!message.empty()) {
                break;
            }
            stack.push_back(std::move(e));
            gathered.emplace_back();
            break;
        }
        case QXmlStreamReader::Characters:
            // Character data outside the root element has no owner and is dropped.
            if (!stack.empty()) {
                stack.back().text += fromQ(xml.text().toString());
            }
            break;
        case QXmlStreamReader::EndElement: {
            Open e = std::move(stack.back());
            stack.pop_back();
            // Popped together with the stack, so that gathered.back() below belongs to the parent.
            gathered.pop_back();
            Dom value = finish(e);
            if (stack.empty()) {
                result = Dom(Dom::Object);
                result[e.name] = std::move(value);
                done = true;
                break;
            }
            Dom& parent = stack.back().value;
            auto& names = gathered.back();
            if (!parent.has(e.name)) {
                parent[e.name] = std::move(value);
            } else {
                Dom& slot = parent[e.name];
                // For <r a="1"><a>2</a><a>3</a></r>, the first child turns the attribute "1" into
                // the array ["1", "2"], and the second child only appends "3".
                if (std::find(names.begin(), names.end(), e.name) == names.end()) {
                    // Second child of this name (or an attribute of it): both go into an array.
                    Dom first = std::move(slot);
                    slot = Dom(Dom::Array);
                    slot.append(first);
                    names.push_back(e.name);
                }
                slot.append(value);
            }
            break;
        }
        default:
            break;
        }
    }
    // A message set in the loop takes precedence over the reader's own error.
    if (message.empty() && xml.hasError()) {
        message = fromQ(xml.errorString());
    }
    if (message.empty() && !done) {
        message = L"no root element";
    }
    if (!message.empty()) {
        if (error) {
            *error = L"XML error at line " + std::to_wstring(xml.lineNumber()) + L", column " +
                     std::to_wstring(xml.columnNumber()) + L": " + message;
        }
        return false;
    }
    // Reached only without a message, so a failed read leaves the caller's tree alone.
    dom = std::move(result);
    return true;
}

bool DomReaderXml::FromFilename(const std::wstring& path, Dom& dom, std::wstring* error)
{
    QFile file(toQ(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = L"cannot read " + path + L": " + fromQ(file.errorString());
        }
        return false;
    }
    const QByteArray bytes = file.readAll();
    return FromString(bytes.toStdString(), dom, error);
}

} // namespace kvo
