#pragma once
// The base of the administration tables (groups of an account, members of a group, users of an
// account): a QTableWidget from the subclass's form in which each row shows one service record,
// and the change records of those rows (TableInfoRecordsManager).
//
// It gives the column set-up, the three columns every record carries (creation date,
// modification date, modifying user), column widths that follow the widget's width in proportion
// (TableWidgetResizeScale), selection helpers, deleting the selected rows, and the Add / Delete /
// Refresh slots' frame. A subclass builds its form, hands the table over with SetTable, declares
// its columns in SetUpTable (through SetUpColumns) and decides how a record becomes a row.
//
// Ownership: the change records belong to this widget and are deleted with it; the service
// records the rows show belong to the caller, whose list must outlive the rows (a dialog clears
// the records before it releases its list). GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Widgets/TableInfoRecordsManager.h"

#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <memory>

namespace kvo {

class TableWidgetResizeScale;

class YMR_SERVICE_EXPORT ServiceTableWidget : public QWidget, public TableInfoRecordsManager
{
    Q_OBJECT
public:
    ServiceTableWidget(QWidget* parent, const AccessInfo& access, int columnCount);
    ~ServiceTableWidget() override;

    // Fits the columns to the table's width: the width less 4, less the vertical scroll bar when
    // the rows overflow the height, shared as TableWidgetResizeScale says.
    virtual void ResizeColumns();
    // Selects the cell's item; nothing for a cell outside the table or without an item.
    virtual void SelectCell(int column, int row);
    virtual void SelectFirstRow() = 0;
    // Clears the selection, makes the item current and selects it; nothing for null.
    virtual void SelectItem(QTableWidgetItem* item);
    virtual void SetAccessInfo(const AccessInfo& access);
    virtual AccessInfo& GetAccessInfo() { return m_access; }
    virtual void SetUpTable() = 0;
    virtual void AddNewRecord() = 0;
    // Fills the creation-date, modification-date and modifying-user columns of a row (a column
    // below 0 is skipped); dates in local time as "yyyy-MM-dd HH:mm:ss", empty when invalid.
    virtual void SetResourceInfoItems(int row, int creationColumn, int modificationColumn,
                                      int modificationUserColumn, const ResourceInfo* info,
                                      const Qt::ItemFlags& flags);
    // Asked before every row would be deleted at once.
    virtual bool CanDeleteAllRows() { return true; }

    // Clears the records and loads the items as Unchanged rows, then selects the first row. The
    // scroll bar's range changes while loading do not re-fit the columns; later ones do, queued.
    void SetRecords(const QList<ResourceInfo*>& items) override;

    QTableWidget* GetTable() const { return m_table; }
    int GetColumnCount() const { return m_columnCount; }
    TableWidgetResizeScale& GetColumnScale() const { return *m_columnScale; }

protected slots:
    virtual void OnAdd();
    // Deletes the records of the selected rows (or of the row of a focused cell combo box), last
    // row first, then selects the first row.
    virtual void OnDelete();
    virtual void OnRefresh();
    virtual void OnSelectionChanged() = 0;
    virtual void OnShowOrHideScrollBars();

protected:
    void resizeEvent(QResizeEvent* event) override;

    // Call before SetUpColumns; the table stays owned by the form.
    void SetTable(QTableWidget* table) { m_table = table; }
    // Inserts a column per width (that width also its minimum), sets the headers, shows the corner
    // button and the horizontal scroll bar only when needed, sorts by sortColumn when it is >= 0.
    void SetUpColumns(const QStringList& headers, const QList<int>& widths, int sortColumn);
    // The next id for a row not yet on the service: -1, -2, ...
    int NextTemporaryId() { return --m_nextTemporaryId; }
    // The text of a cell; empty without an item.
    QString CellText(int row, int column) const;
    // Deletes every change record and empties the list.
    void DeleteRecordObjects();

private:
    std::shared_ptr<TableWidgetResizeScale> m_columnScale;
    QPointer<QTableWidget> m_table;
    int m_columnCount;
    int m_nextTemporaryId = 0;
    AccessInfo m_access;
};

} // namespace kvo
