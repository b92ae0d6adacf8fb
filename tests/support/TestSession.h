#pragma once
// Stands in for the login manager with a real session of nimbra-local while a test runs: signed
// in; git credentials "<account>..<user id>.<token>" with the token secret as password; the token
// pair and identity for the client-info header; requests signed by the test signer; an expired
// mark that signs the session out (IsLoginValid false) and is counted. Also switches the request
// frame to testing mode (the test certificate trusted) with the given transfer timeout. Restores
// the defaults when destroyed.

#include "support/NimbraLocal.h"
#include "support/OAuthTestSigner.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Frame/NetworkSettings.h"

#include <atomic>

namespace ymrtest {

class TestSession : public kvo::LoginSession
{
public:
    TestSession(const NimbraLocal::Session& session, const QString& loginName, int transferTimeout = 20000)
        : m_session(session), m_loginName(loginName)
    {
        m_signer.token = session.token;
        m_signer.tokenSecret = session.secret;
        kvo::LoginSession::Use(this);
        kvo::NetworkSettings settings;
        settings.SetTestingMode(true);
        settings.SetTransferTimeout(transferTimeout);
        kvo::NetworkSettings::SetCurrent(settings);
    }
    ~TestSession() override
    {
        kvo::LoginSession::Release(this);
        kvo::NetworkSettings::SetCurrent(kvo::NetworkSettings());
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    int ExpiredMarks() const { return m_expiredMarks; }
    OAuthTestSigner& Signer() { return m_signer; }

    bool IsLoginValid() const override { return !m_expired.load(); }
    void GetCredentials(const QString& account, QString& user, QString& password) const override
    {
        user =
            QStringLiteral("%1..%2.%3").arg(account, m_session.userId, QString::fromLatin1(m_session.token));
        password = QString::fromLatin1(m_session.secret);
    }
    QString SignRequest(const QUrl& url, int method) override
    {
        static const char* const verbs[] = {"GET", "POST", "", "PUT", "DELETE"};
        return m_signer.Sign(method >= 0 && method <= 4 ? verbs[method] : "", url);
    }
    void GetAccessToken(QByteArray& token, QByteArray& secret) const override
    {
        token = m_session.token;
        secret = m_session.secret;
    }
    kvo::HelixidInfo GetHelixidInfo() const override
    {
        kvo::HelixidInfo identity;
        identity.SetUserId(m_session.userId);
        identity.SetLoginUserName(m_loginName);
        return identity;
    }
    // Tests that run git put its credentials in place themselves.
    void SetGitUsernamePasswordEnvVars() override {}
    void OnLoginExpired() override
    {
        m_expired = true;
        ++m_expiredMarks;
    }

private:
    NimbraLocal::Session m_session;
    QString m_loginName;
    OAuthTestSigner m_signer;
    std::atomic<bool> m_expired{false};
    std::atomic<int> m_expiredMarks{0};
};

} // namespace ymrtest
