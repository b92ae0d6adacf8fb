/*
 * Keeps the table's selection in step with the focus of combo boxes in its cells, and reports a
 * user's id when the focus leaves.
 */
#include "service_plugin/Widgets/TableWidgetComboBox.h"

#include "service_plugin/Widgets/ServiceTableWidget.h"

namespace kvo {

// The table is remembered here because setCellWidget later gives the box another parent.
TableWidgetComboBox::TableWidgetComboBox(QWidget* parent, QTableWidgetItem* item)
    : QComboBox(parent), m_table(dynamic_cast<ServiceTableWidget*>(parent)), m_item(item)
{
}

TableWidgetComboBox::~TableWidgetComboBox() = default;

void TableWidgetComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    if (m_item && m_table) {
        m_table->SelectItem(m_item);
    }
}

UserComboBox::UserComboBox(QWidget* parent, QTableWidgetItem* item) : TableWidgetComboBox(parent, item) {}

UserComboBox::~UserComboBox() = default;

void UserComboBox::focusOutEvent(QFocusEvent* event)
{
    TableWidgetComboBox::focusOutEvent(event);
    // Sent on every loss of focus, whether or not the choice changed.
    emit UpdateRecord(m_userId);
}

} // namespace kvo
