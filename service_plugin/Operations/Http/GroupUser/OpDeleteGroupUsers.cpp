/*
 * Sends the members to remove from a group as the body of a DELETE, with the path taken from the
 * first user in the list.
 */
#include "service_plugin/Operations/Http/GroupUser/OpDeleteGroupUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpDeleteGroupUsers::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteGroupUsers::OpDeleteGroupUsers()
    : OpManageGroupUsers(QStringLiteral("deletegroupusers"), CurrentVersion, DELETE)
{
}

OpDeleteGroupUsers::~OpDeleteGroupUsers() = default;

void OpDeleteGroupUsers::Initialize(const AccessInfo& access, const QList<GroupUserInfo>& users)
{
    // The true cuts the objects down to their two ids.
    InitializeForFirstGroup(access, users, true);
}

} // namespace kvo
