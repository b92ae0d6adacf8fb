#pragma once
// Material styles by name, read once from the first style root folder that has
// "<name>.style" (names with sub-folders allowed, never leaving the root). A name that is a
// colour "r,g,b[,a]" (0-255) is a style of that colour. One thread at a time.

#include "YMR_SmartCity/MaterialStyle.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvo {

class StyleCache
{
public:
    explicit StyleCache(std::vector<std::wstring> rootFolders);

    // The material style of the name; empty when there is none or it is no material style.
    std::optional<MaterialStyle> find(const std::wstring& name);

private:
    std::vector<std::wstring> m_roots;
    std::map<std::wstring, std::optional<MaterialStyle>> m_cache;
};

} // namespace kvo
