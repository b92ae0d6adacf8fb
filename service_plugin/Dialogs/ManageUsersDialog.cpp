/*
 * Lets an administrator edit the users of one account in a table and saves the differences in one
 * go. ListItems fetches the users into m_users and hands the table pointers to those objects, so
 * the list and the rows have to be replaced together. SaveItems reads the rows back by their state
 * and sends copies of them through UserManager. An error while listing goes to DisplayError; an
 * error while saving appears in a message box and changes the return value.
 */
#include "service_plugin/Dialogs/ManageUsersDialog.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Widgets/DialogHooks.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"
#include "service_plugin/Widgets/UserTableWidget.h"

#include "YMR_Framework/WaitCursor.h"

#include "ui_ManageUsersDialog.h"

#include <QPushButton>

namespace kvo {

namespace {

// Copies the users by value and skips null entries, so what is sent can be changed without
// touching the table's rows.
QList<AccountUserInfo> userCopies(const QList<AccountUserInfo*>& users)
{
    QList<AccountUserInfo> list;
    for (const AccountUserInfo* user : users) {
        if (user) {
            list.append(*user);
        }
    }
    return list;
}

} // namespace

ManageUsersDialog::ManageUsersDialog(QWidget* parent, const AccessInfo& access)
    : ServiceManagementDialog(parent, access), m_ui(std::make_shared<Ui_ManageUsersDialog>()),
      m_userTable(new UserTableWidget(this))
{
    WaitCursor wait;
    SetTableWidget(m_userTable);
    m_ui->setupUi(this);
    m_userTable->hide();
    m_ui->mainLayout->insertWidget(1, m_userTable);
    // Both inserts use index 1, so the later one pushes the earlier one down: the error widget
    // ends at 1 and the table at 2.
    m_ui->mainLayout->insertWidget(1, GetErrorMessageWidget());
    SetUpServiceSelector(m_ui->serviceList);
    SetTabOrder();
    ConnectOkButton(m_ui->buttonBox);
    connect(m_userTable, &UserTableWidget::Refresh, this, &ManageUsersDialog::OnRefresh);
    ListItems();
}

ManageUsersDialog::~ManageUsersDialog()
{
    // The rows point into m_users: drop them first.
    m_userTable->ClearRecords();
}

AccessInfo ManageUsersDialog::GetServiceAccessInfo(int index)
{
    return SelectorAccess(m_ui->serviceList, index);
}

void ManageUsersDialog::SetTabOrder()
{
    QList<QWidget*> chain{m_ui->serviceList,
                          m_userTable->findChild<QWidget*>(QStringLiteral("btnAdd")),
                          m_userTable->findChild<QWidget*>(QStringLiteral("btnDelete")),
                          m_userTable->findChild<QWidget*>(QStringLiteral("toolButtonRefresh")),
                          m_userTable->GetUserTable(),
                          m_ui->buttonBox->button(QDialogButtonBox::Ok),
                          m_ui->buttonBox->button(QDialogButtonBox::Cancel),
                          m_ui->serviceList};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        // findChild gives null for a name it cannot find. Both pairs that hold the missing widget
        // are then skipped and the rest of the chain is still set.
        if (chain[i] && chain[i + 1]) {
            setTabOrder(chain[i], chain[i + 1]);
        }
    }
    m_userTable->GetUserTable()->setTabKeyNavigation(false);
}

void ManageUsersDialog::ListItems()
{
    try {
        CheckSession();
        if (m_ui->serviceList->count() == 0) {
            ServiceException::Throw(logsrc::ManageUsersDialog, SEC_NO_PERMISSION, tr("No accounts found."));
        }
        WaitCursor wait;
        // Rows must never point into a released list, even when the listing below fails.
        m_userTable->ClearRecords();
        m_users.clear();
        UserManager::ListAccountUsers(GetAccess(), m_users, true);
        QList<ResourceInfo*> items;
        // Iterating the non-const list detaches it from any shared copy before the addresses are
        // taken. Adding to or removing from m_users after this point could leave rows with
        // dangling pointers.
        for (AccountUserInfo& user : m_users) {
            items.append(&user);
        }
        m_userTable->SetRecords(items);
        m_userTable->show();
        GetErrorMessageWidget()->hide();
    } catch (...) {
        DisplayError(*ServiceException::Capture(logsrc::ManageUsersDialog, __LINE__));
    }
}

int ManageUsersDialog::SaveItems()
{
    if (!IsModified()) {
        return 1;
    }
    try {
        WaitCursor wait;
        // Asked for before the first request, so the refresh is still requested when a later call
        // throws after earlier changes went through.
        DialogHooks::RequestStartPageRefresh(DialogHooks::GroupsChanged);
        UserManager::DeleteAccountUsers(
            GetAccess(), userCopies(m_userTable->GetItems<AccountUserInfo>(TableInfoRecord::Deleted)));
        UserManager::UpdateAccountUsers(
            GetAccess(), userCopies(m_userTable->GetItems<AccountUserInfo>(TableInfoRecord::Modified)));
        QList<AccountUserInfo> added =
            userCopies(m_userTable->GetItems<AccountUserInfo>(TableInfoRecord::Added));
        // Negative ids become 0 for the request: -3 is sent as 0, while 17 stays 17. Only the
        // copies change, so the table's rows keep their ids.
        for (AccountUserInfo& user : added) {
            if (user.GetUserId() < 0) {
                user.SetUserId(0);
            }
        }
        UserManager::AddAccountUsers(GetAccess(), added);
    } catch (...) {
        const std::shared_ptr<ServiceException> failure =
            ServiceException::Capture(logsrc::ManageUsersDialog, __LINE__);
        HostMessage::Warning(logsrc::ManageUsersDialog, this, tr("Change User"),
                             QString::fromStdWString(failure->message()));
        return 6;
    }
    return 1;
}

} // namespace kvo
