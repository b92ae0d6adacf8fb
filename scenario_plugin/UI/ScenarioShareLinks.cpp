#include "scenario_plugin/UI/ScenarioShareLinks.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Utils/HtmlText.h"

#include <QCoreApplication>
#include <QUrl>

namespace kvo {

namespace {

QString trLinks(const char* text)
{
    return QCoreApplication::translate("kvo::ScenarioManagerDialog", text);
}

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString serviceBase(const AccessInfo& access)
{
    QString base = access.GetUrl(false).toString(QUrl::RemoveUserInfo);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

} // namespace

const char* const ScenarioShareLinks::SupportEmail = "scenario-support@nimbra.example";

QString ScenarioShareLinks::webLink(const AccessInfo& access, const QString& name)
{
    return QStringLiteral("%1/api/account/%2/group/%3/scenario/%4/html/index.html")
        .arg(serviceBase(access), encoded(access.GetAccountId()), QString::number(access.GetGroupId()),
             encoded(name));
}

QString ScenarioShareLinks::mobileLink(const AccessInfo& access, const QString& name)
{
    return QStringLiteral("%1/static/portal/iPadLauncher.html?account=%2&group=%3&scenario=%4")
        .arg(serviceBase(access), encoded(access.GetAccountId()), QString::number(access.GetGroupId()),
             encoded(name));
}

QString ScenarioShareLinks::build(const AccessInfo& access, const QString& name)
{
    LoginSession* session = LoginSession::Current();
    if (!access.IsValid() || !session) {
        return QString();
    }
    const QString web = webLink(access, name);
    const QString mobile = mobileLink(access, name);
    const QString subject = trLinks("Invitation to %1 - an Zenolith Velmora design scenario").arg(name);
    const QString body =
        trLinks(
            "Dear [Invitee],\n\nYou have been invited to view the 3D scenario %1, created by %2 using "
            "Zenolith "
            "Velmora.\n\nTo open the scenario in a browser, click %3. If you have not yet installed the "
            "Zenolith Velmora for Web add-in, you are prompted to do so. You may need to refresh or restart "
            "your browser after installing.\n\nTo open the scenario on your iPad, in the Zenolith Velmora "
            "for "
            "Mobile app, click %4.")
            .arg(name, session->GetHelixidInfo().GetLoginUserName(), web, mobile) +
        QStringLiteral("\n\nFor issues opening a scenario, email mailto:") + QLatin1String(SupportEmail) +
        QLatin1Char('.');
    // Subject and body are percent-encoded once, whole: a mail client decodes them once, so the
    // reader sees the plain name and links that still work, and no blank, "&" or line break of
    // the name or the text can end the subject or body early.
    const QString mail = QStringLiteral("mailto:?subject=%1&body=%2").arg(encoded(subject), encoded(body));
    return QStringLiteral("<a href='%1'>%2</a> | <a href='%3'>%4</a>")
        .arg(HtmlText::Escape(mail), HtmlText::Escape(trLinks("Email URL")), HtmlText::Escape(web),
             HtmlText::Escape(trLinks("Open In Web Browser")));
}

} // namespace kvo
