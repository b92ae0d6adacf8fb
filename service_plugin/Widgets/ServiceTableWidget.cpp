/*
 * Runs the parts of a service table that do not depend on the kind of record: column set-up and
 * fitting, selection, loading and deletion. The table widget and the column scale must agree on
 * each column's width, because ResizeColumns reads a difference between them as a drag by the
 * user. Loading goes through the records manager's SetRecords with the scroll bar signal cut off,
 * and deletion resolves rows to entries before the first one is removed. Without a table the
 * methods that need one return early.
 */
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include "service_plugin/Common/ResourceInfo.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Widgets/TableWidgetComboBox.h"
#include "service_plugin/Widgets/TableWidgetResizeScale.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace kvo {

ServiceTableWidget::ServiceTableWidget(QWidget* parent, const AccessInfo& access, int columnCount)
    : QWidget(parent), m_columnScale(std::make_shared<TableWidgetResizeScale>(columnCount)),
      m_columnCount(columnCount), m_access(access)
{
}

ServiceTableWidget::~ServiceTableWidget()
{
    DeleteRecordObjects();
}

void ServiceTableWidget::DeleteRecordObjects()
{
    // The member list is emptied before the objects are destroyed, so m_records holds no dangling
    // pointers while the destructors run.
    const QList<TableInfoRecord*> records = m_records;
    m_records.clear();
    qDeleteAll(records);
}

void ServiceTableWidget::SetUpColumns(const QStringList& headers, const QList<int>& widths, int sortColumn)
{
    if (!m_table) {
        return;
    }
    for (int i = 0; i < widths.size(); ++i) {
        m_table->insertColumn(i);
        m_table->setColumnWidth(i, widths[i]);
        // The scale gets the same width as the table, so the next ResizeColumns does not take the
        // column for one the user has dragged.
        m_columnScale->SetColumnWidth(widths[i], i, true);
    }
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setCornerButtonEnabled(true);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (sortColumn >= 0) {
        m_table->sortByColumn(sortColumn, Qt::AscendingOrder);
    }
}

void ServiceTableWidget::ResizeColumns()
{
    if (!m_table) {
        return;
    }
    int available = m_table->width() - 4;
    int rowsHeight = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        rowsHeight += m_table->rowHeight(row);
    }
    // The scroll bar is predicted from the heights rather than from its visibility: a header of 25
    // and ten rows of 30 make 325, so in a table 300 high and 400 wide a 17 pixel bar leaves 400 -
    // 4 - 17 = 379.
    if (m_table->horizontalHeader()->height() + rowsHeight > m_table->height()) {
        available -= m_table->verticalScrollBar()->sizeHint().width();
    }
    m_columnScale->SetTotalWidth(available);
    // GetColumnScale hands out the scale for changes, so its column count can differ from this
    // widget's; the table then keeps its widths.
    if (m_columnScale->GetColumnCount() != m_columnCount) {
        return;
    }
    // Every current width must be reported before ComputeScale, since this is where dragged
    // columns become fixed and drop out of the shared width.
    for (int i = 0; i < m_columnCount; ++i) {
        m_columnScale->SetColumnWidth(m_table->columnWidth(i), i, false);
    }
    m_columnScale->ComputeScale();
    for (int i = 0; i < m_columnCount; ++i) {
        m_table->setColumnWidth(i, m_columnScale->GetScaledWidth(i));
    }
}

// The column comes first here, while QTableWidget::item takes the row first.
void ServiceTableWidget::SelectCell(int column, int row)
{
    if (!m_table || m_table->rowCount() < 1 || row < 0 || row >= m_table->rowCount() || column < 0 ||
        column >= m_table->columnCount()) {
        return;
    }
    if (QTableWidgetItem* item = m_table->item(row, column)) {
        SelectItem(item);
    }
}

void ServiceTableWidget::SelectItem(QTableWidgetItem* item)
{
    if (!m_table || !item) {
        return;
    }
    try {
        m_table->clearSelection();
    } catch (...) {
        // A selection model that fails to clear still lets the new item be selected.
    }
    m_table->setCurrentItem(item);
    item->setSelected(true);
}

void ServiceTableWidget::SetAccessInfo(const AccessInfo& access)
{
    // GetAccessInfo returns a reference to m_access, so a caller may pass that same object back;
    // there is nothing to copy then.
    if (&access != &m_access) {
        m_access = access;
    }
}

void ServiceTableWidget::SetResourceInfoItems(int row, int creationColumn, int modificationColumn,
                                              int modificationUserColumn, const ResourceInfo* info,
                                              const Qt::ItemFlags& flags)
{
    if (!m_table || !info) {
        return;
    }
    const QString separator = QStringLiteral(" ");
    auto put = [&](int column, const QString& text) {
        if (column < 0) {
            return;
        }
        // The flags are set before the item joins the table, so they raise no change signal of
        // their own. setItem takes ownership and deletes an item the cell already had.
        auto* item = new QTableWidgetItem(text);
        item->setFlags(flags);
        m_table->setItem(row, column, item);
    };
    put(creationColumn, ServiceUtil::QDateTimeToIso8061(info->GetCreationDate().toLocalTime(), separator));
    put(modificationColumn,
        ServiceUtil::QDateTimeToIso8061(info->GetModificationDate().toLocalTime(), separator));
    put(modificationUserColumn, info->GetModificationUser());
}

void ServiceTableWidget::SetRecords(const QList<ResourceInfo*>& items)
{
    QScrollBar* bar = m_table ? m_table->verticalScrollBar() : nullptr;
    if (bar) {
        // Besides silencing the load, this keeps repeated calls from stacking up connections, as
        // each call connects again below. On the first call there is nothing to disconnect.
        disconnect(bar, &QScrollBar::rangeChanged, this, &ServiceTableWidget::OnShowOrHideScrollBars);
    }
    TableInfoRecordsManager::SetRecords(items);
    SelectFirstRow();
    if (bar) {
        // Queued, so that the columns are resized from the event loop and not from within the
        // layout pass that changed the scroll bar's range.
        connect(bar, &QScrollBar::rangeChanged, this, &ServiceTableWidget::OnShowOrHideScrollBars,
                Qt::QueuedConnection);
    }
}

void ServiceTableWidget::OnAdd()
{
    AddNewRecord();
}

void ServiceTableWidget::OnDelete()
{
    if (!m_table) {
        return;
    }
    QList<QTableWidgetItem*> items = m_table->selectedItems();
    if (items.isEmpty()) {
        QWidget* focus = QApplication::focusWidget();
        const QMetaObject* meta = focus ? focus->metaObject() : nullptr;
        // The comparison matches exactly these two classes, not further subclasses. Both make the
        // static_cast valid, as UserComboBox derives from TableWidgetComboBox.
        if (meta == &TableWidgetComboBox::staticMetaObject || meta == &UserComboBox::staticMetaObject) {
            if (QTableWidgetItem* item = static_cast<TableWidgetComboBox*>(focus)->GetItem()) {
                items.append(item);
            }
        }
        if (items.isEmpty()) {
            return;
        }
    }
    QList<int> rows;
    for (const QTableWidgetItem* item : items) {
        // The selection lists cells, so a row with three selected cells appears three times; it
        // must count once for the comparison with rowCount and for the deletion.
        if (!rows.contains(item->row())) {
            rows.append(item->row());
        }
    }
    if (rows.size() == m_table->rowCount() && !CanDeleteAllRows()) {
        return;
    }
    std::sort(rows.begin(), rows.end());
    const QList<RecordEntry> entries = GetRecords(rows);
    // Going from the last row up keeps the remaining entries' row numbers valid when DeleteRecord
    // removes table rows: with rows 1 and 3, removing 1 first would move 3 to 2.
    for (int i = entries.size() - 1; i >= 0; --i) {
        DeleteRecord(entries[i]);
    }
    SelectFirstRow();
}

void ServiceTableWidget::OnRefresh() {}

void ServiceTableWidget::OnShowOrHideScrollBars()
{
    ResizeColumns();
}

void ServiceTableWidget::resizeEvent(QResizeEvent*)
{
    ResizeColumns();
}

QString ServiceTableWidget::CellText(int row, int column) const
{
    const QTableWidgetItem* item = m_table ? m_table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

} // namespace kvo
