/*
 * Turns the stored camera tours into a JsonNode tree, nested as sequences, then captions and
 * shots, then camera samples. writeToNode drives the walk and the helpers above it build one
 * subtree each, which append copies into place. The code fills lists through references into the
 * growing tree, relying on JsonNode keeping them valid as siblings are added.
 */
#include "YMR_ViewerCore/Reelcast.h"

#include "YMR_ViewerCore/JsonNode.h"

#include <algorithm>
#include <cmath>

namespace ymrv {

uint32_t CameraPosition::fadeWord(float opacity, unsigned char red, unsigned char green, unsigned char blue)
{
    // Any non-finite opacity, positive infinity included, means no opacity; converting a NaN to an
    // integer would be undefined.
    const float clamped = std::isfinite(opacity) ? std::min(std::max(opacity, 0.0f), 1.0f) : 0.0f;
    // Truncates: opacity 0.5 gives 127, so with pure red the word is 0x7FFF0000.
    const uint32_t alpha = static_cast<uint32_t>(clamped * 255.0f) & 0xFF;
    return (alpha << 24) | (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) | blue;
}

namespace {

JsonNode reelcastPair(const Vec2f& v)
{
    JsonNode node = JsonNode::array();
    node.append() = v[0];
    node.append() = v[1];
    return node;
}

JsonNode captionNode(const Caption& caption)
{
    JsonNode node = JsonNode::object();
    node["Text"] = caption.text;
    node["Anchor"] = caption.anchor;
    node["Opacity"] = caption.opacity;
    node["Size"] = reelcastPair(caption.size);
    node["Offset"] = reelcastPair(caption.offset);
    node["Start"] = caption.startTime;
    node["Duration"] = caption.duration;
    node["InTransition"] = caption.inTransition;
    node["InDuration"] = caption.inTransitionDuration;
    node["OutTransition"] = caption.outTransition;
    node["OutDuration"] = caption.outTransitionDuration;
    return node;
}

JsonNode shotNode(const ReelcastShot& shot)
{
    JsonNode node = JsonNode::object();
    node["Name"] = shot.name;
    node["FrameDuration"] = shot.frameDuration;
    JsonNode& cameras = node["Cameras"];
    cameras = JsonNode::array();
    for (const CameraPosition& p : shot.cameraPositions) {
        JsonNode& item = cameras.append(JsonNode::array());
        // Flattens the three vectors in this fixed order, so a camera is ten numbers with the fade
        // word last. Readers go by position.
        for (const Vec3f* v : {&p.eye, &p.up, &p.lookAt}) {
            for (int i = 0; i < 3; ++i) {
                item.append() = (*v)[i];
            }
        }
        item.append() = p.fade;
    }
    return node;
}

} // namespace

void ReelcastManager::writeToNode(JsonNode& node) const
{
    // Discards whatever the caller's node held. Without sequences the result still has an empty
    // "Sequences" array.
    node = JsonNode::object();
    JsonNode& list = node["Sequences"];
    list = JsonNode::array();
    for (const ReelcastSequence& sequence : m_sequences) {
        JsonNode& item = list.append(JsonNode::object());
        item["Name"] = sequence.name;
        item["Thumbnail"] = sequence.thumbnailPath;
        item["Autoplay"] = sequence.autoplay;
        JsonNode& captions = item["Captions"];
        captions = JsonNode::array();
        for (const Caption& caption : sequence.captions) {
            captions.append(captionNode(caption));
        }
        JsonNode& shots = item["Shots"];
        shots = JsonNode::array();
        for (const ReelcastShot& shot : sequence.shots) {
            shots.append(shotNode(shot));
        }
    }
}

} // namespace ymrv
