#pragma once
// The groups and models of one user in one request. No state; the caller's thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>

namespace kvo {

class YMR_SERVICE_EXPORT UserModelManager : public QObject
{
    Q_OBJECT
public:
    UserModelManager();
    ~UserModelManager() override;

    // The user's (UserId below 1: the signed-in user's) groups and models. ids, when given, go as
    // a JSON array of numbers; pathSuffix, when given, follows the path after "/". groups and
    // models become the reply's lists. A failed request raises 0xF04 with the service's message,
    // leaving both lists as they were.
    static void ListUserModels(const AccessInfo& access, const QString& pathSuffix,
                               const AccountUserInfo& user, const QList<int>& ids,
                               QList<AccountGroupInfo>& groups, QList<ModelInfo>& models);
};

} // namespace kvo
