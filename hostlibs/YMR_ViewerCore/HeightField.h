#pragma once
// The height field of a scenario package: a square grid of cells over the package's extent,
// each with one height (metres, package coordinates), and a min/max quad tree over it that lets
// the viewers bound the terrain under a region without reading every cell.
//
// Cell (column, row): row 0 is the southern edge (smallest y), column 0 the western one. The
// heights start at 0.
//
// "hf.grd" layout, all values little-endian:
//   offset 0   4 bytes   "HFGD"
//          4   uint32    version, 1
//          8   uint32    cells per side N
//         12   float32   cell width (x), then float32 cell height (y)
//         20   N * N float32 heights, row 0 first, each row from column 0
//         then uint32 L, the number of quad-tree levels (level k has 2^k by 2^k nodes, up to
//              the first level with at least N nodes per side), then for each level from 0,
//              its nodes row by row as float32 minimum, float32 maximum; node (i, j) of a level
//              of s nodes per side covers rows [j*N/s, (j+1)*N/s) and columns [i*N/s, (i+1)*N/s).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ymrv {

class HeightField
{
public:
    // cells: per side (the package uses 128); cell sizes in package units.
    explicit HeightField(int cells = 128, float cellWidth = 1.0f, float cellHeight = 1.0f);

    int cells() const { return m_cells; }
    float cellWidth() const { return m_cellWidth; }
    float cellHeight() const { return m_cellHeight; }
    void setCellSize(float width, float height);

    float height(int column, int row) const;

    // Copies a block of width by height heights (row-major, one float per cell) to the cells
    // from (column, row). topDown: the block's first row is its northern one, as in an image;
    // otherwise its southern one. The part of the block outside the grid is left out. Blocks
    // that do not overlap may be set from different threads at once.
    void setArea(int column, int row, int width, int height, const float* heights, bool topDown);

    // Recomputes the quad tree from the heights; toFile writes the last tree built.
    void rebuildQuadTree();
    // Number of quad-tree levels and the (minimum, maximum) of a node; for tests and viewers.
    int quadTreeLevels() const { return static_cast<int>(m_levels.size()); }
    std::pair<float, float> quadTreeNode(int level, int i, int j) const;

    // Writes "hf.grd" as described above; false when the file could not be written whole.
    bool toFile(const std::wstring& path) const;
    // The bytes toFile writes.
    std::string toBytes() const;

private:
    int m_cells;
    float m_cellWidth;
    float m_cellHeight;
    std::vector<float> m_heights;
    // Per level, 2 floats per node.
    std::vector<std::vector<float>> m_levels;
};

} // namespace ymrv
