/*
 * Works out the grid's dimensions once, in the constructor, and keeps a table of tiles per layer
 * behind two levels of locks. The manager's mutex guards the map of layers and each layer's own
 * mutex guards its tiles, so threads that fill different layers meet only while looking them up.
 * writeToNode() takes the manager's lock first and then each layer's in turn; keep that order in
 * new code.
 */
#include "YMR_ViewerCore/TileManager.h"

#include "YMR_ViewerCore/JsonNode.h"

#include <cmath>
#include <limits>

namespace ymrv {

void Layer::set(int64_t row, int64_t column, float minZ, float maxZ)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles[{row, column}] = Extent{minZ, maxZ};
}

std::map<std::pair<int64_t, int64_t>, Layer::Extent> Layer::tiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made while the lock is still held, so the caller can walk it without locking.
    return m_tiles;
}

namespace {

// Tiles needed to cover the extent; 0 for an extent that is empty or not finite. The count is
// capped where a double stops holding integers exactly: a caller refuses such grids anyway.
int64_t tilesAlong(float extent, float tileSize)
{
    // The comparisons are negated so that NaN, which fails every ordering test, is rejected too.
    if (!(tileSize > 0.0f) || !std::isfinite(tileSize) || !(extent > 0.0f) || !std::isfinite(extent)) {
        return 0;
    }
    // An extent of 250 with tiles of 100 gives 2.5 and so 3 tiles; an extent of 200 gives exactly
    // 2.
    const double count = std::ceil(static_cast<double>(extent) / static_cast<double>(tileSize));
    const double cap = 9007199254740992.0;
    return static_cast<int64_t>(count < cap ? count : cap);
}

JsonNode tilingPair(const Vec2f& v)
{
    JsonNode node = JsonNode::array();
    node.append() = v[0];
    node.append() = v[1];
    return node;
}

} // namespace

TileManager::TileManager(float tileSize, const Vec2f& minimum, const Vec2f& maximum)
    : m_tileSize(tileSize), m_minimum(minimum), m_maximum(maximum)
{
    const int64_t columns = tilesAlong(maximum[0] - minimum[0], tileSize);
    const int64_t rows = tilesAlong(maximum[1] - minimum[1], tileSize);
    // Both counts are set or neither, so a box that is flat along one axis gives 0 by 0.
    if (columns > 0 && rows > 0) {
        m_columns = columns;
        m_rows = rows;
    }
}

TileManager::~TileManager() = default;

Layer& TileManager::layer(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new name gets a null entry that is filled under the same lock, so two threads asking for
    // it receive the same Layer.
    std::unique_ptr<Layer>& entry = m_layers[name];
    if (!entry) {
        entry = std::make_unique<Layer>();
    }
    return *entry;
}

const Layer* TileManager::findLayer(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Uses find rather than [], which would add an entry for an unknown name.
    const auto it = m_layers.find(name);
    return it == m_layers.end() ? nullptr : it->second.get();
}

void TileManager::writeToNode(JsonNode& node) const
{
    node = JsonNode::object();
    node["TileSize"] = m_tileSize;
    node["Min"] = tilingPair(m_minimum);
    node["Max"] = tilingPair(m_maximum);
    node["Columns"] = m_columns;
    node["Rows"] = m_rows;
    JsonNode& layers = node["Layers"];
    layers = JsonNode::object();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_layers) {
        JsonNode& list = layers[entry.first];
        list = JsonNode::array();
        // tiles() returns a copy that lives for the whole loop; a layer without tiles leaves an
        // empty array.
        for (const auto& tile : entry.second->tiles()) {
            JsonNode& item = list.append(JsonNode::object());
            item["Row"] = tile.first.first;
            item["Column"] = tile.first.second;
            item["MinZ"] = tile.second.minZ;
            item["MaxZ"] = tile.second.maxZ;
        }
    }
}

} // namespace ymrv
