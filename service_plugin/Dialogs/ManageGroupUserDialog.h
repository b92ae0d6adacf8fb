#pragma once
// "Assign Users to Groups": the members of one group that the signed-in user administers, and the
// personal message of the invitations. The user picks the group (groups where the user is an
// administrator), adds members by e-mail, changes roles and removes members; OK stores the picked
// group as the last used one, then saves: the message into the cached preference (sent when it
// changed), then the removals, the role changes and the additions (new rows without an e-mail
// are dropped; new ids sent as 0), one request each. A new address the check refuses keeps every
// row for the user to mend; a failed save ("Change Group User", a message the service refused
// among them) lists again, and the dialog stays open and editable either way. GUI thread only.

#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Dialogs/GroupComboboxMediator.h"
#include "service_plugin/Dialogs/ServiceManagementDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>

#include <memory>

class Ui_ManageGroupUserDialog;

namespace kvo {

class GroupUserTableWidget;
class PersonalInvitationMessage;

class YMR_SERVICE_EXPORT ManageGroupUserDialog : public ServiceManagementDialog
{
    Q_OBJECT
public:
    ManageGroupUserDialog(QWidget* parent, const AccessInfo& access);
    ~ManageGroupUserDialog() override;

    // 1 when saved or nothing to save; 6 after a failure it has shown.
    int SaveItems() override;
    void ListItems() override;
    // The member table's records or the message changed.
    bool IsModified() override;
    // The dialog's own access, whatever the index: the group chooser sets it.
    AccessInfo GetServiceAccessInfo(int index) override;
    void SetTabOrder() override;

    // The member table's records changed (the groups table lists again after the dialog).
    bool IsTableModified() const;
    GroupUserTableWidget* GetGroupUserTable() const { return m_groupUserTable; }
    PersonalInvitationMessage* GetInvitationMessage() const { return m_invitationMessage; }
    const GroupComboboxMediator& GetGroupSelector() const { return m_groupSelector; }

public slots:
    void OnSelectedGroupChanged(int index);

protected slots:
    void OnOK() override;

private:
    void setUpGroupSelector(int groupId);

    std::shared_ptr<Ui_ManageGroupUserDialog> m_ui;
    PersonalInvitationMessage* m_invitationMessage = nullptr;
    GroupUserTableWidget* m_groupUserTable;
    // The rows of the listed members point here: emptied only after the table's records are.
    QList<GroupUserInfo> m_groupUsers;
    GroupComboboxMediator m_groupSelector;
    bool m_tableWasModified = false;
};

} // namespace kvo
