/*
 * Holds a square grid of heights, derives a pyramid of minimum and maximum pairs from it, and
 * serialises both as the "hf.grd" bytes. Heights come in through setArea, which leaves the pyramid
 * untouched, so rebuildQuadTree has to run after the last change and before toBytes or toFile.
 * Otherwise the output carries the previous tree, or no levels at all if none was built. Levels
 * are stored coarsest first, the single root node at index 0.
 */
#include "YMR_ViewerCore/HeightField.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ymrv {

// A count below 1 becomes 1. m_heights is sized from the clamped m_cells, which works because
// m_cells is declared, and so initialised, before it.
HeightField::HeightField(int cells, float cellWidth, float cellHeight)
    : m_cells(std::max(cells, 1)), m_cellWidth(cellWidth), m_cellHeight(cellHeight),
      m_heights(static_cast<size_t>(m_cells) * static_cast<size_t>(m_cells), 0.0f)
{
}

void HeightField::setCellSize(float width, float height)
{
    m_cellWidth = width;
    m_cellHeight = height;
}

float HeightField::height(int column, int row) const
{
    // Outside the grid the answer is 0, the same as for a cell that was never set, so callers
    // can't tell the two apart.
    if (column < 0 || row < 0 || column >= m_cells || row >= m_cells) {
        return 0.0f;
    }
    return m_heights[static_cast<size_t>(row) * m_cells + column];
}

void HeightField::setArea(int column, int row, int width, int height, const float* heights, bool topDown)
{
    if (!heights || width <= 0 || height <= 0) {
        return;
    }
    for (int k = 0; k < height; ++k) {
        // With row 10 and height 3, topDown sends source row 0 to grid row 12 and source row 2 to
        // grid row 10.
        const int target = row + (topDown ? height - 1 - k : k);
        if (target < 0 || target >= m_cells) {
            continue;
        }
        for (int c = 0; c < width; ++c) {
            const int x = column + c;
            if (x >= 0 && x < m_cells) {
                // The source index uses the full block width even when columns are clipped, so the
                // rows stay aligned.
                m_heights[static_cast<size_t>(target) * m_cells + x] =
                    heights[static_cast<size_t>(k) * width + c];
            }
        }
    }
}

void HeightField::rebuildQuadTree()
{
    m_levels.clear();
    // A side of a power of two: every node covers exactly four of the level below, whose
    // minimum and maximum give its own; each level is then one pass over the one below. Only
    // zeros of both signs would tell the two orders apart (the first one met is kept).
    const bool negativeZero =
        std::any_of(m_heights.begin(), m_heights.end(), [](float h) { return h == 0.0f && std::signbit(h); });
    // The bit test holds for powers of two, 1 included. Both branches give the same layout; this
    // one avoids rescanning the whole grid for each level.
    if ((m_cells & (m_cells - 1)) == 0 && !negativeZero) {
        int levels = 1;
        // For 128 cells this stops at 8 levels, the last having 1 << 7 nodes per side.
        while ((1 << (levels - 1)) < m_cells) {
            ++levels;
        }
        // Sized in full up front, so the references into m_levels taken below are not invalidated.
        m_levels.resize(static_cast<size_t>(levels));
        std::vector<float>& finest = m_levels.back();
        finest.resize(m_heights.size() * 2);
        for (size_t i = 0; i < m_heights.size(); ++i) {
            // As the scan below: a height that is not a number is no minimum or maximum.
            const float h = m_heights[i];
            // The argument order matters: std::min and std::max return their first argument when
            // the comparison with a NaN is false. A NaN cell thus stores +infinity and -infinity,
            // which drop out in the levels above.
            finest[2 * i] = std::min(std::numeric_limits<float>::infinity(), h);
            finest[2 * i + 1] = std::max(-std::numeric_limits<float>::infinity(), h);
        }
        for (int l = levels - 2; l >= 0; --l) {
            const size_t nodes = size_t(1) << l, below = nodes * 2;
            const std::vector<float>& child = m_levels[size_t(l) + 1];
            std::vector<float>& level = m_levels[size_t(l)];
            level.resize(nodes * nodes * 2);
            for (size_t j = 0; j < nodes; ++j) {
                for (size_t i = 0; i < nodes; ++i) {
                    // a is the first child's minimum, a + 2 its neighbour in the same row, b the
                    // child one row further. For node (1, 1) of a level with 2 nodes per side,
                    // below is 4, a is 20 and b is 28.
                    const size_t a = ((2 * j) * below + 2 * i) * 2, b = a + below * 2;
                    level[(j * nodes + i) * 2] =
                        std::min(std::min(child[a], child[a + 2]), std::min(child[b], child[b + 2]));
                    level[(j * nodes + i) * 2 + 1] =
                        std::max(std::max(child[a + 1], child[a + 3]), std::max(child[b + 1], child[b + 3]));
                }
            }
        }
        return;
    }
    for (int side = 1;; side *= 2) {
        // The last level is capped at one node per cell: 5 cells give levels of 1, 2, 4 and 5
        // nodes per side.
        const int nodes = std::min(side, m_cells);
        std::vector<float> level(static_cast<size_t>(nodes) * nodes * 2);
        for (int j = 0; j < nodes; ++j) {
            for (int i = 0; i < nodes; ++i) {
                float lo = std::numeric_limits<float>::infinity();
                float hi = -std::numeric_limits<float>::infinity();
                // Integer division makes neighbouring ranges meet without gap or overlap: 5 rows
                // over 2 nodes split into 0-1 and 2-4. As nodes never exceeds m_cells, no range is
                // empty.
                for (int r = j * m_cells / nodes; r < (j + 1) * m_cells / nodes; ++r) {
                    for (int c = i * m_cells / nodes; c < (i + 1) * m_cells / nodes; ++c) {
                        const float h = m_heights[static_cast<size_t>(r) * m_cells + c];
                        lo = std::min(lo, h);
                        hi = std::max(hi, h);
                    }
                }
                const size_t at = (static_cast<size_t>(j) * nodes + i) * 2;
                level[at] = lo;
                level[at + 1] = hi;
            }
        }
        m_levels.push_back(std::move(level));
        if (nodes >= m_cells) {
            break;
        }
    }
}

std::pair<float, float> HeightField::quadTreeNode(int level, int i, int j) const
{
    // Also the answer before a tree has been built, when there are no levels.
    if (level < 0 || level >= quadTreeLevels()) {
        return {0.0f, 0.0f};
    }
    // Must match the node count used in rebuildQuadTree, cap included, or the index below would
    // address the wrong node.
    const int nodes = std::min(1 << level, m_cells);
    if (i < 0 || j < 0 || i >= nodes || j >= nodes) {
        return {0.0f, 0.0f};
    }
    const size_t at = (static_cast<size_t>(j) * nodes + i) * 2;
    return {m_levels[level][at], m_levels[level][at + 1]};
}

namespace {

void putU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // Shifting the value, not reading its memory, puts the low byte first on any host.
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void putF32(std::string& out, float f)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof f, "float is 32 bits");
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    putU32(out, bits);
}

// Little-endian float32s: the bytes as they lie in memory on the targets we build for.
void putFloats(std::string& out, const std::vector<float>& values)
{
    static_assert(sizeof(float) == 4, "float is 32 bits");
    const uint32_t one = 1;
    char first = 0;
    std::memcpy(&first, &one, 1);
    // The first byte in memory of the integer 1 is 1 on a little-endian host, where the block can
    // be appended as it lies. Other hosts go value by value.
    if (first == 1) {
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
        return;
    }
    for (float v : values) {
        putF32(out, v);
    }
}

} // namespace

std::string HeightField::toBytes() const
{
    size_t floats = m_heights.size();
    for (const auto& level : m_levels) {
        floats += level.size();
    }
    std::string bytes;
    // 20 header bytes, the floats, and 4 bytes for the level count. A 128-cell grid with its tree
    // has 16384 + 43690 floats, so 240320 bytes.
    bytes.reserve(4 * 5 + 4 * floats + 4);
    bytes = "HFGD";
    putU32(bytes, 1);
    putU32(bytes, static_cast<uint32_t>(m_cells));
    putF32(bytes, m_cellWidth);
    putF32(bytes, m_cellHeight);
    putFloats(bytes, m_heights);
    putU32(bytes, static_cast<uint32_t>(m_levels.size()));
    for (const auto& level : m_levels) {
        putFloats(bytes, level);
    }
    return bytes;
}

bool HeightField::toFile(const std::wstring& path) const
{
    const std::string bytes = toBytes();
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace ymrv
