/*
 * Sets up a POST without body in which the path alone names the notification group.
 */
#include "service_plugin/Operations/Http/Notification/OpCheckNotificationGroup.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpCheckNotificationGroup::CurrentVersion = QStringLiteral("2.0.0");

OpCheckNotificationGroup::OpCheckNotificationGroup()
    : HttpOperation(QStringLiteral("checknotificationgroup"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpCheckNotificationGroup::~OpCheckNotificationGroup() = default;

void OpCheckNotificationGroup::Initialize(const AccessInfo& access, const QString& notificationGroupId)
{
    HttpOperation::Initialize(access, true);
    // Both values are filled in by one pass, so a percent mark in the id is not taken for a
    // placeholder; id "7f" gives "/api/account/@me/notification/7f/group".
    SetPath(QStringLiteral("/api/account/%1/notification/%2/group").arg(kstr_SCOPE_ME, notificationGroupId));
}

} // namespace kvo
