#pragma once
// The groups of one user. No state; the caller's thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT UserGroupManager : public QObject
{
    Q_OBJECT
public:
    UserGroupManager();
    ~UserGroupManager() override;

    // groups becomes the user's groups (userId 0: the signed-in user; an access without account
    // asks across all of the user's accounts), only those where its role covers roleFilter when
    // one is given, without the "Pending" ones unless includePending. A failed request raises
    // 0x1004 with the service's message, leaving groups as it was.
    static void ListUserGroups(const AccessInfo& access, int userId, const QString& roleFilter,
                               QList<AccountGroupInfo>& groups, bool includePending);
};

} // namespace kvo
