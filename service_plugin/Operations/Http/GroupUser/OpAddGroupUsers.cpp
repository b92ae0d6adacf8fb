/*
 * Sends new members of a group as a PUT, with the path and body built by the base from the user
 * list.
 */
#include "service_plugin/Operations/Http/GroupUser/OpAddGroupUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpAddGroupUsers::CurrentVersion = QStringLiteral("2.0.0");

OpAddGroupUsers::OpAddGroupUsers() : OpManageGroupUsers(QStringLiteral("addgroupusers"), CurrentVersion, PUT)
{
}

OpAddGroupUsers::~OpAddGroupUsers() = default;

void OpAddGroupUsers::Initialize(const AccessInfo& access, const QList<GroupUserInfo>& users)
{
    // The false asks for the full objects, not just the ids.
    InitializeForFirstGroup(access, users, false);
}

} // namespace kvo
