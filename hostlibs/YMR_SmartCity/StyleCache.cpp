/*
 * Turns a name into a material style and remembers the answer, misses included. The cache is asked
 * first, then the name is read as a colour. Only a name that is no colour is looked up as a file
 * under the roots, in their given order.
 */
#include "YMR_SmartCity/StyleCache.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/File.h"

#include <algorithm>

namespace kvo {

namespace {

// Two dots are refused anywhere, so "a..b" fails as well as "../a".
bool safeName(const std::wstring& name)
{
    return !name.empty() && name[0] != L'/' && name.find(L"..") == std::wstring::npos &&
           name.find(L'\\') == std::wstring::npos;
}

std::optional<MaterialStyle> fromColour(const std::wstring& text)
{
    std::vector<int> values;
    size_t at = 0;
    // With <=, a trailing comma yields an empty last item and "1,2,3," is refused; a fifth value
    // ends the loop and fails the count below.
    while (at <= text.size() && values.size() < 5) {
        const size_t comma = std::min(text.find(L',', at), text.size());
        const std::wstring item = text.substr(at, comma - at);
        // At most three digits, so stoi cannot overflow.
        if (item.empty() || item.size() > 3 || item.find_first_not_of(L"0123456789") != std::wstring::npos) {
            return std::nullopt;
        }
        values.push_back(std::stoi(item));
        at = comma + 1;
    }
    if (values.size() < 3 || values.size() > 4) {
        return std::nullopt;
    }
    // "10,20,30" becomes 10,20,30,255.
    values.resize(4, 255);
    for (int v : values) {
        if (v > 255) {
            return std::nullopt;
        }
    }
    MaterialStyle style;
    style.diffuse = {static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                     static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3])};
    return style;
}

} // namespace

StyleCache::StyleCache(std::vector<std::wstring> rootFolders) : m_roots(std::move(rootFolders)) {}

std::optional<MaterialStyle> StyleCache::find(const std::wstring& name)
{
    auto it = m_cache.find(name);
    if (it != m_cache.end()) {
        return it->second;
    }
    std::optional<MaterialStyle> found = fromColour(name);
    if (!found && safeName(name)) {
        for (const std::wstring& root : m_roots) {
            const std::wstring path = File::ConcatPaths(root, name + L".style");
            if (!File::IsFile(path)) {
                continue;
            }
            Dom doc;
            MaterialStyle style;
            if (DomReaderJson::FromFilename(path, doc) && style.from(doc)) {
                found = style;
            }
            // The first root holding the file decides, even when it does not parse.
            break;
        }
    }
    m_cache[name] = found;
    return found;
}

} // namespace kvo
