/*
 * Holds one watermark's values and writes them out as a JSON object. The constructor checks no
 * ranges, so the anchor, opacity and sizes are passed on as the caller gave them.
 */
#include "YMR_ViewerCore/Watermark.h"

#include "YMR_ViewerCore/JsonNode.h"

namespace ymrv {

Watermark::Watermark(const std::string& name, bool visible, const std::string& imagePath, int anchor,
                     float opacity, const Vec2f& size, const Vec2f& position, const Vec2f& imageSize)
    : m_name(name), m_visible(visible), m_imagePath(imagePath), m_anchor(anchor), m_opacity(opacity),
      m_size(size), m_position(position), m_imageSize(imageSize)
{
}

namespace {

JsonNode watermarkPair(const Vec2f& v)
{
    JsonNode node = JsonNode::array();
    node.append() = v[0];
    node.append() = v[1];
    return node;
}

} // namespace

void Watermark::writeToNode(JsonNode& node) const
{
    // Replaces what the node held, so a freshly appended element, as ScenarioInfo::toNode()
    // passes, works as well as a used one.
    node = JsonNode::object();
    node["Name"] = m_name;
    node["Visible"] = m_visible;
    node["Image"] = m_imagePath;
    node["Anchor"] = m_anchor;
    node["Opacity"] = m_opacity;
    node["Size"] = watermarkPair(m_size);
    node["Position"] = watermarkPair(m_position);
    node["ImageSize"] = watermarkPair(m_imageSize);
}

} // namespace ymrv
