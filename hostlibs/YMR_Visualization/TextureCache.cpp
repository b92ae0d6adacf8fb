/*
 * Decodes texture files to RGBA8888 and keeps the results in a map, with a list of names ordered
 * by use to choose what to drop. A request tries the map under the lock, decodes without it, then
 * locks again to store the image and trim to the budget.
 */
#include "YMR_Visualization/TextureCache.h"

#include "YMR_Core/Image.h"
#include "YMR_Visualization/RGXImageUtil.h"

#include <cstring>

namespace kvo {

TextureCache::TextureCache(PathResolver resolver, uint64_t budgetBytes)
    : m_resolver(std::move(resolver)), m_budget(budgetBytes)
{
}

QImage TextureCache::Load(const std::wstring& path)
{
    const IImagePtr image = RGXImageUtil::Load(path, IImage::RGBA8);
    if (!image) {
        return QImage();
    }
    QImage out(int(image->width()), int(image->height()), QImage::Format_RGBA8888);
    for (unsigned y = 0; y < image->height(); ++y) {
        // Four bytes per pixel, copied by row because each image gives its own row addresses.
        std::memcpy(out.scanLine(int(y)), image->row(y), size_t(image->width()) * 4);
    }
    return out;
}

QImage TextureCache::get(const std::wstring& texture)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(texture);
        if (it != m_entries.end()) {
            // Splicing moves the node without invalidating the iterator kept in the entry.
            m_uses.splice(m_uses.begin(), m_uses, it->second.use);
            return it->second.image;
        }
    }
    // Decoding runs outside the lock; two threads asking for one new texture may both decode it.
    const std::wstring path = m_resolver.resolve(texture);
    const QImage image = path.empty() ? QImage() : Load(path);

    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(texture);
    // Another thread may have stored it meanwhile; adding it again would duplicate the name in
    // m_uses and count its bytes twice.
    if (it != m_entries.end()) {
        return it->second.image;
    }
    m_uses.push_front(texture);
    m_entries[texture] = {image, m_uses.begin()};
    m_held += uint64_t(image.sizeInBytes());
    // The newest entry stays even when it alone exceeds the budget. With a budget of 100, holding
    // 60 and adding 70 makes 130, so the 60 goes and 70 remains.
    while (m_held > m_budget && m_uses.size() > 1) {
        auto victim = m_entries.find(m_uses.back());
        m_held -= uint64_t(victim->second.image.sizeInBytes());
        m_entries.erase(victim);
        m_uses.pop_back();
    }
    return image;
}

uint64_t TextureCache::heldBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

} // namespace kvo
