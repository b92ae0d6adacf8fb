#pragma once
// The accounts that the signed-in user reaches. One REST call per call, on the caller's thread;
// failures raise ServiceException: 0x805 with the service's message when the listing fails, a
// ServiceException of the request set-up as it is, any other standard exception as 0x200 and
// anything else as 0xFFFF. No state.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT AccountManager : public QObject
{
    Q_OBJECT
public:
    AccountManager();
    ~AccountManager() override;

    // result becomes the service's accounts of the user: only those administered with adminOnly,
    // only those of the given AccountIds when accounts names any.
    static void ListAccounts(const AccessInfo& access, const QList<AccountInfo>& accounts,
                             QList<AccountInfo>& result, bool adminOnly);
    // The record of the access's account; 0x802 "The account, \"<id>\", does not exist." when the
    // service gives none with a name.
    static AccountInfo GetAccount(const AccessInfo& access);
};

} // namespace kvo
