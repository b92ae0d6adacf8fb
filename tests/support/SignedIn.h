#pragma once
// Stands in for the login manager while a test runs: a signed-in user whose git credentials
// are given, or nobody. Restores the defaults (nobody signed in) on destruction.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/LoginSession.h"

namespace ymrtest {

class SignedIn : public kvo::LoginSession
{
public:
    explicit SignedIn(bool signedIn = true, QString user = QStringLiteral("gituser"),
                      QString password = QStringLiteral("gitpass"))
        : m_signedIn(signedIn), m_user(std::move(user)), m_password(std::move(password))
    {
        kvo::LoginSession::Use(this);
    }
    ~SignedIn() override { kvo::LoginSession::Release(this); }
    SignedIn(const SignedIn&) = delete;
    SignedIn& operator=(const SignedIn&) = delete;

    bool IsLoginValid() const override { return m_signedIn; }
    void GetCredentials(const QString&, QString& user, QString& password) const override
    {
        user = m_user;
        password = m_password;
    }
    QString SignRequest(const QUrl&, int) override { return QString(); }
    void GetAccessToken(QByteArray& token, QByteArray& secret) const override
    {
        token.clear();
        secret.clear();
    }
    kvo::HelixidInfo GetHelixidInfo() const override { return kvo::HelixidInfo(); }
    void SetGitUsernamePasswordEnvVars() override {}
    void OnLoginExpired() override {}

private:
    bool m_signedIn;
    QString m_user;
    QString m_password;
};

} // namespace ymrtest
