#pragma once
// Combo boxes that live in a cell of a service table: focusing one selects its row, and Delete
// with no row selected removes the row of the focused one (ServiceTableWidget::OnDelete). GUI
// thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QComboBox>

class QTableWidgetItem;

namespace kvo {

class ServiceTableWidget;

class YMR_SERVICE_EXPORT TableWidgetComboBox : public QComboBox
{
    Q_OBJECT
public:
    // The table is the parent when it is a ServiceTableWidget, else none until SetTable.
    TableWidgetComboBox(QWidget* parent, QTableWidgetItem* item);
    ~TableWidgetComboBox() override;

    void SetItem(QTableWidgetItem* item) { m_item = item; }
    QTableWidgetItem* GetItem() const { return m_item; }
    void SetTable(ServiceTableWidget* table) { m_table = table; }
    ServiceTableWidget* GetTable() const { return m_table; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    ServiceTableWidget* m_table;
    QTableWidgetItem* m_item;
};

// A cell combo box of a user row: tells which user it edits when it loses the focus.
class YMR_SERVICE_EXPORT UserComboBox : public TableWidgetComboBox
{
    Q_OBJECT
public:
    UserComboBox(QWidget* parent, QTableWidgetItem* item);
    ~UserComboBox() override;

    void SetUserId(int userId) { m_userId = userId; }
    int GetUserId() const { return m_userId; }

signals:
    void UpdateRecord(int userId);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_userId = 0;
};

} // namespace kvo
