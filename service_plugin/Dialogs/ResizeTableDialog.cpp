#include "service_plugin/Dialogs/ResizeTableDialog.h"

#include "service_plugin/Widgets/TableWidgetResizeScale.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScrollBar>

namespace kvo {

ResizeTableDialog::ResizeTableDialog(QWidget* parent, int columnCount)
    : CommonBehaviourDialog(parent), m_columnScale(std::make_shared<TableWidgetResizeScale>(columnCount))
{
}

ResizeTableDialog::~ResizeTableDialog() = default;

void ResizeTableDialog::ResizeColumns()
{
    if (!m_table) {
        return;
    }
    int available = m_table->width() - 4;
    int rowsHeight = 0;
    if (const QAbstractItemModel* model = m_table->model()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            rowsHeight += m_table->rowHeight(row);
        }
    }
    if (m_table->horizontalHeader()->height() + rowsHeight > m_table->height()) {
        available -= m_table->verticalScrollBar()->sizeHint().width();
    }
    m_columnScale->SetTotalWidth(available);
    const int columns = m_columnScale->GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        m_columnScale->SetColumnWidth(m_table->columnWidth(i), i, false);
    }
    m_columnScale->ComputeScale();
    for (int i = 0; i < columns; ++i) {
        m_table->setColumnWidth(i, m_columnScale->GetScaledWidth(i));
    }
}

void ResizeTableDialog::resizeEvent(QResizeEvent* event)
{
    ResizeColumns();
    CommonBehaviourDialog::resizeEvent(event);
}

} // namespace kvo
