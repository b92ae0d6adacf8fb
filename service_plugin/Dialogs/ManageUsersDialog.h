#pragma once
// "Account Admins": the users of an account that the signed-in user administers. The user picks
// the account, adds users by e-mail, ticks or clears their administrator flag and removes users;
// OK sends the deletions, then the updates, then the additions (with UserId 0; those ticked get
// the administrator invitation), one request each, and closes only when all went through. A
// failed save ("Change User") lists again. Opening lists the users twice (the selector's first
// selection, then once more). GUI thread only.

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Dialogs/ServiceManagementDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>

#include <memory>

class Ui_ManageUsersDialog;

namespace kvo {

class UserTableWidget;

class YMR_SERVICE_EXPORT ManageUsersDialog : public ServiceManagementDialog
{
    Q_OBJECT
public:
    ManageUsersDialog(QWidget* parent, const AccessInfo& access);
    ~ManageUsersDialog() override;

    // 1 when saved or nothing to save; 6 after a failure it has shown.
    int SaveItems() override;
    void ListItems() override;
    AccessInfo GetServiceAccessInfo(int index) override;
    void SetTabOrder() override;

    UserTableWidget* GetUserTable() const { return m_userTable; }

private:
    std::shared_ptr<Ui_ManageUsersDialog> m_ui;
    UserTableWidget* m_userTable;
    // The rows of the listed users point here: emptied only after the table's records are.
    QList<AccountUserInfo> m_users;
};

} // namespace kvo
