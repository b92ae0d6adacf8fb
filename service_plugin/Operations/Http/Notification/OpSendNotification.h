#pragma once
// Posts a notification to the members of a group: POST "/api/account/@me/notification" with
// {"Message", "GroupId"}.

#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpSendNotification : public HttpOperation
{
    Q_OBJECT
public:
    OpSendNotification();
    ~OpSendNotification() override;

    using HttpOperation::Initialize;
    // Waits; checks nothing.
    void Initialize(const AccessInfo& access, const NotificationInfo& notification);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
