#pragma once
// Who calls the service and for which operation: locale, the access-token pair, account, the
// user's identity ids and the operation's name and version. Sent as JSON (JsonUtil) in the
// header of unsigned JSON requests, and without the tokens as a form field. Holds the token
// secret: never log it.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ClientInfo
{
public:
    ClientInfo();
    ClientInfo(const ClientInfo& other);
    ClientInfo& operator=(const ClientInfo& other);
    ~ClientInfo();

    const QString& GetLocale() const { return m_locale; }
    const QString& GetTokenKey() const { return m_tokenKey; }
    const QString& GetTokenSecret() const { return m_tokenSecret; }
    const QString& GetAccountId() const { return m_accountId; }
    const QString& GetUserEmail() const { return m_userEmail; }
    const QString& GetHelixidId() const { return m_helixidId; }
    const QString& GetQuorvaneId() const { return m_quorvaneId; }
    const QString& GetOpName() const { return m_opName; }
    const QString& GetOpVersion() const { return m_opVersion; }
    void SetLocale(const QString& value) { m_locale = value; }
    void SetTokenKey(const QString& value) { m_tokenKey = value; }
    void SetTokenSecret(const QString& value) { m_tokenSecret = value; }
    void SetAccountId(const QString& value) { m_accountId = value; }
    void SetUserEmail(const QString& value) { m_userEmail = value; }
    void SetHelixidId(const QString& value) { m_helixidId = value; }
    void SetQuorvaneId(const QString& value) { m_quorvaneId = value; }
    void SetOpName(const QString& value) { m_opName = value; }
    void SetOpVersion(const QString& value) { m_opVersion = value; }

private:
    QString m_locale;
    QString m_tokenKey;
    QString m_tokenSecret;
    QString m_accountId;
    QString m_userEmail;
    QString m_helixidId;
    QString m_quorvaneId;
    QString m_opName;
    QString m_opVersion;
};

} // namespace kvo
