/*
 * Turns a login and password into a JSON POST and the reply into a token pair and identity.
 * Initialize has to run before Execute, because GetRequestUrl reads the host back from the access
 * info stored there. ParseReplyData then fills the members behind the accessors.
 */
#include "tools/service_check/SignOnOperation.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ymrtools {

SignOnOperation::SignOnOperation()
    : kvo::HttpOperation(QStringLiteral("signon"), QStringLiteral("2.0.0"), POST,
                         QStringLiteral("application/json"), false)
{
}

void SignOnOperation::Initialize(const QString& serviceHost, const QString& login, const QString& password)
{
    kvo::AccessInfo access;
    access.SetServiceHost(serviceHost);
    kvo::HttpOperation::Initialize(access, true);
    SetPath(QStringLiteral("/sso/token"));
    // QJsonDocument does the escaping, so a password a"b is sent as a\"b.
    const QJsonObject body{{QStringLiteral("LoginName"), login}, {QStringLiteral("Password"), password}};
    AddPostData(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

QUrl SignOnOperation::GetRequestUrl(bool) const
{
    QUrl url = kvo::AccessInfo::ServiceUrl(GetAccessInfo().GetServiceHost());
    // Setting a path on an empty QUrl would make it a valid relative URL and hide the bad host.
    if (url.isValid()) {
        url.setPath(GetPath());
    }
    return url;
}

void SignOnOperation::ParseReplyData(QNetworkReply* reply)
{
    m_token.clear();
    m_secret.clear();
    m_userId.clear();
    m_email.clear();
    kvo::HttpOperation::ParseReplyData(reply);
    // A body that is not a JSON object yields an empty object, so all four fields end up empty.
    const QJsonObject session = QJsonDocument::fromJson(GetReplyData()).object();
    m_token = session.value(QStringLiteral("AccessToken")).toString().toLatin1();
    m_secret = session.value(QStringLiteral("AccessTokenSecret")).toString().toLatin1();
    // Only a JSON string is taken: a numeric 42 would leave this empty.
    m_userId = session.value(QStringLiteral("UserId")).toString();
    m_email = session.value(QStringLiteral("UserEmail")).toString();
}

} // namespace ymrtools
