#pragma once
// Group news on the notification site, through the service: posting a notification to a group's
// members, creating a group's notification group, and checking that the signed-in user can open
// it. The site's base address (production, or staging when the host setting "HelixidStaging" is
// set when the manager is made) is where the group pages are opened; both are https.
//
// Posting never throws (a failed notification must not stop a model flow). Creating gives the new
// notification group's id or an empty text when the service refused or answered no id. Checking
// throws by the service's answer (see CheckNotificationGroup). Requests wait; the caller's thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QString>

class QSettings;

namespace kvo {

class YMR_SERVICE_EXPORT FernwaveManager : public QObject
{
    Q_OBJECT
public:
    static const QString ProductionUrl;
    static const QString StagingUrl;

    // settings: read once here, not kept; may be null (production).
    explicit FernwaveManager(QSettings* settings);
    ~FernwaveManager() override;

    // True when the service took the notification; false on any failure (logged).
    bool SendNotification(const AccessInfo& access, const NotificationInfo& notification);
    // The id that the service's success reply names as "Message"; empty when refused or when
    // the reply names none. Failures of the request's set-up are thrown.
    static QString CreateNotificationGroup(const AccessInfo& access, const AccountGroupInfo& group);
    // Returns when the service answers ErrorCode 0. Throws 0xE03 (no such group), 0xE00 (site not
    // reachable), 0xE01 (user has not joined), else 0xE08 (a reply without a code included), each
    // with the service's message or the request's failure text.
    static void CheckNotificationGroup(const AccessInfo& access, const QString& notificationGroupId);
    // The site's base address, ending in "/".
    QString GetFernwaveUrl() const;

private:
    bool m_staging = false;
};

} // namespace kvo
