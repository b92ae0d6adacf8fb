#pragma once
// One watermark of a scenario as the viewers draw it: an image laid over the view at an anchor
// of the window. Sizes and positions are in the viewer's units for the anchor (the host's
// watermark values, passed through); the image size is in pixels.

#include "YMR_ViewerCore/ViewerTypes.h"

#include <string>

namespace ymrv {

class JsonNode;

class Watermark
{
public:
    // name: UTF-8; imagePath: relative to the package's data folder; anchor: the host's anchor
    // value (which corner or edge of the view the watermark keeps to).
    Watermark(const std::string& name, bool visible, const std::string& imagePath, int anchor, float opacity,
              const Vec2f& size, const Vec2f& position, const Vec2f& imageSize);

    const std::string& name() const { return m_name; }
    bool visible() const { return m_visible; }
    const std::string& imagePath() const { return m_imagePath; }
    int anchor() const { return m_anchor; }
    float opacity() const { return m_opacity; }
    const Vec2f& size() const { return m_size; }
    const Vec2f& position() const { return m_position; }
    const Vec2f& imageSize() const { return m_imageSize; }

    // {"Name", "Visible", "Image", "Anchor", "Opacity", "Size": [w, h], "Position": [x, y],
    //  "ImageSize": [w, h]}
    void writeToNode(JsonNode& node) const;

private:
    std::string m_name;
    bool m_visible;
    std::string m_imagePath;
    int m_anchor;
    float m_opacity;
    Vec2f m_size;
    Vec2f m_position;
    Vec2f m_imageSize;
};

} // namespace ymrv
