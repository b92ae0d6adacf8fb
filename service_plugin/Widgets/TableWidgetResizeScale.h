#pragma once
// The column widths of one table, kept so that on a resize the columns the user has not sized by
// hand share the available width in proportion to their widths and never get narrower than their
// initial widths, while the columns the user has dragged keep theirs.
//
// The owner's resize handling: SetTotalWidth with the width available to the columns;
// SetColumnWidth(current width, column, false) for each column (a width that differs from the one
// set last marks the column fixed: the user dragged it); ComputeScale; then each column's width
// set to GetScaledWidth. Owners record each column's initial width with isMinimum set first.
// Column indexes must be below the column count. A plain value; GUI thread.

#include "service_plugin/ServicePluginExport.h"

#include <QList>

class QTableView;

namespace kvo {

class YMR_SERVICE_EXPORT TableWidgetResizeScale
{
public:
    explicit TableWidgetResizeScale(int columnCount);
    ~TableWidgetResizeScale();

    // Scale 1.0, total width 0, columnCount columns of width 0, minimum 0, not fixed.
    void Reset(int columnCount);
    // isMinimum: records width as the column's minimum. Otherwise a width other than the current
    // one fixes the column. Either way the width becomes the current one.
    void SetColumnWidth(int width, int column, bool isMinimum);
    void SetTotalWidth(int width);
    int GetWidthSum() const;
    // scale = (total width - fixed widths) / (sum of widths - fixed widths); stays 1.0 when the
    // unfixed columns have no width to share out.
    void ComputeScale();
    // A fixed column's width as it is; otherwise width x scale truncated, at least the minimum.
    // The result becomes the column's current width.
    int GetScaledWidth(int column);

    // The owner's resize handling for a table: the width shared is the table's width less 4, less
    // the vertical scroll bar's width when the rows are taller than the table. First each shown
    // column's minimum grows to what its content needs (ContentWidth). Gives how many pixels the
    // table lacks to show every column at the width it gave it (0 when they all fit).
    int FitColumns(QTableView& table);
    // What a shown column needs so that nothing in it is cut: its header's text and sort arrow,
    // the texts and icons of the rows in view, and each widget its cells show (with
    // kCellWidgetMargin); 0 for a hidden column.
    static int ContentWidth(const QTableView& table, int column);
    // The room around a cell's widget: the widgets of some tables sit 4 pixels in on each side.
    static constexpr int kCellWidgetMargin = 8;
    // The table width at which every shown column has its least width: its minimum, or the width
    // the user gave it.
    int LeastTableWidth(const QTableView& table) const;
    // Sets the shown columns the user has not sized to their minimums, from which a wider table
    // then shares out its room.
    void StartFromLeastWidths(QTableView& table);
    // For a window's first show: when the table is too narrow for what its columns show
    // (LeastTableWidth after FitColumns), the columns start from their least widths, and the
    // result is the pixels the table lacks (0 when it has them), by which its window is to grow
    // (DialogFit); the window's resize then shares out the room.
    int PrepareWiderTable(QTableView& table);

    double GetScale() const { return m_scale; }
    int GetTotalWidth() const { return m_totalWidth; }
    int GetColumnCount() const { return m_widths.size(); }
    bool IsFixed(int column) const { return m_fixedColumns.value(column, false); }

private:
    // The vertical scroll bar's width when the rows are taller than the table, else 0.
    static int scrollBarWidth(const QTableView& table);

    double m_scale = 1.0;
    int m_totalWidth = 0;
    QList<int> m_widths;
    QList<int> m_minimumWidths;
    QList<bool> m_fixedColumns;
};

} // namespace kvo
