#include "service_plugin/Widgets/TableWidgetResizeScale.h"

namespace kvo {

TableWidgetResizeScale::TableWidgetResizeScale(int columnCount)
{
    Reset(columnCount);
}

TableWidgetResizeScale::~TableWidgetResizeScale() = default;

void TableWidgetResizeScale::Reset(int columnCount)
{
    m_scale = 1.0;
    m_totalWidth = 0;
    m_widths.clear();
    m_minimumWidths.clear();
    m_fixedColumns.clear();
    for (int i = 0; i < columnCount; ++i) {
        m_widths.append(0);
        m_minimumWidths.append(0);
        m_fixedColumns.append(false);
    }
}

void TableWidgetResizeScale::SetColumnWidth(int width, int column, bool isMinimum)
{
    if (column < 0 || column >= m_widths.size()) {
        return;
    }
    if (isMinimum) {
        m_minimumWidths[column] = width;
    } else if (!m_fixedColumns[column] && m_widths[column] != width) {
        m_fixedColumns[column] = true;
    }
    m_widths[column] = width;
}

void TableWidgetResizeScale::SetTotalWidth(int width)
{
    m_totalWidth = width;
}

int TableWidgetResizeScale::GetWidthSum() const
{
    int sum = 0;
    for (int w : m_widths) {
        sum += w;
    }
    return sum;
}

void TableWidgetResizeScale::ComputeScale()
{
    int available = m_totalWidth;
    int shared = GetWidthSum();
    for (int i = 0; i < m_widths.size(); ++i) {
        if (m_fixedColumns[i]) {
            available -= m_widths[i];
            shared -= m_widths[i];
        }
    }
    // Nothing left to share (no columns yet, or all fixed or hidden): keep the widths as they are.
    m_scale = shared > 0 ? double(available) / double(shared) : 1.0;
}

int TableWidgetResizeScale::GetScaledWidth(int column)
{
    if (column < 0 || column >= m_widths.size()) {
        return 0;
    }
    if (m_fixedColumns[column]) {
        return m_widths[column];
    }
    int width = int(m_widths[column] * m_scale);
    if (width < m_minimumWidths[column]) {
        width = m_minimumWidths[column];
    }
    m_widths[column] = width;
    return width;
}

} // namespace kvo
