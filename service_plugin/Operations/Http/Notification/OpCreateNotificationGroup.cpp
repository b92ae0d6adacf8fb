/*
 * Sets up a PUT without body; of the account group passed in, only the id is used, as part of the
 * path.
 */
#include "service_plugin/Operations/Http/Notification/OpCreateNotificationGroup.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpCreateNotificationGroup::CurrentVersion = QStringLiteral("2.0.0");

OpCreateNotificationGroup::OpCreateNotificationGroup()
    : HttpOperation(QStringLiteral("createnotificationgroup"), CurrentVersion, PUT, kstr_MIME_JSON, false)
{
}

OpCreateNotificationGroup::~OpCreateNotificationGroup() = default;

void OpCreateNotificationGroup::Initialize(const AccessInfo& access, const AccountGroupInfo& group)
{
    HttpOperation::Initialize(access, true);
    // The id here is the account group's own, whereas the check operation puts a notification
    // group's id in the same place.
    SetPath(
        QStringLiteral("/api/account/%1/notification/%2/group").arg(kstr_SCOPE_ME).arg(group.GetGroupId()));
}

} // namespace kvo
