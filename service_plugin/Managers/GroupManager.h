#pragma once
// The groups of an account on the service, and the item models behind the group combo boxes.
// The static calls are one REST call each on the caller's thread; failures raise ServiceException
// with the codes below and the service's message (a ServiceException of a request's set-up as it
// is, other standard exceptions as 0x200, anything else 0xFFFF):
//   ListAccountGroups  0x602 when the service asks for authentication, else 0x1004
//   AddAccountGroups   0x1005      UpdateAccountGroups  0x1006      DeleteAccountGroups  0x1007
// The change calls send nothing for an empty list. The item models and the slots belong to the
// GUI thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QMap>
#include <QObject>

namespace kvo {

class GroupModel;

class YMR_SERVICE_EXPORT GroupManager : public QObject
{
    Q_OBJECT
public:
    GroupManager();
    ~GroupManager() override;

    // groups becomes the account's groups without the "Pending" ones.
    static void ListAccountGroups(const AccessInfo& access, QList<AccountGroupInfo>& groups);
    static void AddAccountGroups(const AccessInfo& access, const QList<AccountGroupInfo>& groups);
    static void UpdateAccountGroups(const AccessInfo& access, const QList<AccountGroupInfo>& groups);
    // Sends the GroupIds of the groups, in their order.
    static void DeleteAccountGroups(const AccessInfo& access, const QList<AccountGroupInfo>& groups);
    // out becomes the groups of in whose GroupStatus is not exactly "Pending", in order.
    static void FilterPendingGroups(const QList<AccountGroupInfo>& in, QList<AccountGroupInfo>& out);

    // The item model kept under key (owned by the manager; the same object for the same key),
    // refilled with the signed-in user's groups for the role (all with an empty one) through the
    // current access. A failed listing raises (0x1004) and leaves the model's rows as they were.
    GroupModel* GetGroupModel(const QString& key, const QString& role, bool includePending);

public slots:
    // On an interactive host: the group administration or group detail dialog for the effective
    // group of the cached preference, then the preference saved and the start page refreshed.
    void OnManageGroups();
    void OnGroupDetail();

private:
    QMap<QString, GroupModel*> m_groupModels;
};

} // namespace kvo
