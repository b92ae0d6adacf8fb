#pragma once
// Makes the notification group of an account group: PUT
// "/api/account/@me/notification/<group id>/group". The service answers the new id as "Message".

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpCreateNotificationGroup : public HttpOperation
{
    Q_OBJECT
public:
    OpCreateNotificationGroup();
    ~OpCreateNotificationGroup() override;

    using HttpOperation::Initialize;
    // Waits; checks nothing.
    void Initialize(const AccessInfo& access, const AccountGroupInfo& group);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
