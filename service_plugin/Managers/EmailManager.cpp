/*
 * Sends e-mails through a service request and builds the invitation text. An invitation first
 * fetches the signed-in user's record, then composes subject and body, then goes out through the
 * plain send call. The body starts as a template with tags in angle brackets, and the replacements
 * run in a fixed order because some inserted texts carry tags themselves.
 */
#include "service_plugin/Managers/EmailManager.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/ManagerHooks.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Operations/Http/Email/OpSendEmail.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

namespace {

// Gives the tag as it stands in the template: "LineBreak" becomes "<LineBreak>". The replacements
// match exactly, case included, so a name spelled differently from the template leaves its tag in
// the mail.
QString tag(const char* name)
{
    return QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>');
}

} // namespace

const QString EmailManager::HelpEmail = QStringLiteral("account-help@nimbra.ymr.example");
const QString EmailManager::EscalationEmail = QStringLiteral("support@nimbra.ymr.example");

EmailManager::EmailManager() = default;

EmailManager::~EmailManager() = default;

bool EmailManager::SendEmail(const AccessInfo& access, const EmailInfo& email)
{
    try {
        OpSendEmail op;
        op.Initialize(access, email);
        op.ExecuteOrThrow(logsrc::EmailManager, SEC_SEND_MESSAGE);
        return true;
    } catch (...) {
        ServiceException::Rethrow(logsrc::EmailManager, __LINE__);
    }
}

void EmailManager::SendInvitationEmail(const AccessInfo& access, const QStringList& recipients,
                                       const QString& groupName)
{
    if (recipients.isEmpty()) {
        return;
    }
    try {
        // Fetched before anything is composed, so when the user's record cannot be had, no mail
        // goes out.
        const AccountUserInfo user = UserManager::GetCurrentAccountUser(access, true);
        QString subject;
        QString body;
        ComposeInvitationEmail(user.GetUserEmail(), groupName, access.GetAccountName(), subject, body);
        EmailInfo email;
        email.SetSender(user.GetUserEmail());
        // All recipients share one message and one request: A and B go out as "A;B".
        email.SetRecipient(recipients.join(QLatin1Char(';')));
        email.SetSubject(subject);
        email.SetMessage(body);
        SendEmail(access, email);
    } catch (...) {
        ServiceException::Rethrow(logsrc::EmailManager, __LINE__);
    }
}

void EmailManager::ComposeInvitationEmail(const QString& senderEmail, const QString& groupName,
                                          const QString& accountName, QString& subject, QString& body)
{
    // Line feeds become tags here and turn back into line feeds in the last replacement. "Hi\nall"
    // becomes "Hi<LineBreak>all<LineBreak><LineBreak>" and ends as "Hi\nall" with two line feeds
    // after it. An empty message gets no trailing breaks, so the mail shows no gap for it.
    QString personal = ManagerHooks::GetUserPreference().GetPersonalizedInvitationMessage();
    if (!personal.isEmpty()) {
        personal.replace(QLatin1String("\n"), tag("LineBreak"));
        personal += tag("LineBreak") + tag("LineBreak");
    }
    const QString productName = tr("Zenolith Velmora");
    const QString productAbbreviation = tr("Nimbra");
    // The template holds only step 1. Step 2 comes from <StepStartNote> and step 3 from
    // <AdditionalUserSteps>, so the numbers written in those texts have to follow on from this
    // one.
    body = tr(
        "<TypeMessage><LineBreak><LineBreak><PersonalMessage><Features><LineBreak>To get started:"
        "<LineBreak><LineBreak>1. Start Quorvane Velmora 2013. <LineBreak><StepStartNote>"
        "<AdditionalUserSteps><LineBreak>For questions on account setup, please contact "
        "<YMROnlineHelpEmail>.<LineBreak>For technical support, please contact <YMROnlineEscalationEmail>.");
    // These start empty, and a branch may leave one so: replacing a tag with an empty text simply
    // removes the tag.
    QString typeMessage;
    QString features;
    QString stepStartNote;
    QString additionalSteps;
    // An empty group name selects the administrator text. That branch leaves additionalSteps
    // empty, so administrators read two steps and group members three.
    if (groupName.isEmpty()) {
        subject = tr("%1 Administrator Invitation").arg(productName);
        typeMessage = tr("I am inviting you to collaborate as an administrator for my <ProductName> "
                         "(<ProductAbbrv>) account, \"%1\".")
                          .arg(accountName);
        features = tr("As an administrator, you can:<LineBreak>- use the Quorvane Velmora Start page to view "
                      "the most recent models for groups to which you belong.<LineBreak>- create and manage "
                      "groups, and invite users into groups.<LineBreak>- create and manage additional "
                      "administrators for your account.<LineBreak>- download models.<LineBreak>- publish "
                      "models.<LineBreak>- collaborate with others and share model updates.<LineBreak>");
        stepStartNote =
            tr("2. Click Collaborate tab > Log In. Enter your Quorvane Single Sign-On credentials to "
               "administer your account.<LineBreak>");
    } else {
        subject = tr("%1 Group Invitation").arg(productName);
        // The group and account names are joined into one label before they fill the single %1.
        typeMessage =
            tr("I am inviting you to collaborate in my group \"%1\" using <ProductName> (<ProductAbbrv>).")
                .arg(ServiceUtil::FormatGroupAccountName(groupName, accountName));
        features =
            tr("As a group member, you can:<LineBreak>- use the Quorvane Velmora Start page to view the "
               "most recent models for groups to which you belong.<LineBreak>- download models.<LineBreak>"
               "- publish models, depending on your role.<LineBreak>- collaborate with others and share "
               "model updates.<LineBreak>");
        stepStartNote = tr(
            "2. Click Collaborate tab > Log In. Enter your Quorvane Single Sign-On credentials.<LineBreak>");
        additionalSteps =
            tr("3. Click Collaborate Tab > Groups and do the following:<LineBreak>    * Accept (or "
               "decline) the pending invite.<LineBreak>    * Optionally, set your default group."
               "<LineBreak>    * Click OK.<LineBreak>");
    }
    // In this order: the type message first, so the product tags inside it are filled too.
    body.replace(tag("TypeMessage"), typeMessage);
    body.replace(tag("Email"), senderEmail);
    // Runs after the type message is in place, since both product tags occur only inside that
    // text, not in the template. The personal message is inserted later, so a product tag typed
    // there is not filled in.
    body.replace(tag("ProductName"), productName);
    body.replace(tag("ProductAbbrv"), productAbbreviation);
    body.replace(tag("PersonalMessage"), personal);
    body.replace(tag("AdditionalUserSteps"), additionalSteps);
    body.replace(tag("StepStartNote"), stepStartNote);
    body.replace(tag("Features"), features);
    body.replace(tag("YMROnlineHelpEmail"), HelpEmail);
    body.replace(tag("YMROnlineEscalationEmail"), EscalationEmail);
    // Has to stay last: the personal message, the steps and the feature list all bring in
    // <LineBreak> tags of their own. Run any earlier, it would leave the tags of later insertions
    // visible in the mail.
    body.replace(tag("LineBreak"), QStringLiteral("\n"));
}

} // namespace kvo
