/*
 * Builds the request path for one user's group memberships. Unlike the group and model listings,
 * it needs an explicit user id and does not fall back to "@me".
 */
#include "service_plugin/Operations/Http/UserGroupUser/OpManageUserGroupUsers.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpManageUserGroupUsers::CurrentVersion = QStringLiteral("2.0.0");

OpManageUserGroupUsers::OpManageUserGroupUsers()
    : HttpOperation(QStringLiteral("listusergroupusers"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpManageUserGroupUsers::~OpManageUserGroupUsers() = default;

void OpManageUserGroupUsers::Initialize(const AccessInfo& access, int userId)
{
    // Checked before the base call, so a refused id leaves the operation's earlier access and path
    // as they were. Id 1 is the lowest accepted.
    if (userId < 1) {
        throw ServiceException(logsrc::OpManageUserGroupUsers, __LINE__, SEC_INVALID_USER_ID,
                               tr("The user ID is invalid.").toStdWString());
    }
    HttpOperation::Initialize(access, true);
    SetPath(QStringLiteral("/api/account/%1/user/%2/groupuser").arg(kstr_SCOPE_ME).arg(userId));
}

} // namespace kvo
