/*
 * Sets up a POST whose path names just the account scope, so the target group and the text travel
 * in the JSON body.
 */
#include "service_plugin/Operations/Http/Notification/OpSendNotification.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpSendNotification::CurrentVersion = QStringLiteral("2.0.0");

OpSendNotification::OpSendNotification()
    : HttpOperation(QStringLiteral("sendnotification"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpSendNotification::~OpSendNotification() = default;

void OpSendNotification::Initialize(const AccessInfo& access, const NotificationInfo& notification)
{
    HttpOperation::Initialize(access, true);
    // Unlike the group operations, no id goes into this path; the notification's JSON has to name
    // the group.
    SetPath(QStringLiteral("/api/account/%1/notification").arg(kstr_SCOPE_ME));
    QString body;
    JsonUtil::ToJson(notification, body);
    AddPostData(body);
}

} // namespace kvo
