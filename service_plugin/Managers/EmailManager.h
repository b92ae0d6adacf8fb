#pragma once
// E-mails through the service, and the invitation e-mail of new administrators and group members.
// One REST call per send, on the caller's thread; failures raise ServiceException (0xE05 with the
// service's message when sending fails; the conversions of AccountManager otherwise). No state.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/EmailInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT EmailManager : public QObject
{
    Q_OBJECT
public:
    // The addresses that the invitation names for account set-up and for technical support.
    static const QString HelpEmail;
    static const QString EscalationEmail;

    EmailManager();
    ~EmailManager() override;

    // True; a failure is raised, never returned.
    static bool SendEmail(const AccessInfo& access, const EmailInfo& email);
    // One invitation to all recipients (joined by ";"), from the signed-in user's address; an
    // administrator invitation for the account without a group name, else a group invitation.
    // Nothing is sent and nobody is asked for an empty list. The signed-in user's record comes
    // from the service (raising its errors).
    static void SendInvitationEmail(const AccessInfo& access, const QStringList& recipients,
                                    const QString& groupName);
    // Fills subject and body; the personal message is the cached user preference's.
    static void ComposeInvitationEmail(const QString& senderEmail, const QString& groupName,
                                       const QString& accountName, QString& subject, QString& body);
};

} // namespace kvo
