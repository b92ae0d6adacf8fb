/*
 * Ties one table to a column scale, refitting the columns on resize and reporting how much width
 * the table still lacks.
 */
#include "service_plugin/Dialogs/ResizeTableDialog.h"

#include "service_plugin/Widgets/TableWidgetResizeScale.h"

namespace kvo {

ResizeTableDialog::ResizeTableDialog(QWidget* parent, int columnCount)
    : CommonBehaviourDialog(parent), m_columnScale(std::make_shared<TableWidgetResizeScale>(columnCount))
{
}

ResizeTableDialog::~ResizeTableDialog() = default;

void ResizeTableDialog::ResizeColumns()
{
    // Null until SetTable, and again once the table is destroyed, because a QPointer clears
    // itself.
    if (m_table) {
        m_columnScale->FitColumns(*m_table);
    }
}

void ResizeTableDialog::resizeEvent(QResizeEvent* event)
{
    ResizeColumns();
    CommonBehaviourDialog::resizeEvent(event);
}

int ResizeTableDialog::TableWidthLacking()
{
    return m_table ? m_columnScale->PrepareWiderTable(*m_table) : 0;
}

} // namespace kvo
