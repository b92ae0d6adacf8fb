/*
 * Fetches a user's groups with one blocking request and, unless told otherwise, filters out
 * pending memberships before handing the list to the caller.
 */
#include "service_plugin/Managers/UserGroupManager.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/UserGroup/OpListUserGroups.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

UserGroupManager::UserGroupManager() = default;

UserGroupManager::~UserGroupManager() = default;

void UserGroupManager::ListUserGroups(const AccessInfo& access, int userId, const QString& roleFilter,
                                      QList<AccountGroupInfo>& groups, bool includePending)
{
    try {
        OpListUserGroups op;
        op.Initialize(access, userId, roleFilter);
        op.ExecuteOrThrow(logsrc::UserGroupManager, SEC_LIST_GROUPS);
        if (includePending) {
            groups = op.GetGroups();
            return;
        }
        // Reached only after the request succeeded, so a failure leaves the caller's list
        // untouched. The pending filter runs here on the reply; the role filter went out with the
        // request.
        groups.clear();
        for (const AccountGroupInfo& group : op.GetGroups()) {
            if (group.GetGroupStatus() != kstr_STATUS_PENDING) {
                groups.append(group);
            }
        }
    } catch (...) {
        ServiceException::Rethrow(logsrc::UserGroupManager, __LINE__);
    }
}

} // namespace kvo
