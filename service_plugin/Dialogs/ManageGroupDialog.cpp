/*
 * Lets the user edit an account's groups in a table and sends the edits to the service in one
 * pass. ListItems loads the groups into m_groups and gives the table pointers into that list, so
 * the two are emptied together, records first. SaveItems goes the other way: it collects the
 * table's records by state and sends copies of them. OnSaveGroup chains both to find out which id
 * the service gave a new group. Failures inside either method are caught there and shown, so they
 * do not reach the caller as exceptions.
 */
#include "service_plugin/Dialogs/ManageGroupDialog.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/GroupTableWidget.h"

#include "YMR_Framework/WaitCursor.h"

#include "ui_ManageGroupDialog.h"

#include <QPushButton>

namespace kvo {

namespace {

// Turns record pointers into values, so that the caller can change them or pass them on without
// touching the table's rows. Null pointers are skipped: three pointers with one null give a list
// of two.
QList<AccountGroupInfo> copies(const QList<AccountGroupInfo*>& groups)
{
    QList<AccountGroupInfo> list;
    for (const AccountGroupInfo* group : groups) {
        if (group) {
            list.append(*group);
        }
    }
    return list;
}

} // namespace

ManageGroupDialog::ManageGroupDialog(QWidget* parent, const AccessInfo& access)
    : ServiceManagementDialog(parent, access), m_ui(std::make_shared<Ui_ManageGroupDialog>()),
      m_groupTable(new GroupTableWidget(this))
{
    SetTableWidget(m_groupTable);
    WaitCursor wait;
    m_ui->setupUi(this);
    // Stays hidden until ListItems has succeeded, which is the point where the table is shown and
    // the error widget hidden.
    m_groupTable->hide();
    m_ui->mainLayout->insertWidget(1, m_groupTable);
    // Inserted at the same index as the table, so it pushes the table to index 2 and appears above
    // it.
    m_ui->mainLayout->insertWidget(1, GetErrorMessageWidget());
    SetUpServiceSelector(m_ui->serviceList);
    SetTabOrder();
    ConnectOkButton(m_ui->buttonBox);
    connect(m_groupTable, &GroupTableWidget::Refresh, this, &ManageGroupDialog::OnRefresh);
    connect(m_groupTable, &GroupTableWidget::SaveGroup, this, &ManageGroupDialog::OnSaveGroup);
    connect(m_groupTable, &GroupTableWidget::RefreshTable, this, &ManageGroupDialog::OnRefreshTable);
}

ManageGroupDialog::~ManageGroupDialog()
{
    // The rows point into m_groups: drop them first.
    m_groupTable->ClearRecords();
}

AccessInfo ManageGroupDialog::GetServiceAccessInfo(int index)
{
    return SelectorAccess(m_ui->serviceList, index);
}

// Links the widgets pair by pair and ends with the account list again, which closes the ring. A
// child that findChild does not find is null, and both pairs that contain it are then left out.
void ManageGroupDialog::SetTabOrder()
{
    QWidget* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QWidget* cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    QList<QWidget*> chain{m_ui->serviceList};
    chain << m_groupTable->findChild<QWidget*>(QStringLiteral("btnAdd"))
          << m_groupTable->findChild<QWidget*>(QStringLiteral("btnDelete"))
          << m_groupTable->findChild<QWidget*>(QStringLiteral("toolButtonRefresh"))
          << m_groupTable->GetGroupTable() << ok << cancel << m_ui->serviceList;
    for (int i = 0; i + 1 < chain.size(); ++i) {
        if (chain[i] && chain[i + 1]) {
            setTabOrder(chain[i], chain[i + 1]);
        }
    }
    // Makes Tab leave the table for the OK button rather than step from cell to cell.
    m_groupTable->GetGroupTable()->setTabKeyNavigation(false);
}

void ManageGroupDialog::ListItems()
{
    try {
        // Runs before anything is cleared: if the session check throws, the present rows and
        // m_groups stay as they are.
        CheckSession();
        if (m_ui->serviceList->count() == 0) {
            ServiceException::Throw(logsrc::ManageGroupDialog, SEC_NO_PERMISSION, tr("No accounts found."));
        }
        WaitCursor wait;
        // Rows must never point into a released list, even when the listing below fails.
        m_groupTable->ClearRecords();
        m_groups.clear();
        GroupManager::ListAccountGroups(GetAccess(), m_groups);
        QList<ResourceInfo*> items;
        // The addresses are taken only once the list is complete, because appending to a QList can
        // move its elements. For the same reason m_groups must not grow or shrink while the table
        // holds these records.
        for (AccountGroupInfo& group : m_groups) {
            items.append(&group);
        }
        m_groupTable->SetRecords(items);
        m_groupTable->SelectGroupRow(GetAccess().GetGroupId());
        m_groupTable->show();
        GetErrorMessageWidget()->hide();
    } catch (...) {
        DisplayError(*ServiceException::Capture(logsrc::ManageGroupDialog, __LINE__));
    }
}

// The three requests are not one transaction. An exception skips those that follow, but what was
// sent before it stays done; a failed addition, for example, leaves the deletions in place and the
// updates unsent.
int ManageGroupDialog::SaveItems()
{
    if (!IsModified()) {
        return 1;
    }
    try {
        WaitCursor wait;
        // Requested before the first call, so it also happens when a later call fails after part
        // of the work is done.
        DialogHooks::RequestStartPageRefresh(DialogHooks::GroupsChanged);
        GroupManager::DeleteAccountGroups(
            GetAccess(), copies(m_groupTable->GetItems<AccountGroupInfo>(TableInfoRecord::Deleted)));
        QList<AccountGroupInfo> added =
            copies(m_groupTable->GetItems<AccountGroupInfo>(TableInfoRecord::Added));
        for (AccountGroupInfo& group : added) {
            // Negative ids belong to rows the service has not numbered yet, so -1 is sent as 0.
            // Only the copies change; the table's rows keep their ids.
            if (group.GetGroupId() < 0) {
                group.SetGroupId(0);
            }
        }
        GroupManager::AddAccountGroups(GetAccess(), added);
        GroupManager::UpdateAccountGroups(
            GetAccess(), copies(m_groupTable->GetItems<AccountGroupInfo>(TableInfoRecord::Modified)));
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::ManageGroupDialog, __LINE__);
        HostMessage::Warning(logsrc::ManageGroupDialog, this, tr("Change Groups"),
                             QString::fromStdWString(failure->message()));
        return 6;
    }
    return 1;
}

void ManageGroupDialog::OnRefreshTable()
{
    ListItems();
}

void ManageGroupDialog::OnSaveGroup(AccountGroupInfo& group)
{
    // The name is what links the passed group to its listed counterpart, since a new group's id is
    // known only after the listing. It is copied first because the calls below rebuild the rows
    // and m_groups.
    const QString name = group.GetGroupName();
    SaveItems();
    ListItems();
    int groupId = 0;
    for (const AccountGroupInfo& listed : m_groups) {
        if (listed.GetGroupName() == name) {
            groupId = listed.GetGroupId();
            break;
        }
    }
    TableInfoRecordsManager::RecordEntry entry;
    // With no group of that name groupId is still 0, the lookup is skipped and the caller's group
    // stays as it was passed in.
    if (groupId >= 1 && m_groupTable->FindRecord(entry, groupId)) {
        if (const auto* listed = dynamic_cast<const AccountGroupInfo*>(entry.record->GetRecord())) {
            group = *listed;
        }
    }
}

} // namespace kvo
