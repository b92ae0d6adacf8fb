#include "YMR_ViewerCore/HeightField.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ymrv {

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
        const int target = row + (topDown ? height - 1 - k : k);
        if (target < 0 || target >= m_cells) {
            continue;
        }
        for (int c = 0; c < width; ++c) {
            const int x = column + c;
            if (x >= 0 && x < m_cells) {
                m_heights[static_cast<size_t>(target) * m_cells + x] =
                    heights[static_cast<size_t>(k) * width + c];
            }
        }
    }
}

void HeightField::rebuildQuadTree()
{
    m_levels.clear();
    for (int side = 1;; side *= 2) {
        const int nodes = std::min(side, m_cells);
        std::vector<float> level(static_cast<size_t>(nodes) * nodes * 2);
        for (int j = 0; j < nodes; ++j) {
            for (int i = 0; i < nodes; ++i) {
                float lo = std::numeric_limits<float>::infinity();
                float hi = -std::numeric_limits<float>::infinity();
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
    if (level < 0 || level >= quadTreeLevels()) {
        return {0.0f, 0.0f};
    }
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
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void putF32(std::string& out, float f)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof f, "float is 32 bits");
    std::memcpy(&bits, &f, sizeof bits);
    putU32(out, bits);
}

} // namespace

std::string HeightField::toBytes() const
{
    std::string bytes = "HFGD";
    putU32(bytes, 1);
    putU32(bytes, static_cast<uint32_t>(m_cells));
    putF32(bytes, m_cellWidth);
    putF32(bytes, m_cellHeight);
    for (float h : m_heights) {
        putF32(bytes, h);
    }
    putU32(bytes, static_cast<uint32_t>(m_levels.size()));
    for (const auto& level : m_levels) {
        for (float v : level) {
            putF32(bytes, v);
        }
    }
    return bytes;
}

bool HeightField::toFile(const std::wstring& path) const
{
    const std::string bytes = toBytes();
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
