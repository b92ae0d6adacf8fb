#pragma once
// A management dialog with one table whose columns keep their proportions when the dialog is
// resized (TableWidgetResizeScale): columns the user has dragged keep their widths, the others
// share the rest and never get narrower than their initial widths or than what their header,
// texts and cell widgets need; shown for the first time, the dialog grows wide enough for every
// column to show whole (CommonBehaviourDialog).
//
// The subclass builds its form, calls SetTable, then SetUpTable, in which it sets its columns'
// widths and records each initial width in GetColumnScale() with isMinimum set. GUI thread only.

#include "service_plugin/Dialogs/CommonBehaviourDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QPointer>
#include <QTableView>

#include <memory>

namespace kvo {

class TableWidgetResizeScale;

class YMR_SERVICE_EXPORT ResizeTableDialog : public CommonBehaviourDialog
{
    Q_OBJECT
public:
    ResizeTableDialog(QWidget* parent, int columnCount);
    ~ResizeTableDialog() override;

    virtual void SetUpTable() = 0;
    // Fits the columns to the table's width less 4, less the vertical scroll bar when the rows
    // overflow the height.
    virtual void ResizeColumns();

    TableWidgetResizeScale& GetColumnScale() const { return *m_columnScale; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    int TableWidthLacking() override;
    // Not owned (the form's); set before the dialog is first resized.
    void SetTable(QTableView* table) { m_table = table; }
    QTableView* GetTable() const { return m_table; }

private:
    QPointer<QTableView> m_table;
    std::shared_ptr<TableWidgetResizeScale> m_columnScale;
};

} // namespace kvo
