/*
 * Sends the membership requests of groups and adapts two of the lookups for the security manager.
 * The three changing calls share one template that differs only in the operation type and the
 * error code. The single lookup is built on the group listing, whose list argument works both
 * ways: it carries the filter in and the answer out. Installing the security lookups stores
 * functions that lead back into this class, so later role checks send requests through it.
 */
#include "service_plugin/Managers/GroupUserManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Operations/Http/GroupUser/OpAddGroupUsers.h"
#include "service_plugin/Operations/Http/GroupUser/OpDeleteGroupUsers.h"
#include "service_plugin/Operations/Http/GroupUser/OpListGroupUsers.h"
#include "service_plugin/Operations/Http/GroupUser/OpUpdateGroupUsers.h"
#include "service_plugin/Operations/Http/UserGroupUser/OpListUserGroupUsers.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

namespace {

// Shared body of the add, update and delete calls. Operation must be default constructible and
// offer Initialize(access, users) and ExecuteOrThrow. An empty list returns before an operation is
// even created, so it cannot fail.
template <typename Operation>
void change(const AccessInfo& access, const QList<GroupUserInfo>& users, ServiceErrorCode code)
{
    if (users.isEmpty()) {
        return;
    }
    try {
        Operation op;
        op.Initialize(access, users);
        op.ExecuteOrThrow(logsrc::GroupUserManager, code);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupUserManager, __LINE__);
    }
}

} // namespace

GroupUserManager::GroupUserManager() = default;

GroupUserManager::~GroupUserManager() = default;

GroupUserInfo GroupUserManager::GetGroupUser(const AccessInfo& access, int groupId, int userId)
{
    try {
        const GroupUserInfo bare(groupId, userId);
        AccountGroupInfo group;
        group.SetGroupId(groupId);
        QList<GroupUserInfo> users;
        // The seeded record turns the listing into a query for one user: for group 3 and user 7
        // the list goes in as {(3, 7)} and comes back as that user's membership, or empty. In the
        // empty case the bare record is returned, so the caller gets valid ids in either case.
        users << bare;
        ListGroupUsers(access, group, users);
        return users.isEmpty() ? bare : users.first();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupUserManager, __LINE__);
    }
}

void GroupUserManager::ListGroupUsers(const AccessInfo& access, const AccountGroupInfo& group,
                                      QList<GroupUserInfo>& users)
{
    try {
        OpListGroupUsers op;
        // The list is read here as the filter and overwritten below with the answer; after a
        // failure it still holds the filter.
        op.Initialize(access, group, users);
        op.ExecuteOrThrow(logsrc::GroupUserManager, SEC_LIST_GROUP_USERS);
        users = op.GetGroupUsers();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupUserManager, __LINE__);
    }
}

void GroupUserManager::ListUserGroupUsers(const AccessInfo& access, const AccountUserInfo& user,
                                          const QString& modelName, QList<GroupUserInfo>& result)
{
    try {
        OpListUserGroupUsers op;
        op.Initialize(access, user, modelName);
        op.ExecuteOrThrow(logsrc::GroupUserManager, SEC_LIST_GROUP_USERS);
        result = op.GetGroupUsers();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupUserManager, __LINE__);
    }
}

void GroupUserManager::InstallSecurityLookups()
{
    // GetGroupUser already has the shape the security manager takes, so its address is passed
    // directly. ListUserGroupUsers fills an argument instead of returning a value, so a lambda
    // wraps it. The lambda captures nothing and therefore depends on no GroupUserManager object.
    SecurityManager::SetGroupUserLookups(
        &GroupUserManager::GetGroupUser,
        [](const AccessInfo& access, const AccountUserInfo& user, const QString& modelName) {
            QList<GroupUserInfo> found;
            ListUserGroupUsers(access, user, modelName, found);
            return found;
        });
}

void GroupUserManager::AddGroupUsers(const AccessInfo& access, const QList<GroupUserInfo>& users)
{
    change<OpAddGroupUsers>(access, users, SEC_ADD_GROUP_USERS);
}

void GroupUserManager::UpdateGroupUsers(const AccessInfo& access, const QList<GroupUserInfo>& users)
{
    change<OpUpdateGroupUsers>(access, users, SEC_UPDATE_GROUP_USERS);
}

void GroupUserManager::DeleteGroupUsers(const AccessInfo& access, const QList<GroupUserInfo>& users)
{
    change<OpDeleteGroupUsers>(access, users, SEC_DELETE_GROUP_USERS);
}

void GroupUserManager::OnManageGroupUsers()
{
    ManagerHooks::RunAdministrationDialog(ManagerHooks::Dialog::ManageGroupUsers);
}

} // namespace kvo
