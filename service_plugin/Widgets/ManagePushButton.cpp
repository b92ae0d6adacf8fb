/*
 * Takes a click on a group's button to its member dialog: unsaved table changes are saved, the
 * group's row is selected, and the dialog runs modally before the table is told to list again.
 */
#include "service_plugin/Widgets/ManagePushButton.h"

#include "service_plugin/Dialogs/ManageGroupUserDialog.h"
#include "service_plugin/Widgets/GroupTableWidget.h"

namespace kvo {

ManagePushButton::ManagePushButton(QWidget* parent, const AccountGroupInfo& group)
    : QPushButton(parent), m_group(group), m_parent(parent)
{
    setText(tr("Users (%1)").arg(group.GetUserCount()));
    connect(this, &QPushButton::clicked, this, &ManagePushButton::OpenDialog);
}

ManagePushButton::~ManagePushButton() = default;

void ManagePushButton::OpenDialog()
{
    // The exact class is compared, which makes the static_cast below valid; a subclass of
    // GroupTableWidget is turned away too.
    if (!m_parent || m_parent->metaObject() != &GroupTableWidget::staticMetaObject) {
        return;
    }
    // The table may list again while this runs, which deletes this button: keep what is needed.
    QPointer<GroupTableWidget> table = static_cast<GroupTableWidget*>(m_parent.data());
    QPointer<ManagePushButton> self = this;
    AccountGroupInfo group = m_group;
    if (table->IsModified() && !table->RequestSaveGroup(group.GetGroupId() >= 1, group)) {
        return;
    }
    if (!table) {
        return;
    }
    // Members may be touched only while the button still exists.
    if (self) {
        m_group = group;
    }
    table->SelectGroupRow(group.GetGroupId());
    if (group.GetGroupId() <= 0) {
        return;
    }
    ManageGroupUserDialog dialog(table, group.GetAccessInfo());
    // exec() runs its own event loop, so the guarded table pointer is tested again.
    if (dialog.exec() == QDialog::Accepted && table) {
        table->RefreshAndReselect(dialog.IsTableModified());
    }
}

} // namespace kvo
