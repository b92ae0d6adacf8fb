/*
 * Builds the request path for a user's groups, using scope words where an id is not given.
 */
#include "service_plugin/Operations/Http/UserGroup/OpManageUserGroups.h"

#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpManageUserGroups::CurrentVersion = QStringLiteral("2.0.0");

OpManageUserGroups::OpManageUserGroups()
    : HttpOperation(QStringLiteral("listusergroups"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpManageUserGroups::~OpManageUserGroups() = default;

void OpManageUserGroups::Initialize(const AccessInfo& access, int userId)
{
    HttpOperation::Initialize(access, true);
    // The account id only selects the scope and is not itself sent: no account and user 0 give
    // "/api/account/@all/user/@me/group", an account and user 42 give
    // "/api/account/@me/user/42/group".
    SetPath(QStringLiteral("/api/account/%1/user/%2/group")
                .arg(access.GetAccountId().isEmpty() ? kstr_SCOPE_ALL : kstr_SCOPE_ME,
                     userId < 1 ? kstr_SCOPE_ME : QString::number(userId)));
}

} // namespace kvo
