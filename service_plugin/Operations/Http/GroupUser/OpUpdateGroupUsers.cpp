/*
 * Sends changed memberships of a group as a POST, with the path and body built by the base from
 * the user list.
 */
#include "service_plugin/Operations/Http/GroupUser/OpUpdateGroupUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpUpdateGroupUsers::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateGroupUsers::OpUpdateGroupUsers()
    : OpManageGroupUsers(QStringLiteral("updategroupusers"), CurrentVersion, POST)
{
}

OpUpdateGroupUsers::~OpUpdateGroupUsers() = default;

void OpUpdateGroupUsers::Initialize(const AccessInfo& access, const QList<GroupUserInfo>& users)
{
    // The false sends the full objects, since the ids alone would carry no change.
    InitializeForFirstGroup(access, users, false);
}

} // namespace kvo
