/*
 * Keeps one flag, set from the table's current row, that decides whether the tree paints a
 * highlight, and turns unfolding into row height requests to the dialog.
 */
#include "service_plugin/Dialogs/QSelectedTreeWidget.h"

#include "service_plugin/Dialogs/GroupDetailDialog.h"

#include <QPaintEvent>
#include <QPainter>

namespace kvo {

QSelectedTreeWidget::QSelectedTreeWidget(QWidget* parent, GroupDetailDialog* dialog, int groupId)
    : QTreeWidget(parent), m_groupId(groupId), m_dialog(dialog)
{
}

QSelectedTreeWidget::~QSelectedTreeWidget() = default;

void QSelectedTreeWidget::OnCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    // With no current row, only group id 0 reads as selected.
    m_selected = current.isValid() ? m_dialog && m_dialog->GetGroupId(current) == m_groupId : m_groupId == 0;
    viewport()->update();
}

void QSelectedTreeWidget::OnExpandAll()
{
    expandAll();
    if (m_dialog) {
        m_dialog->IncreaseColumnHeight(m_groupId, m_expandedHeight);
    }
}

void QSelectedTreeWidget::OnCollapseAll()
{
    collapseAll();
    if (m_dialog) {
        m_dialog->DecreaseColumnHeight(m_groupId);
    }
}

void QSelectedTreeWidget::paintEvent(QPaintEvent* event)
{
    if (m_selected) {
        QPainter painter(viewport());
        // Filled before the base class paints, so the items are drawn over the highlight.
        painter.fillRect(event->rect(), palette().highlight());
    }
    QTreeWidget::paintEvent(event);
}

} // namespace kvo
