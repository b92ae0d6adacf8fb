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
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Frame/NetworkSettings.h"

#include <atomic>
#include <memory>

namespace ymrtest {

class TestSession
{
public:
    TestSession(const NimbraLocal::Session& session, const QString& loginName, int transferTimeout = 20000)
        : m_state(std::make_shared<State>())
    {
        m_state->session = session;
        m_state->signer.token = session.token;
        m_state->signer.tokenSecret = session.secret;
        auto state = m_state;
        kvo::ServiceHooks::SetLoginValid([state] { return !state->expired.load(); });
        kvo::ServiceHooks::SetCredentials([state](const QString& account, QString& user, QString& password) {
            user = QStringLiteral("%1..%2.%3")
                       .arg(account, state->session.userId, QString::fromLatin1(state->session.token));
            password = QString::fromLatin1(state->session.secret);
        });
        kvo::ServiceHooks::SetAccessToken([state](QByteArray& token, QByteArray& secret) {
            token = state->session.token;
            secret = state->session.secret;
        });
        kvo::ServiceHooks::SetIdentity([state, loginName] {
            kvo::HelixidInfo identity;
            identity.SetUserId(state->session.userId);
            identity.SetLoginUserName(loginName);
            return identity;
        });
        kvo::ServiceHooks::SetLocale([] { return QStringLiteral("en_GB"); });
        kvo::ServiceHooks::SetSignRequest([state](const QUrl& url, int method) {
            static const char* const verbs[] = {"GET", "POST", "", "PUT", "DELETE"};
            return state->signer.Sign(method >= 0 && method <= 4 ? verbs[method] : "", url);
        });
        kvo::ServiceHooks::SetLoginExpired([state] {
            state->expired = true;
            ++state->expiredMarks;
        });
        kvo::NetworkSettings settings;
        settings.SetTestingMode(true);
        settings.SetTransferTimeout(transferTimeout);
        kvo::NetworkSettings::SetCurrent(settings);
    }
    ~TestSession()
    {
        kvo::ServiceHooks::Reset();
        kvo::NetworkSettings::SetCurrent(kvo::NetworkSettings());
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    int ExpiredMarks() const { return m_state->expiredMarks; }
    OAuthTestSigner& Signer() { return m_state->signer; }

private:
    struct State
    {
        NimbraLocal::Session session;
        OAuthTestSigner signer;
        std::atomic<bool> expired{false};
        std::atomic<int> expiredMarks{0};
    };
    std::shared_ptr<State> m_state;
};

} // namespace ymrtest
