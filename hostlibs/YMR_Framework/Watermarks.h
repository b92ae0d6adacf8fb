#pragma once
// The watermarks of a document: named images laid over the 3D view (a logo, a copyright note),
// each with its anchor on the screen, opacity, size, offset and visibility. Names are unique and
// keep the order they were added in. GUI thread only; the images are plain QImage and may be
// copied to other threads.

#include "YMR_Core/WatermarkInfoEnums.h"

#include <QImage>

#include <map>
#include <string>
#include <vector>

namespace kvo {

class Watermark
{
public:
    Watermark() = default;
    Watermark(const std::wstring& sourceUri, const QImage& image) : m_sourceUri(sourceUri), m_image(image) {}

    // Where the image came from (a file path or URL); its file name names the exported file.
    const std::wstring& sourceUri() const { return m_sourceUri; }
    const QImage& image() const { return m_image; }

    WatermarkInfoEnums::Anchor anchor = WatermarkInfoEnums::BottomRight;
    float opacity = 1.0f;
    // Fractions of the screen's width and height.
    float size[2] = {0.2f, 0.1f};
    float position[2] = {0.0f, 0.0f};
    bool visible = true;

private:
    std::wstring m_sourceUri;
    QImage m_image;
};

class Watermarks
{
public:
    // In the order they were added.
    std::vector<std::wstring> getNames() const { return m_names; }
    // Null when there is none of that name.
    const Watermark* get(const std::wstring& name) const;
    // False, nothing changed, for an empty name or one already taken.
    bool add(const std::wstring& name, const Watermark& watermark);
    bool remove(const std::wstring& name);

private:
    std::vector<std::wstring> m_names;
    std::map<std::wstring, Watermark> m_marks;
};

} // namespace kvo
