#pragma once
// Textures loaded once and shared between the threads of a run, up to a byte budget: when the
// images held exceed it, the least recently used ones are let go (an image still in use by a
// caller stays alive through its own copy). Safe to call from several threads at once.

#include "YMR_Core/PathResolver.h"

#include <QImage>

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace kvo {

class TextureCache
{
public:
    // Relative texture names are looked up through the resolver.
    TextureCache(PathResolver resolver, uint64_t budgetBytes);

    // The texture as RGBA8888; null when it cannot be found or decoded (also remembered, so a
    // missing file is looked for once).
    QImage get(const std::wstring& texture);
    // Bytes of the images held now.
    uint64_t heldBytes() const;

    // A texture file as RGBA8888 (DDS and the formats Qt reads); null on failure.
    static QImage Load(const std::wstring& path);

private:
    struct Entry
    {
        QImage image;
        std::list<std::wstring>::iterator use;
    };

    PathResolver m_resolver;
    uint64_t m_budget;
    mutable std::mutex m_mutex;
    std::map<std::wstring, Entry> m_entries;
    std::list<std::wstring> m_uses; // most recent first
    uint64_t m_held = 0;
};

} // namespace kvo
