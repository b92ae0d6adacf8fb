#pragma once
// Signs a user on at the service's token endpoint ("/sso/token") through the request frame and
// reads the session's token pair and identity. For the command-line tool only: the plug-in signs
// on through its login manager.

#include "service_plugin/Operations/Http/HttpOperation.h"

#include <QByteArray>
#include <QString>

namespace ymrtools {

class SignOnOperation : public kvo::HttpOperation
{
public:
    SignOnOperation();

    // Waits. The password goes only into the request body.
    void Initialize(const QString& serviceHost, const QString& login, const QString& password);
    QUrl GetRequestUrl(bool withQuery) const override;

    // After a successful Execute; empty otherwise.
    const QByteArray& Token() const { return m_token; }
    const QByteArray& Secret() const { return m_secret; }
    const QString& UserId() const { return m_userId; }
    const QString& Email() const { return m_email; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    QByteArray m_token;
    QByteArray m_secret;
    QString m_userId;
    QString m_email;
};

} // namespace ymrtools
