/*
 * Decides whether a text can serve as an XML name in two steps: character ranges first, then, for
 * names with non-ASCII characters, a trial parse by QXmlStreamReader. The trial runs only on names
 * that passed the ranges, so no markup character gets into the small document it builds.
 */
#include "YMR_Core/XmlName.h"

#include "YMR_Core/StringUtils.h"

#include <QXmlStreamReader>

namespace kvo {

namespace {

bool isNameStart(wchar_t c)
{
    // The colon is left out because IsXmlName splits at it. The gaps at 0xD7 and 0xF7 keep out the
    // multiplication and division signs.
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(wchar_t c)
{
    return isNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name without ":" from first up to last.
bool isNcName(const std::wstring& name, size_t first, size_t last)
{
    // An empty range fails here, which rejects "", ":a" and "a:".
    if (first >= last || !isNameStart(name[first])) {
        return false;
    }
    for (size_t i = first + 1; i < last; ++i) {
        if (!isNameChar(name[i])) {
            return false;
        }
    }
    return true;
}

// Whether the parser reads the name as the one element of a document.
bool parserTakes(const std::wstring& name)
{
    QXmlStreamReader xml(QStringLiteral("<%1/>").arg(toQ(name)));
    // With namespace processing on, a prefixed name such as "p:a" would fail for its undeclared
    // prefix.
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        xml.readNext();
    }
    return !xml.hasError();
}

} // namespace

bool IsXmlName(const std::wstring& name)
{
    // Only the first colon splits. In "a:b:c" the second part is "b:c", which isNameChar refuses
    // at its colon.
    const size_t colon = name.find(L':');
    const bool named = colon == std::wstring::npos
                           ? isNcName(name, 0, name.size())
                           : isNcName(name, 0, colon) && isNcName(name, colon + 1, name.size());
    if (!named) {
        return false;
    }
    for (const wchar_t c : name) {
        if (c > 0x7F) {
            return parserTakes(name);
        }
    }
    return true;
}

} // namespace kvo
