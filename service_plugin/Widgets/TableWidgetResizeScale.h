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

    double GetScale() const { return m_scale; }
    int GetTotalWidth() const { return m_totalWidth; }
    int GetColumnCount() const { return m_widths.size(); }
    bool IsFixed(int column) const { return m_fixedColumns.value(column, false); }

private:
    double m_scale = 1.0;
    int m_totalWidth = 0;
    QList<int> m_widths;
    QList<int> m_minimumWidths;
    QList<bool> m_fixedColumns;
};

} // namespace kvo
