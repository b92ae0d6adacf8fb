#pragma once
// "Administer Groups": the groups of an account that the signed-in user administers. The user
// picks the account, adds groups (name, description), edits descriptions and deletes groups in
// the table; OK sends the deletions, then the additions (with GroupId 0), then the updates, one
// request each, and closes only when all went through. A failed save is shown ("Change Groups")
// and the dialog lists again, so it shows what the service then holds.
//
// Opened modally by its owner with the group the user works in; that account is selected and the
// group's row is selected after each listing. GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Dialogs/ServiceManagementDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>

#include <memory>

class Ui_ManageGroupDialog;

namespace kvo {

class GroupTableWidget;

class YMR_SERVICE_EXPORT ManageGroupDialog : public ServiceManagementDialog
{
    Q_OBJECT
public:
    ManageGroupDialog(QWidget* parent, const AccessInfo& access);
    ~ManageGroupDialog() override;

    // 1 when saved or nothing to save; 6 after a failure it has shown.
    int SaveItems() override;
    void ListItems() override;
    AccessInfo GetServiceAccessInfo(int index) override;
    void SetTabOrder() override;

    GroupTableWidget* GetGroupTable() const { return m_groupTable; }

public slots:
    void OnRefreshTable();
    // Saves the table and lists again; a group saved just now gets its stored id.
    void OnSaveGroup(AccountGroupInfo& group);

private:
    std::shared_ptr<Ui_ManageGroupDialog> m_ui;
    GroupTableWidget* m_groupTable;
    // The rows of the listed groups point here: emptied only after the table's records are.
    QList<AccountGroupInfo> m_groups;
};

} // namespace kvo
