/*
 * Builds the path and the JSON body for calls on the members of one group. The overloads are
 * layered: InitializeForFirstGroup takes the group id from the list, the middle one adds the users
 * as body, and the innermost checks the id, resets the operation and sets the path.
 */
#include "service_plugin/Operations/Http/GroupUser/OpManageGroupUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageGroupUsers::OpManageGroupUsers(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, kstr_MIME_JSON, false)
{
}

OpManageGroupUsers::~OpManageGroupUsers() = default;

void OpManageGroupUsers::Initialize(const AccessInfo& access, int groupId)
{
    // Tested before the reset, so a bad id leaves the previous request and reply in place.
    if (groupId < 1) {
        throw ServiceException(logsrc::OpManageGroupUsers, __LINE__, SEC_INVALID_GROUP_ID,
                               tr("The account group ID is invalid.").toStdWString());
    }
    HttpOperation::Initialize(access, true);
    SetPath(QStringLiteral("/api/account/%1/group/%2/user").arg(kstr_SCOPE_ME).arg(groupId));
}

void OpManageGroupUsers::Initialize(const AccessInfo& access, int groupId, const QList<GroupUserInfo>& users,
                                    bool idsOnly)
{
    Initialize(access, groupId);
    if (!users.isEmpty()) {
        QString body;
        JsonUtil::ToJson(users, idsOnly, body);
        AddPostData(body);
    }
}

void OpManageGroupUsers::InitializeForFirstGroup(const AccessInfo& access, const QList<GroupUserInfo>& users,
                                                 bool idsOnly)
{
    if (users.isEmpty()) {
        throw ServiceException(logsrc::OpManageGroupUsers, __LINE__, SEC_MISSING_INPUT,
                               tr("No group users are specified.").toStdWString());
    }
    // The first user's group id decides the path; if it is below 1, the innermost Initialize
    // throws.
    Initialize(access, users.first().GetGroupId(), users, idsOnly);
}

} // namespace kvo
