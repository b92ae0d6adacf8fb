// The sign-in against nimbra-local: heartbeat, headless sign-in, the login state restored on the
// next run, states that cannot be read, sign-out, expired sessions, signed requests, git
// credentials and the test identities.

#include "support/LogCapture.h"
#include "support/NimbraLocal.h"
#include "support/ServiceErrors.h"
#include "support/SignOnState.h"
#include "support/TestOperation.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/SecurityManager.h"

#include "WebServicesKit/LoginState.h"
#include "WebServicesKit/WebServicesManager.h"
#include "WebServicesKit/WebServicesUIManager.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Git/GitEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

using ymrtest::codeOf;

using kvo::LoginManager;
using ymrtest::NimbraLocal;

// Runs login managers against the local test server and compares what a manager reports with what
// the server answers to its tokens and with what is left in the state file, the git environment
// and the log. The fixture owns the settings, the sign-on state and the key store, so a second
// Started() in a test plays the next run of the program. Server faults and expired sessions are
// set between calls to force the failure paths. Tests that send through Echo() first register
// their manager with LoginSession::Use().
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

class LoginManagerTest : public ymrtest::NimbraLocalTest
{
protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        m_state = std::make_unique<ymrtest::SignOnState>();
        // An ini file in the test's own directory: each test starts from the values below,
        // whatever is set on the machine.
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        m_settings->setValue("ServiceHost", Server().Host());
        m_settings->setValue("ShowTestingMenu", true);
        m_settings->setValue("HelixidConsumerKey", "test-consumer");
        m_settings->setValue("HelixidConsumerSecret", "test-consumer-secret");
        // Held by the fixture and not by a manager, so that a test can take the key store away
        // while its manager lives on.
        m_security = std::make_unique<kvo::SecurityManager>();
        kvo::NetworkSettings network;
        network.SetTestingMode(true);
        kvo::NetworkSettings::SetCurrent(network);
    }
    // Takes back what outlives a test. The logout comes first, while the key store and the sign-on
    // state still exist. The login session is cleared because the manager registered there was a
    // local of the test body and is already destroyed.
    void TearDown() override
    {
        Quorvane::WebServices::WebServicesManager::GetInstance()->Logout();
        kvo::LoginSession::Use(nullptr);
        kvo::NetworkSettings::SetCurrent(kvo::NetworkSettings());
        kvo::GitEnvironment::Clear();
        m_security.reset();
        m_state.reset();
    }

    // Settings and server faults that are to affect the start-up must be in place before this
    // call. The manager gets a bare pointer to the fixture's settings, so it must not outlive the
    // fixture.
    std::unique_ptr<LoginManager> Started()
    {
        auto manager = std::make_unique<LoginManager>(m_settings.get());
        manager->Initialize();
        return manager;
    }

    // The session's tokens as the client-info header carries them open /dev/echo.
    int EchoStatus(const LoginManager::TokenPair& token)
    {
        // Sent by the test itself and not through a manager, so the status tells whether the
        // server still accepts the tokens: 200 while the session lives, 401 after a sign-out.
        NimbraLocal::Session session;
        session.token = token.first;
        session.secret = token.second;
        return Server()
            .Call("GET", "/dev/echo", {}, {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(session)}})
            .status;
    }

    // Sends the request through a service operation, the way the plugin does, with or without a
    // signature. The result is that of Execute(), which is false once the session has expired; the
    // reply is filled in whatever the result.
    bool Echo(bool sign, QJsonObject* reply = nullptr)
    {
        ymrtest::TestOperation op(ymrtest::TestOperation::GET, QStringLiteral("application/json"), sign);
        op.Initialize(kvo::AccessInfo(QStringLiteral("Test Town"), Server().Host(), kAccount), true,
                      QStringLiteral("/dev/echo"));
        const bool ok = op.Execute();
        if (reply) {
            *reply = QJsonObject::fromVariantMap(op.JsonMap());
        }
        return ok;
    }

    // Declared first and so destroyed last: QSettings may still write host.ini when it is
    // destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<ymrtest::SignOnState> m_state;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<kvo::SecurityManager> m_security;
};

// Starts a new manager for each behaviour of the server. Even a 204, a success in HTTP terms, does
// not count as reachable.
TEST_F(LoginManagerTest, HeartbeatCountsOnlyA200WithinTheTimeout)
{
    const struct
    {
        const char* name;
        QJsonObject fault;
        bool reachable;
    } cases[] = {
        {"200", {}, true},
        {"204", {{"Path", "/dev/heartbeat.py"}, {"Status", 204}}, false},
        {"301", {{"Path", "/dev/heartbeat.py"}, {"Status", 301}}, false},
        {"no answer in time", {{"Path", "/dev/heartbeat.py"}, {"DelayMs", 5000}}, false},
        {"dropped", {{"Path", "/dev/heartbeat.py"}, {"Drop", true}}, false},
    };
    // The limit of 400 ms stands against a delay of 5000 ms. The bound of 4000 ms below lies
    // between the two, which leaves room for a slow machine but still fails a manager that waits
    // for the late answer.
    m_settings->setValue("ServiceTimeout", 400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the fault of the previous case, so that each case meets only its own.
        Server().ClearFaults();
        if (!c.fault.isEmpty()) {
            Server().AddFault(c.fault);
        }
        QElapsedTimer clock;
        clock.start();
        const auto manager = Started();
        EXPECT_EQ(manager->IsServiceReachable(), c.reachable);
        // A silent service costs the time limit, not the length of its silence.
        EXPECT_LT(clock.elapsed(), 4000);
    }
    // The late heartbeat is logged when its delay ends: wait for it, so it does not land in the
    // next test's request log.
    QElapsedTimer wait;
    wait.start();
    // Counts the heartbeats logged with status 200. Two are awaited: the one of the first case and
    // the delayed one, which has no status of its own in its fault. The 204 and 301 entries do not
    // count.
    const auto answered = [this] {
        int count = 0;
        for (const QJsonValue& entry : Server().RequestLog()) {
            count += entry.toObject().value("Path").toString() == "/dev/heartbeat.py" &&
                     entry.toObject().value("Status").toInt() == 200;
        }
        return count;
    };
    // Running out of the 15 seconds fails nothing, as the checks of this test are already done.
    while (answered() < 2 && wait.elapsed() < 15000) {
        QThread::msleep(50);
    }
}

// The empty request log at the end is the real proof: even a single heartbeat would show up there.
TEST_F(LoginManagerTest, ADisabledServiceIsNeverAsked)
{
    m_settings->setValue("ServiceEnabled", false);
    ymrtest::LogCapture log;
    const auto manager = Started();
    EXPECT_FALSE(manager->IsServiceReachable());
    EXPECT_FALSE(manager->IsLoginValid());
    // SignIn() reports the refusal to its caller by throwing, while the slot below has no caller
    // to tell and must not throw.
    EXPECT_EQ(codeOf([&] { manager->SignIn("admin.ann", "ann-pass"); }), 0xB00);
    manager->OnLogin(); // no user to see a message box: logged
    EXPECT_TRUE(log.contains(40000, "Service Disabled"));
    EXPECT_TRUE(Server().RequestLog().isEmpty());
}

TEST_F(LoginManagerTest, ALoginWhoseSignOnCannotBeSetUpTellsTheUserAndLeavesThemSignedOut)
{
    // Unreachable at start-up, so the sign-on layer is set up only by the Login command.
    Server().AddFault({{"Path", "/dev/heartbeat.py"}, {"Status", 204}});
    const auto manager = Started();
    ASSERT_FALSE(manager->IsServiceReachable());
    Server().ClearFaults();
    // Taken away only after the start-up, so that the Login command is the first to miss it.
    m_security.reset(); // no key store: the consumer credentials cannot be encrypted

    kvo::KvoApplication app;
    // Makes the slot show a message box, which the timer below has to answer.
    app.SetInteractive(true);
    QString shown;
    QTimer closer; // answers the message box the slot shows
    closer.setInterval(20);
    // The modal box keeps OnLogin() waiting in an event loop of its own, and the timer fires
    // inside that loop. Without it the test would hang. The text is read before accept(), because
    // the box is out of reach once the slot returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + ": " + box->text();
            box->accept();
        }
    });
    closer.start();
    ymrtest::LogCapture log;
    EXPECT_NO_THROW(manager->OnLogin());
    closer.stop();

    // The heartbeat now succeeds, so what the user is told about is the failed set-up of the
    // sign-on and not a silent server.
    EXPECT_TRUE(manager->IsServiceReachable());
    EXPECT_TRUE(shown.startsWith("Service Unavailable: ")) << shown.toStdString();
    EXPECT_TRUE(log.contains(40000, "Encryption failed")) << "the reason is in the log";
    EXPECT_FALSE(manager->IsLoginValid());
    EXPECT_FALSE(kvo::AccessInfo(QString(), Server().Host(), kAccount).IsValid());
}

// The inner block destroys the first manager before the second one starts. The token pair is
// declared outside it, to be compared with the restored one.
TEST_F(LoginManagerTest, HeadlessSignInWritesAPrivateStateThatTheNextRunRestores)
{
    LoginManager::TokenPair token;
    {
        const auto manager = Started();
        ASSERT_TRUE(manager->IsServiceReachable());
        EXPECT_FALSE(manager->IsLoginValid());
        QSignalSpy signedIn(manager.get(), &LoginManager::SignedIn);
        manager->SignIn("admin.ann", "ann-pass");
        EXPECT_TRUE(manager->IsLoginValid());
        EXPECT_EQ(signedIn.size(), 1);
        const kvo::HelixidInfo who = manager->GetHelixidInfo();
        EXPECT_EQ(who.GetUserId(), "501");
        EXPECT_EQ(who.GetLoginUserName(), "admin.ann");
        EXPECT_EQ(who.GetUserEmail(), "ann@nimbra.test");
        EXPECT_EQ(who.GetFirstName() + " " + who.GetLastName(), "Ann Admin");
        manager->GetAccessToken(token);
        EXPECT_EQ(EchoStatus(token), 200);
        LoginManager::TokenPair consumer;
        manager->GetConsumerToken(consumer);
        EXPECT_EQ(consumer.first, "test-consumer");
    }
    // Only the two read bits are masked out, and neither may be set: other accounts on the machine
    // must not read the kept tokens.
    EXPECT_EQ(QFileInfo(m_state->LoginStateFile()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    Quorvane::WebServices::LoginRecord kept;
    ASSERT_TRUE(Quorvane::WebServices::LoginStateFile(m_state->LoginStateFile())
                    .Find("test-consumer", Server().Host(), kept));
    // The file must not hold the token as it is sent to the server.
    EXPECT_NE(kept.accessToken.toLatin1(), token.first);

    const auto next = Started();
    EXPECT_TRUE(next->IsLoginValid());
    EXPECT_EQ(next->GetHelixidInfo().GetLoginUserName(), "admin.ann");
    LoginManager::TokenPair restored;
    next->GetAccessToken(restored);
    // The same pair means that the old session goes on and no new one was opened.
    EXPECT_EQ(restored, token);
}

// Spoils the kept state in two ways. Each time the next start must not throw, must log a warning,
// must hand out no token and must still allow a new sign-in.
TEST_F(LoginManagerTest, ALoginStateThatCannotBeDecryptedLeavesTheUserSignedOut)
{
    using Quorvane::WebServices::LoginStateFile;
    // This is well-formed Base64, so the value can be decoded and it is the decryption that fails.
    const QByteArray foreign = QByteArray(256, 'x').toBase64();
    const struct
    {
        const char* name;
        // Changes the state that the sign-in left.
        std::function<void(const QString& path, const QString& host)> spoil;
    } cases[] = {
        {"own record spoilt",
         [&](const QString& path, const QString& host) {
             Quorvane::WebServices::LoginRecord r;
             ASSERT_TRUE(LoginStateFile(path).Find("test-consumer", host, r));
             // Only the secret is replaced and the access token stays readable, so one bad half is
             // enough to lose the login.
             r.accessTokenSecret = QString::fromLatin1(foreign);
             ASSERT_TRUE(LoginStateFile(path).Put(r));
         }},
        {"a further product without host",
         [&](const QString& path, const QString&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             QByteArray text = file.readAll();
             file.close();
             // The record left by the sign-in stays intact. The added product has the same key but
             // no host, and its unreadable values alone must leave the user signed out.
             text.replace("</LoginState>", "<Product ProductKey=\"test-consumer\"><AccessToken>" + foreign +
                                               "</AccessToken><AccessTokenSecret>" + foreign +
                                               "</AccessTokenSecret></Product></LoginState>");
             // The file is closed when the lambda ends, so the new text is complete before the
             // next manager reads it.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(text);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Started()->SignIn("reader.rob", "rob-pass");
        c.spoil(m_state->LoginStateFile(), Server().Host());
        ymrtest::LogCapture log;
        std::unique_ptr<LoginManager> next;
        // An ASSERT, because after an exception the pointer would be null and the next line uses
        // it.
        ASSERT_NO_THROW(next = Started());
        EXPECT_FALSE(next->IsLoginValid());
        EXPECT_TRUE(log.contains(30000, "cannot be decrypted"));
        LoginManager::TokenPair token;
        next->GetAccessToken(token);
        EXPECT_TRUE(token.first.isEmpty());
        // A fresh sign-in works again.
        next->SignIn("reader.rob", "rob-pass");
        EXPECT_TRUE(next->IsLoginValid());
        // Ends the session, so that the second case does not start from the first one's login.
        next->OnLogout();
    }
}

TEST_F(LoginManagerTest, SignOutEndsTheSessionAndKeepsNothing)
{
    const auto manager = Started();
    manager->SignIn("reader.rob", "rob-pass");
    LoginManager::TokenPair token;
    manager->GetAccessToken(token);
    manager->SetGitUsernamePasswordEnvVars();
    // Makes sure there is a password to lose; otherwise the check after the sign-out would prove
    // nothing.
    ASSERT_FALSE(kvo::GitEnvironment::Value("WRGAPPW").isEmpty());

    QStringList order;
    // Both listeners note the login state at the moment of their signal, printed as 1 or 0. The
    // first signal comes while the session can still be used, the second when it is gone.
    QObject::connect(manager.get(), &LoginManager::AboutToSignOut, [&] {
        order << QStringLiteral("about to sign out, signed in: %1").arg(manager->IsLoginValid());
    });
    QObject::connect(manager.get(), &LoginManager::SignedOut, [&] {
        order << QStringLiteral("signed out, signed in: %1").arg(manager->IsLoginValid());
    });
    manager->OnLogout();
    EXPECT_EQ(order, QStringList({"about to sign out, signed in: 1", "signed out, signed in: 0"}));
    EXPECT_FALSE(manager->IsLoginValid());
    // The server refuses the old pair, so the session has ended there too and was not merely
    // forgotten on this side.
    EXPECT_EQ(EchoStatus(token), 401);
    EXPECT_TRUE(kvo::GitEnvironment::Value("WRGAPPW").isEmpty());
    EXPECT_FALSE(Started()->IsLoginValid()) << "nothing to restore";
}

TEST_F(LoginManagerTest, AFailedSignOutStillLeavesTheSignedOutState)
{
    // A listener that throws stands for any step of the sign-out that fails.
    const auto manager = Started();
    manager->SignIn("reader.rob", "rob-pass");
    manager->SetGitUsernamePasswordEnvVars();
    ASSERT_FALSE(kvo::GitEnvironment::Value("WRGAPPW").isEmpty());
    // The connection is kept so that it can be cut later. Until then the listener throws each time
    // a sign-out is announced.
    const QMetaObject::Connection refuse = QObject::connect(
        manager.get(), &LoginManager::AboutToSignOut, [] { throw std::runtime_error("listener failed"); });

    // Switching accounts: the old session could not be ended cleanly, so the call fails instead
    // of going on as if it had.
    EXPECT_ANY_THROW(manager->SignIn("admin.ann", "ann-pass"));
    // The exception leaves SignIn() before the second account takes over.
    EXPECT_EQ(manager->GetHelixidInfo().GetLoginUserName(), "reader.rob") << "still the first account";

    // The slot shows the failure and still leaves no session and no git credentials behind.
    manager->SignIn("reader.rob", "rob-pass");
    // Set anew, so that the empty value checked below can only come from OnLogout().
    manager->SetGitUsernamePasswordEnvVars();
    // Created only now, so the failed switch above cannot add to the count.
    QSignalSpy signedOut(manager.get(), &LoginManager::SignedOut);
    ymrtest::LogCapture log;
    manager->OnLogout();
    QObject::disconnect(refuse);
    EXPECT_TRUE(log.contains("listener failed"));
    EXPECT_FALSE(manager->IsLoginValid());
    EXPECT_TRUE(kvo::GitEnvironment::Value("WRGAPPW").isEmpty());
    // SignedOut is sent although a listener of the signal before it threw, so its own listeners
    // still learn that the session is over.
    EXPECT_EQ(signedOut.size(), 1);
}

TEST_F(LoginManagerTest, A401MarksTheSessionExpiredOnAnyThread)
{
    const auto manager = Started();
    kvo::LoginSession::Use(manager.get());
    QSignalSpy expired(manager.get(), &LoginManager::SessionExpired);
    // The second round begins with the session that the first one left expired, so its SignIn()
    // also has to clear the mark.
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker thread" : "GUI thread");
        manager->SignIn("admin.ann", "ann-pass");
        ASSERT_TRUE(manager->IsLoginValid());
        ASSERT_FALSE(manager->IsLoginExpired());
        // Shows that the request works with a live session, so that the later failure can be put
        // down to the expiry. The spy is then emptied of the previous round's signal.
        ASSERT_TRUE(Echo(false));
        expired.clear();

        Server().ExpireSessions();
        if (worker) {
            bool ok = true;
            // Joined before anything is checked, so the request is over and the mark is set. The
            // GUI thread has not yet handled its events, which is why the signal count is still 0
            // at that point.
            std::thread([&] { ok = Echo(false); }).join();
            EXPECT_FALSE(ok);
            EXPECT_TRUE(manager->IsLoginExpired()) << "marked at once";
            EXPECT_EQ(expired.size(), 0) << "the user-interface steps wait for the GUI thread";
            // Runs what the worker left for the GUI thread, and the count goes from 0 to 1. In the
            // other round the signal arrives during Echo() itself.
            QCoreApplication::processEvents();
        } else {
            EXPECT_FALSE(Echo(false));
        }
        EXPECT_TRUE(manager->IsLoginExpired());
        EXPECT_FALSE(manager->IsLoginValid());
        EXPECT_FALSE(kvo::AccessInfo(QString(), Server().Host(), kAccount).IsValid());
        EXPECT_EQ(expired.size(), 1);
    }
    // Signing in again clears the mark.
    manager->SignIn("admin.ann", "ann-pass");
    EXPECT_FALSE(manager->IsLoginExpired());
    EXPECT_TRUE(manager->IsLoginValid());
}

TEST_F(LoginManagerTest, SignedRequestsAreVerifiedByTheService)
{
    const auto manager = Started();
    kvo::LoginSession::Use(manager.get());
    manager->SignIn("admin.ann", "ann-pass");
    QJsonObject echo;
    ASSERT_TRUE(Echo(true, &echo));
    EXPECT_EQ(echo.value("Via").toString(), "Signed");
    EXPECT_EQ(echo.value("LoginName").toString(), "admin.ann");
    // The counter-check: the same session without a signature is reported as ClientInfo, so the
    // field really tells the two ways apart.
    ASSERT_TRUE(Echo(false, &echo));
    EXPECT_EQ(echo.value("Via").toString(), "ClientInfo");
}

TEST_F(LoginManagerTest, NoTokenPasswordOrSecretReachesTheLog)
{
    // Capturing starts before the manager exists, so that the lines of its start-up are searched
    // too.
    ymrtest::LogCapture log;
    const auto manager = Started();
    kvo::LoginSession::Use(manager.get());
    // Starts with two fixed secrets and grows by a token pair at each sign-in, which makes six in
    // the end.
    QList<QByteArray> secrets = {"ann-pass", "test-consumer-secret"};
    const auto signIn = [&] {
        manager->SignIn("admin.ann", "ann-pass");
        LoginManager::TokenPair token;
        manager->GetAccessToken(token);
        // An empty string is found in every line, so an empty token would make the search below
        // fail everywhere.
        ASSERT_FALSE(token.first.isEmpty());
        secrets << token.first << token.second;
    };
    signIn();
    EXPECT_TRUE(Echo(true));
    EXPECT_TRUE(Echo(false));
    manager->SetGitUsernamePasswordEnvVars();
    // Brings in the lines written for a refused request, and the second sign-in gives a new pair
    // to look for.
    Server().ExpireSessions();
    EXPECT_FALSE(Echo(false));
    signIn();
    manager->OnLogout();

    // With nothing captured, the loop below would pass without checking a line.
    ASSERT_TRUE(log.contains("Signed in as admin.ann")) << "the log was captured";
    for (const auto& line : log.lines()) {
        for (const QByteArray& secret : secrets) {
            EXPECT_EQ(line.message.find(secret.toStdString()), std::string::npos)
                << "a secret in: " << line.message;
        }
    }
}

TEST_F(LoginManagerTest, GitCredentialsReachOnlyGitChildren)
{
    m_settings->setValue("ServiceEnabled", false);
    Started()->SetGitUsernamePasswordEnvVars(); // no sign-on layer yet: nothing set
    EXPECT_TRUE(kvo::GitEnvironment::Names().isEmpty());
    m_settings->setValue("ServiceEnabled", true);

    const auto manager = Started();
    QString user;
    QString password;
    manager->GetCredentials(kAccount, user, password);
    // The user name has four parts joined by dots: account, an empty part, user id and token.
    // Signed out, the last two are empty as well, which leaves the account and three dots.
    EXPECT_EQ(user, kAccount + "...");
    EXPECT_EQ(password, "");
    manager->SetGitUsernamePasswordEnvVars();
    EXPECT_EQ(kvo::GitEnvironment::Names(), QStringList({"WRGAPPW", "WRGAPUN"}));
    // Signed out, the variables are listed but empty, unlike the first call above, which set none.
    EXPECT_EQ(kvo::GitEnvironment::Value("WRGAPUN"), "");

    manager->SignIn("admin.ann", "ann-pass");
    LoginManager::TokenPair token;
    manager->GetAccessToken(token);
    manager->GetCredentials(kAccount, user, password);
    EXPECT_EQ(user, kAccount + "..501." + token.first);
    EXPECT_EQ(password, token.second);
    manager->SetGitUsernamePasswordEnvVars();
    // The same name without the account: the empty part, user id 501 and the token.
    EXPECT_EQ(kvo::GitEnvironment::Value("WRGAPUN"), "..501." + token.first);
    EXPECT_EQ(kvo::GitEnvironment::Value("WRGAPPW"), token.second);
    // The credentials stay out of this process's own environment, so a child started without
    // Apply() does not inherit them.
    EXPECT_FALSE(qEnvironmentVariableIsSet("WRGAPUN"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("WRGAPPW"));

    QProcess child;
    child.setProcessEnvironment(kvo::GitEnvironment::Apply());
    // A shell stands in for git and prints what a child process sees.
    child.start("sh", {"-c", "printf '%s %s' \"$WRGAPUN\" \"$WRGAPPW\""});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.readAllStandardOutput(), "..501." + token.first + " " + token.second);
}

TEST_F(LoginManagerTest, TestIdentitiesStandInOnlyWhileATestRuns)
{
    const auto manager = Started();
    manager->SignIn("admin.ann", "ann-pass");
    // Refused because no test run check has been installed yet.
    EXPECT_EQ(codeOf([&] { manager->SwitchUserConfiguration("Author"); }), 0x102);
    EXPECT_FALSE(manager->IsUserConfigurationSetup(""));
    // Admin needs no set-up of its own: the signed-in administrator is enough.
    EXPECT_TRUE(manager->IsUserConfigurationSetup("Admin"));
    EXPECT_FALSE(manager->IsUserConfigurationSetup("Reader"));
    EXPECT_EQ(codeOf([&] { manager->SetUpUserConfiguration("Owner"); }), 0x102);

    // Test identities sign in beside the administrator, whose session stays the sign-on layer's:
    // with the headless credentials, or with the ones given.
    const char* const loginVariable = Quorvane::WebServicesUI::WebServicesUIManager::LoginVariable;
    const char* const passwordVariable = Quorvane::WebServicesUI::WebServicesUIManager::PasswordVariable;
    // Kept to show later that the test sign-ins leave this session alone.
    LoginManager::TokenPair adminToken;
    manager->GetAccessToken(adminToken);
    qputenv(loginVariable, "reader.rob");
    qputenv(passwordVariable, "rob-pass");
    manager->SetUpUserConfiguration("Reader");
    // Removed at once, so that no later sign-in picks these credentials up by chance.
    qunsetenv(loginVariable);
    qunsetenv(passwordVariable);
    manager->SetUpUserConfiguration("Publisher", "admin.ann", "ann-pass");
    EXPECT_EQ(codeOf([&] { manager->SetUpUserConfiguration("Author", "reader.rob", "wrong"); }), 0x102);
    EXPECT_TRUE(manager->IsUserConfigurationSetup("Reader"));
    EXPECT_TRUE(manager->IsUserConfigurationSetup("Publisher"));
    EXPECT_FALSE(manager->IsUserConfigurationSetup("Author"));
    // A role signed in again without success keeps nothing of its earlier identity.
    EXPECT_EQ(codeOf([&] { manager->SetUpUserConfiguration("Publisher", "admin.ann", "wrong"); }), 0x102);
    EXPECT_FALSE(manager->IsUserConfigurationSetup("Publisher"));
    manager->SetUpUserConfiguration("Publisher", "admin.ann", "ann-pass");
    EXPECT_TRUE(manager->IsUserConfigurationSetup("Publisher"));
    EXPECT_TRUE(manager->IsLoginValid());
    EXPECT_EQ(manager->GetHelixidInfo().GetLoginUserName(), "admin.ann");
    LoginManager::TokenPair token;
    manager->GetAccessToken(token);
    EXPECT_EQ(token, adminToken) << "no test sign-in replaces the administrator's session";

    bool running = true;
    // The check refers to the variable, so changing it later ends the test run without installing
    // another check.
    manager->SetTestRunCheck([&] { return running; });
    manager->SwitchUserConfiguration("Reader");
    EXPECT_EQ(manager->GetHelixidInfo().GetLoginUserName(), "reader.rob");
    manager->GetAccessToken(token);
    EXPECT_EQ(EchoStatus(token), 200);
    // The switch also renews the git credentials: 502 is the id of reader.rob, where admin.ann had
    // 501.
    EXPECT_TRUE(kvo::GitEnvironment::Value("WRGAPUN").startsWith("..502."));

    EXPECT_EQ(codeOf([&] { manager->SwitchUserConfiguration(""); }), 0x102);
    EXPECT_EQ(codeOf([&] { manager->SwitchUserConfiguration("Owner"); }), 0x102);
    EXPECT_EQ(manager->GetHelixidInfo().GetLoginUserName(), "reader.rob") << "unchanged by refused switches";
    manager->SwitchUserConfiguration("Admin");
    EXPECT_EQ(manager->GetHelixidInfo().GetLoginUserName(), "admin.ann");
    manager->GetAccessToken(token);
    EXPECT_EQ(token, adminToken) << "Admin is the administrator's own token pair again";
    EXPECT_EQ(EchoStatus(token), 200);
    // Once the test run is over, even a role that is set up and worked before is refused.
    running = false;
    EXPECT_EQ(codeOf([&] { manager->SwitchUserConfiguration("Reader"); }), 0x102);
}

} // namespace
