/*
 * Runs one request object per call against the service's notification interface and turns the
 * outcome into what each caller needs: a plain success flag for posting, an id for creating, and
 * an exception for checking. The staging flag read in the constructor affects only the base
 * address handed out; the requests take their access from the caller.
 */
#include "service_plugin/Managers/FernwaveManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Notification/OpCheckNotificationGroup.h"
#include "service_plugin/Operations/Http/Notification/OpCreateNotificationGroup.h"
#include "service_plugin/Operations/Http/Notification/OpSendNotification.h"
#include "service_plugin/Utils/LogSources.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace kvo {

// Group pages are opened in the user's browser: only over TLS.
const QString FernwaveManager::ProductionUrl = QStringLiteral("https://fernwave.nimbra.ymr.example/");
const QString FernwaveManager::StagingUrl = QStringLiteral("https://fernwave-staging.nimbra.ymr.example/");

FernwaveManager::FernwaveManager(QSettings* settings)
    : m_staging(settings && settings->value(QStringLiteral("HelixidStaging"), false).toBool())
{
}

FernwaveManager::~FernwaveManager() = default;

bool FernwaveManager::SendNotification(const AccessInfo& access, const NotificationInfo& notification)
{
    try {
        OpSendNotification op;
        op.Initialize(access, notification);
        // A refused request comes back as false here, and an exception is captured below and
        // becomes false too, so the caller cannot tell the two apart.
        return op.Execute();
    } catch (...) {
        ServiceException::Capture(logsrc::FernwaveManager, __LINE__);
        return false;
    }
}

QString FernwaveManager::CreateNotificationGroup(const AccessInfo& access, const AccountGroupInfo& group)
{
    try {
        OpCreateNotificationGroup op;
        op.Initialize(access, group);
        // A refusal gives the empty id straight away; the reply is parsed only after a successful
        // request.
        if (!op.Execute()) {
            return QString();
        }
        // The new id is the success reply's "Message"; a reply without one made nothing usable.
        const QJsonObject reply = QJsonDocument::fromJson(op.GetReplyData()).object();
        // Needs no separate parse check: a reply that is not a JSON object gives an empty object,
        // and a missing "Message" or one that is not a string gives an empty text. All of these
        // end in the empty-id branch below, as does a "Message" of blanks only, because of the
        // trimming.
        const QString id = reply.value(QStringLiteral("Message")).toString().trimmed();
        if (id.isEmpty()) {
            // Made only to log the refusal; the caller sees the empty id.
            ServiceException(logsrc::FernwaveManager, __LINE__, SEC_NOTIFICATION_GROUP_8,
                             tr("The service created no notification group for \"%1\".")
                                 .arg(group.GetGroupName())
                                 .toStdWString());
        }
        return id;
    } catch (...) {
        ServiceException::Rethrow(logsrc::FernwaveManager, __LINE__);
    }
}

void FernwaveManager::CheckNotificationGroup(const AccessInfo& access, const QString& notificationGroupId)
{
    try {
        OpCheckNotificationGroup op;
        op.Initialize(access, notificationGroupId);
        // Both values are needed: the flag tells whether the request succeeded, the code what the
        // service said. A code other than 0 raises even when the request itself succeeded.
        const bool answered = op.Execute();
        ServiceErrorCode code = op.GetErrorCode();
        switch (code) {
        case 0:
            // A refused request that carries code 0 is still a refusal.
            if (answered) {
                return;
            }
            code = SEC_NOTIFICATION_GROUP_8;
            break;
        // These codes pass through unchanged, so a caller can tell the cases apart. A code added
        // to this list reaches callers as itself instead of as the general one.
        case SEC_NOTIFICATION_GROUP_0:
        case SEC_NOTIFICATION_GROUP_1:
        case SEC_NOTIFICATION_GROUP_3:
            break;
        default:
            code = SEC_NOTIFICATION_GROUP_8;
            break;
        }
        // Reached in each case but one, a successful request with code 0, which has returned
        // above.
        throw ServiceException(logsrc::FernwaveManager, __LINE__, code, op.GetErrorMessage().toStdWString());
    } catch (...) {
        ServiceException::Rethrow(logsrc::FernwaveManager, __LINE__);
    }
}

QString FernwaveManager::GetFernwaveUrl() const
{
    return m_staging ? StagingUrl : ProductionUrl;
}

} // namespace kvo
