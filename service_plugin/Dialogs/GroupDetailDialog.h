#pragma once
// The "Groups" dialog: every group of every account that the signed-in user belongs to, pending
// invitations first, where the user accepts or rejects an invitation, leaves a group, reads an
// invitation, opens a group's notification page and chooses the default group that the other
// service dialogs preselect. Accepting and leaving change only the table until OK, which stores the
// default group and then sends the removals and the acceptances, one request per group and
// account. A failed save is shown in a warning; the dialog then lists again and stays open.
// GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Dialogs/GroupComboboxMediator.h"
#include "service_plugin/Dialogs/ResizeTableDialog.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>

#include <memory>

class QTableView;
class QToolButton;
class QTreeWidgetItem;
class Ui_GroupDetailDialog;

namespace kvo {

class GroupDetailModel;
class GroupDetailSortFilterProxyModel;

class YMR_SERVICE_EXPORT GroupDetailDialog : public ResizeTableDialog
{
    Q_OBJECT
public:
    // access: the user's effective group; its group's row is made current.
    GroupDetailDialog(QWidget* parent, const AccessInfo& access);
    ~GroupDetailDialog() override;

    void ListItems() override;
    // 1 when everything was saved or nothing had changed; 0 after a failure it has shown.
    int SaveItems() override;
    void DisplayError(const ServiceException& e) override;
    bool IsModified() override;
    void SetUpTable() override;

    // The group id of the model row behind a view index; 0 for an invalid index.
    int GetGroupId(const QModelIndex& viewIndex) const;
    // The memberships to send for groups whose status changed, and the access of the first
    // group. The role is "Publisher" for an account administrator and left empty (unchanged) for
    // anyone else. Throws what the account-user lookup throws.
    static AccessInfo BuildGroupUsers(const QList<AccountGroupInfo*>& groups,
                                      QList<GroupUserInfo>& groupUsers);

    GroupDetailModel* GetModel() const { return m_model; }
    GroupDetailSortFilterProxyModel* GetProxy() const { return m_proxy; }
    AccessInfo& GetAccess() { return m_access; }
    int GetDefaultRowHeight() const { return m_defaultRowHeight; }
    QTableView* GetGroupTable() const;
    QToolButton* GetExpandAllButton() const;
    QToolButton* GetCollapseAllButton() const;

public slots:
    void DecreaseColumnHeight(QTreeWidgetItem* item);
    void IncreaseColumnHeight(QTreeWidgetItem* item);
    void DecreaseColumnHeight(int groupId);
    void IncreaseColumnHeight(int groupId, int height);
    void OnGroupChanged(int index);
    void OnOK() override;

private:
    void SetUpModel();
    void SetUpGroupComboBox();
    void SetUpTabOrder();
    void SetGroups(const QList<AccountGroupInfo>& groups);
    void SelectRow(int modelRow);
    void SelectGroup(int groupId);
    int ViewRowOfGroup(int groupId) const;
    // Sends the memberships one request per (account, group): the service takes one group per
    // request.
    void SendPerGroup(const QList<AccountGroupInfo*>& groups, bool remove);

    std::shared_ptr<Ui_GroupDetailDialog> m_ui;
    AccessInfo m_access;
    GroupDetailSortFilterProxyModel* m_proxy = nullptr;
    GroupDetailModel* m_model = nullptr;
    GroupComboboxMediator m_mediator;
    int m_defaultRowHeight = 0;
};

} // namespace kvo
