/*
 * Runs a single case, P01, whose e-mail goes from and to whoever the service reports as the
 * current account user, so after Setup's switch to the administrator no separate recipient has to
 * be configured.
 */
#include "service_plugin/UnitTesting/Email/UtEmail.h"

#include "service_plugin/Common/EmailInfo.h"
#include "service_plugin/Managers/EmailManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtEmail::UtEmail()
{
    SetSetId(QStringLiteral("TKQ-4744"));
    SetName(QStringLiteral("Email"));
}

UtEmail::~UtEmail() = default;

bool UtEmail::Setup()
{
    return Guarded(logsrc::UtEmail, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

bool UtEmail::Cleanup()
{
    return Guarded(logsrc::UtEmail, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

void UtEmail::Run(UtRunSet& runSet)
{
    runSet.AddCase(QStringLiteral("P01"));
    RunListed(runSet);
}

bool UtEmail::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    // "P01" gives 1; any other id fails without sending.
    if (CaseNumber(caseId) != 1) {
        return false;
    }
    return sendTestEmail(QStringLiteral("YMR Online Service Test"), QStringLiteral("Test Content"),
                         QStringLiteral("Test Attachement.txt"), QStringLiteral("Attachment Content"));
}

bool UtEmail::sendTestEmail(const QString& subject, const QString& message, const QString& attachmentName,
                            const QString& attachmentContent)
{
    WriteLine(QStringLiteral("%1 Sending email...").arg(CaseKey()));
    // The lambda returns nothing, so a failure has to show as an exception for the case to fail.
    // The user lookup is inside it too, and a failed lookup therefore ends the case before
    // anything is sent.
    return Guarded(logsrc::UtEmail, __LINE__, [&] {
        const AccountUserInfo user = UserManager::GetCurrentAccountUser(GetAccessInfo(), true);
        EmailInfo email;
        email.SetSender(user.GetUserEmail());
        email.SetRecipient(user.GetUserEmail());
        email.SetSubject(subject);
        email.SetMessage(message);
        email.SetAttachmentName(attachmentName);
        email.SetAttachmentContent(attachmentContent);
        EmailManager::SendEmail(GetAccessInfo(), email);
    });
}

} // namespace kvo
