#pragma once
// The sign-on service's token endpoint "https://<host>/sso/token": POST with the user's name and
// password (a form) gives a session's access-token pair and the user's identity; DELETE, signed
// with the session, ends it. Each call waits in a local event loop for at most the timeout.
//
// Blocking; any thread with an event loop (the calls make and destroy their own network access
// manager). Passwords and tokens never reach a log line or an error text.

#include <QDateTime>
#include <QSslConfiguration>
#include <QString>

namespace Quorvane::WebServices {

class SignOnClient
{
public:
    struct Session
    {
        QString accessToken;
        QString accessTokenSecret;
        QString userId;
        QString loginUserName;
        QString userEmail;
        QString firstName;
        QString lastName;
        QDateTime expiresAt;
    };

    // host: "name[:port]"; ssl: the TLS configuration of every call; timeout in milliseconds.
    SignOnClient(QString host, QSslConfiguration ssl, int timeout);

    // True with session filled when the service accepted the credentials; false with the reason
    // (the service's message for a refusal, the network error otherwise).
    bool SignIn(const QString& login, const QString& password, Session& session, QString* error) const;
    // Ends the session whose request signature is authorization ("OAuth ..."); true on 2xx.
    bool SignOut(const QByteArray& authorization, QString* error) const;

    // The endpoint's URL.
    QUrl TokenUrl() const;

private:
    QString m_host;
    QSslConfiguration m_ssl;
    int m_timeout;
};

} // namespace Quorvane::WebServices
