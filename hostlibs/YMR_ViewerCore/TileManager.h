#pragma once
// The tile grid of a scenario package and its tile table. The grid covers the box from minimum to
// maximum (package coordinates) with square tiles of the tile size, starting at the minimum; the
// last column and row reach beyond the maximum when the extent is no multiple of the tile size.
// Tile (row, column) spans x from min.x + column * size and y from min.y + row * size.
//
// The tile table holds, per layer name, the vertical extent of every tile that has content.
// layer() and Layer::set may be called from several threads at once.

#include "YMR_ViewerCore/ViewerTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ymrv {

class JsonNode;

class Layer
{
public:
    struct Extent
    {
        float minZ;
        float maxZ;
    };
    // Records one tile; a second call for the same tile replaces the first.
    void set(int64_t row, int64_t column, float minZ, float maxZ);
    // A copy of the table: (row, column) to its extent.
    std::map<std::pair<int64_t, int64_t>, Extent> tiles() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<int64_t, int64_t>, Extent> m_tiles;
};

class TileManager
{
public:
    // A tile size that is not above 0 (or not finite), or a box that is empty or not finite,
    // gives a grid of no tiles.
    TileManager(float tileSize, const Vec2f& minimum, const Vec2f& maximum);
    ~TileManager();

    float tileSize() const { return m_tileSize; }
    const Vec2f& minimum() const { return m_minimum; }
    const Vec2f& maximum() const { return m_maximum; }
    // 64-bit: a small tile size over a large box gives more tiles than an int holds.
    int64_t columns() const { return m_columns; }
    int64_t rows() const { return m_rows; }

    // The table of the named layer (the layer's narrow name prefix), made when missing. The
    // reference stays valid for the manager's life.
    Layer& layer(const std::string& name);
    // The named layer, or null.
    const Layer* findLayer(const std::string& name) const;

    // {"TileSize", "Min": [x, y], "Max": [x, y], "Columns", "Rows",
    //  "Layers": {name: [{"Row", "Column", "MinZ", "MaxZ"}, ...], ...}}
    // with the layers by name and their tiles by row, then column.
    void writeToNode(JsonNode& node) const;

private:
    float m_tileSize;
    Vec2f m_minimum;
    Vec2f m_maximum;
    int64_t m_columns = 0;
    int64_t m_rows = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Layer>> m_layers;
};

} // namespace ymrv
