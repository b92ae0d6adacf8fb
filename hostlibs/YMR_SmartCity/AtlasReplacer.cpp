/*
 * Resolves texture names through its own copy of a path resolver, extended once by the files
 * folder unless that is empty.
 */
#include "YMR_SmartCity/AtlasReplacer.h"

namespace kvo {

AtlasReplacer::AtlasReplacer(PathResolver resolver, const std::wstring& filesFolder)
    : m_resolver(std::move(resolver))
{
    if (!filesFolder.empty()) {
        m_resolver.push(filesFolder);
    }
}

std::wstring AtlasReplacer::replace(const std::wstring& texture) const
{
    return texture.empty() ? std::wstring() : m_resolver.resolve(texture);
}

} // namespace kvo
