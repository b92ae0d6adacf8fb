#pragma once
// The users of an account on the service. For now the call that the e-mail manager and the
// security checks need: the signed-in user's own account record. No state; the caller's thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT UserManager : public QObject
{
    Q_OBJECT
public:
    UserManager();
    ~UserManager() override;

    // The signed-in user's record in the access's account. With raise: a failed request raises
    // 0x1108 with the service's message, a user the service does not list 0x1102 "The user,
    // \"<login name>\", does not exist.". Without: never raises, a record with UserId 0 then.
    static AccountUserInfo GetCurrentAccountUser(const AccessInfo& access, bool raise);
};

} // namespace kvo
