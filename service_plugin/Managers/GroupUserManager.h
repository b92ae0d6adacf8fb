#pragma once
// The members of groups: list them, look one up, list a user's memberships for a model, invite,
// change and remove them. One REST call per call on the caller's thread; failures raise
// ServiceException with the service's message (a ServiceException of a request's set-up as it
// is, other standard exceptions as 0x200, anything else 0xFFFF):
//   ListGroupUsers, GetGroupUser, ListUserGroupUsers  0x1304
//   AddGroupUsers 0x1305    UpdateGroupUsers 0x1306    DeleteGroupUsers 0x1307
// The change calls send nothing for an empty list; one call serves the group of the first user.
// The slot belongs to the GUI thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT GroupUserManager : public QObject
{
    Q_OBJECT
public:
    GroupUserManager();
    ~GroupUserManager() override;

    // The membership of the user in the group; a record of only the two ids (empty role and
    // state) when the user is no member.
    static GroupUserInfo GetGroupUser(const AccessInfo& access, int groupId, int userId);
    // users becomes the group's members; when it holds records on entry only those users are asked
    // for, and each must belong to the group (else 0x1003 before any request).
    static void ListGroupUsers(const AccessInfo& access, const AccountGroupInfo& group,
                               QList<GroupUserInfo>& users);
    // result becomes the user's memberships (of groups holding a model of that name, when given);
    // a UserId below 1 raises 0x1103.
    static void ListUserGroupUsers(const AccessInfo& access, const AccountUserInfo& user,
                                   const QString& modelName, QList<GroupUserInfo>& result);
    static void AddGroupUsers(const AccessInfo& access, const QList<GroupUserInfo>& users);
    static void UpdateGroupUsers(const AccessInfo& access, const QList<GroupUserInfo>& users);
    // Sends only the ids.
    static void DeleteGroupUsers(const AccessInfo& access, const QList<GroupUserInfo>& users);
    // Has the security manager's role checks read memberships from the service through
    // GetGroupUser and ListUserGroupUsers.
    static void InstallSecurityLookups();

public slots:
    // On an interactive host: the dialog that assigns users to groups, for the effective group of
    // the cached preference; then the preference saved and the start page refreshed.
    void OnManageGroupUsers();
};

} // namespace kvo
