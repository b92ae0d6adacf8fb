#pragma once
// Asks whether a notification group exists and the signed-in user has joined it: POST
// "/api/account/@me/notification/<notification group id>/group". The outcome is the service's
// "ErrorCode" (0, 0xE00, 0xE01, 0xE03); the reply is not parsed further.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpCheckNotificationGroup : public HttpOperation
{
    Q_OBJECT
public:
    OpCheckNotificationGroup();
    ~OpCheckNotificationGroup() override;

    using HttpOperation::Initialize;
    // Waits; checks nothing.
    void Initialize(const AccessInfo& access, const QString& notificationGroupId);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
