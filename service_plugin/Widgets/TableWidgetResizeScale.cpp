/*
 * Shares a table's width among its columns by one common scale, leaving out those the user has
 * dragged. The widths stored here mirror what the table was last given, and a reported width that
 * differs is what reveals a drag. An owner can run the steps itself or let FitColumns do them for
 * a QTableView, which also raises the minimums to fit the content. PrepareWiderTable builds on
 * that to find how much a window must grow.
 */
#include "service_plugin/Widgets/TableWidgetResizeScale.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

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
        // With 100 stored, a report of 130 fixes the column at 130, while a report of 100 leaves
        // it sharing. Only Reset releases a fixed column.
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

// For a total of 500 and widths of 100 (fixed), 100 and 200, 400 is shared over 300: the scale is
// 1.33 and the unfixed columns get 133 and 266, one pixel being lost to truncation.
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
    // The minimum also catches a negative scale, which arises when the fixed columns alone exceed
    // the total. Raised columns can push the sum past the available width.
    if (width < m_minimumWidths[column]) {
        width = m_minimumWidths[column];
    }
    // Stored so that the table's next report of this width matches and is not taken for a drag.
    m_widths[column] = width;
    return width;
}

int TableWidgetResizeScale::ContentWidth(const QTableView& table, int column)
{
    if (table.isColumnHidden(column) || table.columnWidth(column) == 0) {
        return 0;
    }
    // The header's text (with its sort arrow), the shown rows' texts and icons, and the widgets
    // the column's cells show.
    const QAbstractItemView& view = table;
    // The base class reference is needed because sizeHintForColumn is public in QAbstractItemView
    // but protected in QTableView.
    int width = std::max(table.horizontalHeader()->sectionSizeHint(column), view.sizeHintForColumn(column));
    if (const QAbstractItemModel* model = table.model()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (const QWidget* cell = table.indexWidget(model->index(row, column))) {
                width = std::max(width, cell->sizeHint().width() + kCellWidgetMargin);
            }
        }
    }
    return width;
}

int TableWidgetResizeScale::scrollBarWidth(const QTableView& table)
{
    int rowsHeight = 0;
    if (const QAbstractItemModel* model = table.model()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            rowsHeight += table.rowHeight(row);
        }
    }
    return table.horizontalHeader()->height() + rowsHeight > table.height()
               ? table.verticalScrollBar()->sizeHint().width()
               : 0;
}

int TableWidgetResizeScale::LeastTableWidth(const QTableView& table) const
{
    // The same deductions as in FitColumns, so that a table of this width has just enough room for
    // the least widths.
    int width = 4 + scrollBarWidth(table);
    for (int i = 0; i < m_widths.size(); ++i) {
        width += table.isColumnHidden(i) ? 0 : (m_fixedColumns[i] ? m_widths[i] : m_minimumWidths[i]);
    }
    return width;
}

void TableWidgetResizeScale::StartFromLeastWidths(QTableView& table)
{
    for (int i = 0; i < m_widths.size(); ++i) {
        if (!m_fixedColumns[i] && !table.isColumnHidden(i)) {
            // Both sides change together; otherwise the next FitColumns would see a difference and
            // fix the column.
            m_widths[i] = m_minimumWidths[i];
            table.setColumnWidth(i, m_minimumWidths[i]);
        }
    }
}

int TableWidgetResizeScale::PrepareWiderTable(QTableView& table)
{
    // This must run first, as it raises the minimums and detects the dragged columns that
    // LeastTableWidth relies on. If those need 520 and the table has 450, the result is 70.
    FitColumns(table);
    const int lacking = LeastTableWidth(table) - table.width();
    if (lacking <= 0) {
        return 0;
    }
    StartFromLeastWidths(table);
    return lacking;
}

int TableWidgetResizeScale::FitColumns(QTableView& table)
{
    const int columns = GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        // Minimums only grow here: a column does not shrink again when its content gets shorter.
        m_minimumWidths[i] = std::max(m_minimumWidths[i], ContentWidth(table, i));
    }
    const int available = table.width() - 4 - scrollBarWidth(table);
    SetTotalWidth(available);
    const int leastSection = table.horizontalHeader()->minimumSectionSize();
    for (int i = 0; i < columns; ++i) {
        // The header keeps a section at least at its least size: that is no drag of the user's.
        const int shown = table.columnWidth(i);
        // With 10 stored and a least section size of 30, the table shows 30; passing on the stored
        // 10 keeps the column unfixed.
        SetColumnWidth(shown == std::max(m_widths[i], leastSection) ? m_widths[i] : shown, i, false);
    }
    ComputeScale();
    int used = 0;
    for (int i = 0; i < columns; ++i) {
        const int width = GetScaledWidth(i);
        table.setColumnWidth(i, width);
        used += table.isColumnHidden(i) ? 0 : width;
    }
    // Minimums and fixed widths can exceed the room: 420 used of 396 available gives 24. Spare
    // room gives 0, not a negative number.
    return std::max(0, used - available);
}

} // namespace kvo
