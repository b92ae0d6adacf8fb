#pragma once
// The plug-in's sign-in state (source "Managers\LoginManager"): the service settings, the check
// that the service answers (heartbeat), the set-up of the sign-on layer (WebServicesKit), the
// signed-in user's identity and access-token pair, git credentials, request signatures, sign-in,
// sign-out and the expired session; and three test identities (Reader, Author, Publisher) that
// the built-in service test suite may put in place of the signed-in user.
//
// Contract for the rest of the plug-in:
// - Signed in (IsLoginValid) means: the sign-on layer is set up, it reports a valid login, and the
//   session is not marked expired. OnLoginExpired marks it (any thread, e.g. a worker whose request
//   met a 401); OnLogin and SignIn clear the mark.
// - The getters (IsLoginValid, GetHelixidInfo, GetCredentials, GetAccessToken, GetConsumerToken,
//   SignRequest, SetGitUsernamePasswordEnvVars) may be called from any thread. Everything else
//   runs on the GUI thread, where the manager lives; OnLoginExpired moves its user-interface steps
//   there itself.
// - It is the LoginSession that the records, the request frame and the operations ask once its
//   owner hands it over (LoginSession::Use); it takes itself back when destroyed.
// - Signals tell the owners of cached user data when to load, save and drop it: SignedIn after a
//   sign-in, AboutToSignOut while the session still holds, SignedOut and SessionExpired after
//   (the last two on the GUI thread).
// - Git credentials reach git only through the environment of git child processes
//   (GitEnvironment), never the plug-in's own process. Tokens and passwords are never logged.
//
// Settings read (host settings object, not owned; may be null, then the defaults hold):
// "HelixidStaging" (false), "ServiceEnabled" (true), "ShowTestingMenu" (false), "ServiceTimeout"
// (5000 ms, the heartbeat's limit), "ServiceHost" (through AccessManager) and the consumer
// credentials of the sign-on layer: "HelixidConsumerKey", "HelixidConsumerSecret",
// "HelixidStagingConsumerKey", "HelixidStagingConsumerSecret" (defaults: the sm_* values).
//
// Failures: the message boxes of OnLogin (shown only when the host is interactive, else logged);
// the slots (OnLogin, OnLogout, the expired session's steps) let no exception out: its message is
// shown the same way and the user is left signed out (a sign-on layer that cannot be set up, e.g.
// for a missing key store, stays unset). SignIn and the test-identity calls raise
// ServiceException.

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/ServicePluginExport.h"

#include "WebServicesKit/WebServicesTypes.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <utility>

class QSettings;

namespace Quorvane::WebServices {
class WebServicesManager;
}
namespace Quorvane::WebServicesUI {
class WebServicesUIManager;
}

namespace kvo {

class UnitTestAuthentication;

class YMR_SERVICE_EXPORT LoginManager : public QObject, public LoginSession
{
    Q_OBJECT
public:
    using TokenPair = std::pair<QByteArray, QByteArray>;

    // Default consumer credentials of the two configurations (those of the local service).
    static const QString sm_consumerKeyProductionVal;
    static const QString sm_consumerSecretProductionVal;
    static const QString sm_consumerKeyStagingVal;
    static const QString sm_consumerSecretStagingVal;
    static const QString sm_loginStateSemaphoreName;
    static const QString sm_heartbeatUrl;

    // Reads the settings and creates the three test identities; talks to nobody yet.
    explicit LoginManager(QSettings* settings);
    ~LoginManager() override;

    // When the service is enabled: the heartbeat, and when it answers, the sign-on set-up (which
    // restores an earlier sign-in). A sign-on layer that cannot be set up is logged and leaves the
    // user signed out.
    void Initialize();

    bool IsStaging() const { return m_staging; }
    bool IsServiceEnabled() const { return m_serviceEnabled; }
    bool IsTestingMode() const { return m_showTestingMenu; }
    int GetServiceTimeout() const { return m_serviceTimeout; }
    bool IsServiceReachable() const { return m_serviceReachable; }
    void SetServiceReachable(bool reachable) { m_serviceReachable = reachable; }
    // The service host that the heartbeat and the sign-on layer use.
    QString GetServiceHost() const;

    bool IsLoginValid() const override;
    bool IsLoginExpired() const { return m_loginExpired; }

    // The active test identity's, else the signed-in user's, else an empty record.
    HelixidInfo GetHelixidInfo() const override;
    // Git user name "<accountId>..<user id>.<token>" and password (the token secret) of the active
    // identity; with nobody signed in "<accountId>..." and "".
    void GetCredentials(const QString& accountId, QString& userName, QString& password) const override;
    // Puts the credentials for an empty account id (or empty values when nobody is logged in) into
    // the environment of git child processes as WRGAPUN and WRGAPPW. Nothing before the sign-on
    // layer is set up.
    void SetGitUsernamePasswordEnvVars() override;
    // Pairs are left as they are when there is nothing to hand out.
    void GetConsumerToken(TokenPair& token) const;
    void GetAccessToken(TokenPair& token) const;
    void GetAccessToken(QByteArray& token, QByteArray& secret) const override;
    // The "Authorization" value for a request; "" before the sign-on layer is set up.
    QString SignRequest(QUrl url, const Quorvane::WebServices::RequestParam* params, int paramCount,
                        Quorvane::WebServices::HttpMethod method, Quorvane::WebServices::ParsingMode mode);
    // The same with the query items signed and no further parameters.
    QString SignRequest(const QUrl& url, int method) override;

    // Sign-in without a dialog, for scripts and tests: with an empty login the sign-on layer's
    // own credentials of a host without user (its environment). A different user than the one
    // signed in is signed in in their place. Raises 0xB00 when the service is disabled or
    // unreachable, 0x102 when the service refuses the credentials.
    void SignIn(const QString& login = QString(), const QString& password = QString());

    // Test identities (testing only; each logs a warning).
    void SetUpUserConfigurations();
    // Signs the role's test user in beside the signed-in user (whose session stays); without
    // credentials those of the sign-on layer's run without a user. Raises 0x102 for another role
    // or refused credentials.
    void SetUpUserConfiguration(const QString& role);
    void SetUpUserConfiguration(const QString& role, const QString& login, const QString& password);
    bool IsUserConfigurationSetup(const QString& role) const;
    void SwitchUserConfiguration(const QString& role);
    // Tells whether the built-in test suite is running; switching identities needs it. Unset:
    // never running.
    void SetTestRunCheck(std::function<bool()> check) { m_testRunCheck = std::move(check); }

signals:
    void SignedIn();
    void AboutToSignOut();
    void SignedOut();
    void SessionExpired();

public slots:
    void OnLogin();
    void OnLogout();
    void OnLoginExpired() override;
    void Timeout();
    void Finished();

private:
    bool CheckServiceNetwork();
    void InitializeWebServices();
    void ReadAccessToken();
    void AuthenticateTestUser(UnitTestAuthentication* identity, const QString& login,
                              const QString& password);

    // Steps shared by OnLogin and SignIn once the service is enabled: clears the expired mark,
    // repeats the heartbeat when needed. False with the reason when the service is unreachable or
    // the sign-on layer is missing.
    bool prepareSignIn(QString& reason);
    // InitializeWebServices; a failure (a missing or broken key store) is logged and leaves the
    // sign-on layer unset, so nobody is signed in.
    void setUpSignOn();
    // The steps of OnLogin.
    void signInFromHost();
    // Ends the session and clears the git credentials; throws what fails.
    void signOut();
    // Inside a slot's catch: the user is shown the exception's message under title (logged when
    // nobody is there), and the state is a sign-out's (session ended, git credentials cleared,
    // SignedOut sent). Never throws.
    void failSlot(const QString& title);
    // Reads the tokens of a new sign-in and tells the owners of user data; a state that does not
    // decrypt signs the user out again (false, logged).
    bool completeSignIn();
    void expireOnGuiThread();
    // Reads the access token; a state that cannot be decrypted leaves the user signed out.
    void readAccessTokenOrSignOut();
    QString consumerKey(bool staging) const;
    QString consumerSecret(bool staging) const;
    UnitTestAuthentication* identityFor(const QString& role) const;

    QSettings* m_settings;
    bool m_staging;
    std::atomic<bool> m_loginExpired{false};
    std::atomic<bool> m_heartbeatTimedOut{false};
    std::atomic<bool> m_serviceReachable{false};
    bool m_serviceEnabled;
    bool m_showTestingMenu;
    int m_serviceTimeout;
    std::atomic<Quorvane::WebServices::WebServicesManager*> m_webServicesManager{nullptr};
    std::atomic<Quorvane::WebServicesUI::WebServicesUIManager*> m_webServicesUIManager{nullptr};
    mutable QMutex m_tokenMutex;
    TokenPair m_consumerToken;
    TokenPair m_accessToken;
    QTimer m_heartbeatTimer;
    QEventLoop m_eventLoop;
    std::atomic<UnitTestAuthentication*> m_activeIdentity{nullptr};
    UnitTestAuthentication* m_readerIdentity;
    UnitTestAuthentication* m_authorIdentity;
    UnitTestAuthentication* m_publisherIdentity;
    std::atomic<bool> m_expiryQueued{false};
    std::function<bool()> m_testRunCheck;
};

} // namespace kvo
