/*
 * Keeps the sign-in state of the plug-in: it probes the service, configures the sign-on layer,
 * reads the access token from the login state file and hands out tokens, signatures and git
 * credentials. The order is fixed: only a successful heartbeat leads to the sign-on set-up, and
 * only a set-up that went through publishes the two manager pointers the rest of the code tests
 * for null. Sign-in, sign-out and expiry end with signals and a refresh of the host's commands. A
 * test identity, when active, takes precedence over the signed-in user for identity and access
 * token.
 */
#include "service_plugin/Managers/LoginManager.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/UnitTestAuthentication.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/StringScrambler.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include "WebServicesKit/WebServicesConfiguration.h"
#include "WebServicesKit/WebServicesManager.h"
#include "WebServicesKit/WebServicesUIManager.h"
#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Git/GitEnvironment.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSystemSemaphore>
#include <QThread>

#include <memory>
#include <vector>

namespace kvo {

using Quorvane::WebServices::SignOnClient;
using Quorvane::WebServices::WebServicesConfiguration;
using Quorvane::WebServices::WebServicesManager;
using Quorvane::WebServicesUI::WebServicesUIManager;

namespace {

const int kTextBuffer = 255;
const int kPathBuffer = 4096;

const QString kKeyStaging = QStringLiteral("HelixidStaging");
const QString kKeyEnabled = QStringLiteral("ServiceEnabled");
const QString kKeyTesting = QStringLiteral("ShowTestingMenu");
const QString kKeyTimeout = QStringLiteral("ServiceTimeout");
const QString kKeyConsumerKey = QStringLiteral("HelixidConsumerKey");
const QString kKeyConsumerSecret = QStringLiteral("HelixidConsumerSecret");
const QString kKeyStagingConsumerKey = QStringLiteral("HelixidStagingConsumerKey");
const QString kKeyStagingConsumerSecret = QStringLiteral("HelixidStagingConsumerSecret");
const QString kGitUser = QStringLiteral("WRGAPUN");
const QString kGitPassword = QStringLiteral("WRGAPPW");

// Without a settings object the fallback applies, so the class also works with its built-in
// defaults alone.
QVariant setting(const QSettings* settings, const QString& key, const QVariant& fallback)
{
    return settings ? settings->value(key, fallback) : fallback;
}

template <typename Getter> QString identityText(const WebServicesManager* manager, Getter getter)
{
    // The buffer starts zeroed, so a getter that writes nothing yields an empty string. The getter
    // receives the size in characters, not bytes.
    wchar_t buffer[kTextBuffer] = {0};
    (manager->*getter)(buffer, kTextBuffer);
    return QString::fromWCharArray(buffer);
}

bool onGuiThread()
{
    // Without an application object there is no GUI thread to compare with, and the answer is
    // false.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void logTesting(const char* name)
{
    KVO_LOG_WARN(logsrc::LoginManager, std::string("TESTING ONLY METHOD CALLED: ") + name);
}

} // namespace

const QString LoginManager::sm_consumerKeyProductionVal = QStringLiteral("ymr-desktop-production");
const QString LoginManager::sm_consumerSecretProductionVal =
    QStringLiteral("local-production-consumer-secret");
const QString LoginManager::sm_consumerKeyStagingVal = QStringLiteral("ymr-desktop-staging");
const QString LoginManager::sm_consumerSecretStagingVal = QStringLiteral("local-staging-consumer-secret");
const QString LoginManager::sm_loginStateSemaphoreName = QStringLiteral("WebServicesKitLoginStateSemaphore");
const QString LoginManager::sm_heartbeatUrl = QStringLiteral("https://%1/dev/heartbeat.py");

// The four switches are read once, here; a later change in the settings does not reach this
// object. The consumer keys and secrets are looked up again on each use, so the settings object
// must outlive this one. The heartbeat timeout is in milliseconds, 5000 by default.
LoginManager::LoginManager(QSettings* settings)
    : m_settings(settings), m_staging(setting(settings, kKeyStaging, false).toBool()),
      m_serviceEnabled(setting(settings, kKeyEnabled, true).toBool()),
      m_showTestingMenu(setting(settings, kKeyTesting, false).toBool()),
      m_serviceTimeout(setting(settings, kKeyTimeout, 5000).toInt()),
      m_readerIdentity(new UnitTestAuthentication), m_authorIdentity(new UnitTestAuthentication),
      m_publisherIdentity(new UnitTestAuthentication)
{
}

LoginManager::~LoginManager()
{
    LoginSession::Release(this);
    // The active identity can point at one of the three objects deleted next, so it is cleared
    // first.
    m_activeIdentity = nullptr;
    delete m_readerIdentity;
    delete m_authorIdentity;
    delete m_publisherIdentity;
}

void LoginManager::Initialize()
{
    // A disabled service is not contacted at all. When it is enabled but unreachable, the set-up
    // is left to prepareSignIn, which repeats the heartbeat at the next sign-in attempt.
    if (!m_serviceEnabled) {
        return;
    }
    m_serviceReachable = CheckServiceNetwork();
    if (!m_serviceReachable) {
        return;
    }
    setUpSignOn();
}

void LoginManager::setUpSignOn()
{
    try {
        InitializeWebServices();
    } catch (...) {
        // Logged by the exception: without its key the sign-on layer stays unset and nobody is
        // signed in, but the plug-in goes on.
        ServiceException::Capture(logsrc::LoginManager, __LINE__);
        // The exception can come after both pointers were published, for instance while a stored
        // login is being restored. Resetting them together makes the later null checks see a layer
        // that is not set up.
        m_webServicesManager = nullptr;
        m_webServicesUIManager = nullptr;
    }
}

// Call it from inside a catch block: Capture gets no exception as an argument and works on the one
// being handled. The logout and the notifications have separate try blocks, so a failing logout
// does not keep the listeners from hearing of the sign-out. The message comes last and shows the
// first failure, not one met while cleaning up.
void LoginManager::failSlot(const QString& title)
{
    const std::shared_ptr<ServiceException> failure =
        ServiceException::Capture(logsrc::LoginManager, __LINE__);
    // Whatever failed, the slot leaves the state a sign-out leaves: no session, no git
    // credentials in the environment, and listeners told.
    try {
        if (WebServicesUIManager* ui = m_webServicesUIManager) {
            ui->Logout();
        }
    } catch (...) {
        ServiceException::Capture(logsrc::LoginManager, __LINE__);
    }
    try {
        SetGitUsernamePasswordEnvVars();
        emit SignedOut();
        refreshHostCommands();
    } catch (...) {
        ServiceException::Capture(logsrc::LoginManager, __LINE__);
    }
    HostMessage::Critical(logsrc::LoginManager, title, QString::fromStdWString(failure->message()));
}

QString LoginManager::GetServiceHost() const
{
    return AccessManager(m_settings).GetAccessInfo().GetServiceHost();
}

QString LoginManager::consumerKey(bool staging) const
{
    // A value in the settings wins over the built-in constant; staging and production have
    // separate entries for both.
    return setting(m_settings, staging ? kKeyStagingConsumerKey : kKeyConsumerKey,
                   staging ? sm_consumerKeyStagingVal : sm_consumerKeyProductionVal)
        .toString();
}

QString LoginManager::consumerSecret(bool staging) const
{
    return setting(m_settings, staging ? kKeyStagingConsumerSecret : kKeyConsumerSecret,
                   staging ? sm_consumerSecretStagingVal : sm_consumerSecretProductionVal)
        .toString();
}

bool LoginManager::IsLoginValid() const
{
    // The pointer is read once into a local, so the null check and the call work on the same
    // value. The expiry flag overrules the manager, which may still regard the session as valid
    // after the service has rejected it.
    const WebServicesManager* manager = m_webServicesManager;
    return manager && manager->IsLoginValid() && !m_loginExpired;
}

// Makes an asynchronous request look blocking: a nested event loop runs until the Finished or the
// Timeout slot ends it, so the wait is bounded by m_serviceTimeout.
bool LoginManager::CheckServiceNetwork()
{
    m_heartbeatTimedOut = false;
    m_heartbeatTimer.setSingleShot(true);
    m_heartbeatTimer.setInterval(m_serviceTimeout);
    // The timer is a member and the check can run again at a later sign-in. The unique connection
    // keeps repeated runs from stacking up calls of the slot.
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &LoginManager::Timeout, Qt::UniqueConnection);

    const QUrl url(sm_heartbeatUrl.arg(GetServiceHost()));
    NetworkSettings tls;
    tls.SetTestingMode(m_showTestingMenu);
    QNetworkRequest request(url);
    request.setSslConfiguration(tls.GetSslConfiguration());

    // The reply belongs to this access manager and is destroyed with it, so everything needed from
    // the reply has to be read before the function returns.
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = network->get(request);
    if (m_showTestingMenu) {
        reply->ignoreSslErrors(NetworkSettings::TestCertificateErrors());
    }
    connect(reply, &QNetworkReply::finished, this, &LoginManager::Finished, Qt::UniqueConnection);
    m_heartbeatTimer.start();
    // A reply that has already finished emits no further signal to end the loop; entering it would
    // only wait for the timer and report a timeout.
    if (!reply->isFinished()) {
        // User input is held back while waiting, so no command can be started by hand in the
        // middle of the check.
        m_eventLoop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_heartbeatTimer.stop();
    if (m_heartbeatTimedOut) {
        reply->abort();
    }
    // All three conditions must hold, and the status must be exactly 200: an error-free 204 still
    // counts as unreachable.
    const bool reachable = !m_heartbeatTimedOut && reply->error() == QNetworkReply::NoError &&
                           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (!reachable) {
        KVO_LOG_INFO(logsrc::LoginManager,
                     QStringLiteral("The service at %1 does not answer its heartbeat (%2).")
                         .arg(url.host(), m_heartbeatTimedOut ? QStringLiteral("no answer in time")
                                                              : reply->errorString())
                         .toStdWString());
    }
    return reachable;
}

void LoginManager::Timeout()
{
    // The flag is set before the loop ends because CheckServiceNetwork reads it right after exec
    // returns, to tell a timeout from a finished reply.
    m_heartbeatTimedOut = true;
    m_eventLoop.quit();
}

void LoginManager::Finished()
{
    m_heartbeatTimer.stop();
    m_eventLoop.quit();
}

void LoginManager::InitializeWebServices()
{
    // Returning here raises nothing; the pointers are simply not assigned, and a later sign-in
    // attempt reports that the sign-on service could not be set up.
    if (!WebServicesUIManager::Initialize()) {
        return;
    }
    WebServicesUIManager* ui = WebServicesUIManager::GetInstance();
    WebServicesManager* manager = WebServicesManager::GetInstance();
    const KvoApplication* app = KvoApplication::Instance();
    ui->SetCurrentLocale((app ? app->GetLocaleName() : QLocale().name()).toStdWString());
    ui->SetInteractive(HostMessage::IsInteractive());
    ui->SetParentWindow(app ? app->GetMainWindow() : nullptr);

    const QString key = consumerKey(m_staging);
    const QString secret = consumerSecret(m_staging);
    const int server =
        m_staging ? Quorvane::WebServices::StagingServer : Quorvane::WebServices::ProductionServer;
    {
        // The pair is kept in plain form for GetConsumerToken, which reads it under the same
        // mutex, while the configuration below receives the encrypted texts. The block ends the
        // lock before the sign-on layer is called.
        QMutexLocker lock(&m_tokenMutex);
        m_consumerToken = {key.toUtf8(), secret.toUtf8()};
    }
    NetworkSettings network = m_settings ? NetworkSettings::FromSettings(*m_settings) : NetworkSettings();
    network.SetTestingMode(m_showTestingMenu);
    WebServicesConfiguration configuration;
    configuration.SetConsumerKey(SecurityManager::EncryptText(key).toStdWString());
    configuration.SetConsumerSecret(SecurityManager::EncryptText(secret).toStdWString());
    configuration.SetServer(server);
    configuration.SetServiceHost(GetServiceHost().toStdWString());
    configuration.SetSslConfiguration(network.GetSslConfiguration());
    configuration.SetTimeout(network.GetTransferTimeout());
    manager->SetServer(server);
    if (!manager->SetConfiguration(configuration)) {
        KVO_LOG_ERROR(logsrc::LoginManager,
                      (QStringLiteral("The sign-on layer refused its configuration: ") + manager->LastError())
                          .toStdWString());
        return;
    }
    // Published only once the configuration was accepted, so other methods do not meet a
    // half-configured manager. It must also happen before the restored login is handled, because
    // ReadAccessToken goes through m_webServicesManager and returns at once when that is null.
    m_webServicesUIManager = ui;
    m_webServicesManager = manager;

    if (manager->RestoreLogin() && manager->IsLoginValid()) {
        readAccessTokenOrSignOut();
    }
    manager->EnableCache(Quorvane::WebServices::IdentityCache, false);
    manager->EnableCache(Quorvane::WebServices::TokenCache, false);
}

// Takes the token pair from the XML login state file whose path the sign-on layer supplies. A
// missing file, unreadable XML or an incomplete pair ends the method quietly, without touching
// m_accessToken; a decryption failure leaves as an exception for readAccessTokenOrSignOut.
void LoginManager::ReadAccessToken()
{
    WebServicesManager* manager = m_webServicesManager;
    if (!manager) {
        return;
    }
    std::vector<wchar_t> path(kPathBuffer, L'\0');
    if (!manager->GetLoginStateFile(path.data(), kPathBuffer)) {
        return;
    }
    QFile file(QString::fromWCharArray(path.data()));
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QByteArray text;
    {
        // A system semaphore works across processes by its name, so the read can be kept apart
        // from other programs using the same one. The file is read even if it cannot be acquired.
        // The release depends on a successful acquire, as an extra one would raise the count above
        // 1 and let two holders in.
        QSystemSemaphore semaphore(sm_loginStateSemaphoreName, 1, QSystemSemaphore::Open);
        const bool held = semaphore.acquire();
        text = file.readAll();
        file.close();
        if (held) {
            semaphore.release();
        }
    }
    QDomDocument document;
    if (!document.setContent(text)) {
        return;
    }
    const QString production = consumerKey(false);
    const QString staging = consumerKey(true);
    const QString host = GetServiceHost();
    QString token;
    QString secret;
    // Products are found at any depth below the root. One counts when its key is the production or
    // the staging key and its Host, if present, equals the current host; without a Host attribute
    // the key alone decides. If several match, the values found last are used.
    const QDomNodeList products = document.documentElement().elementsByTagName(QStringLiteral("Product"));
    for (int i = 0; i < products.size(); ++i) {
        const QDomElement product = products.at(i).toElement();
        const QString productKey = product.attribute(QStringLiteral("ProductKey"));
        // A sign-in kept for another service never lends its token to this one.
        if ((productKey != staging && productKey != production) ||
            (product.hasAttribute(QStringLiteral("Host")) &&
             product.attribute(QStringLiteral("Host")) != host)) {
            continue;
        }
        for (QDomElement child = product.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("AccessToken")) {
                token = child.text();
            } else if (child.tagName() == QLatin1String("AccessTokenSecret")) {
                secret = child.text();
            }
        }
    }
    if (token.isEmpty() || secret.isEmpty()) {
        return;
    }
    // Both values are decrypted before the lock is taken and the pair is replaced. If either
    // decryption throws, the stored pair is not left half new.
    const QByteArray plainToken = SecurityManager::DecryptText(token).toUtf8();
    const QByteArray plainSecret = SecurityManager::DecryptText(secret).toUtf8();
    QMutexLocker lock(&m_tokenMutex);
    m_accessToken = {plainToken, plainSecret};
}

// Only a ServiceException is treated as an unreadable login state; other exceptions go on to the
// caller. After the logout the pair is emptied as well, so no old token stays behind. The mutex is
// taken after Logout and is therefore not held while the sign-on layer works.
void LoginManager::readAccessTokenOrSignOut()
{
    try {
        ReadAccessToken();
    } catch (const ServiceException&) {
        // The exception has logged why; a state this program cannot read is no sign-in.
        KVO_LOG_WARN(logsrc::LoginManager,
                     std::wstring(L"The login state cannot be decrypted; the user is signed out."));
        if (WebServicesUIManager* ui = m_webServicesUIManager) {
            ui->Logout();
        }
        QMutexLocker lock(&m_tokenMutex);
        m_accessToken = TokenPair();
    }
}

// Brings the object to a state where a login can be attempted. On true both manager pointers are
// set, which the callers rely on when they dereference them unchecked; on false, reason holds a
// text for the user. The expiry flag is cleared first, since otherwise IsLoginValid would stay
// false even after a successful new login.
bool LoginManager::prepareSignIn(QString& reason)
{
    m_loginExpired = false;
    if (!m_serviceReachable) {
        m_serviceReachable = CheckServiceNetwork();
        if (!m_serviceReachable) {
            reason = tr(
                "The service is currently unreachable. Please check your network connection and try again.");
            return false;
        }
        setUpSignOn();
        // The set-up may just have restored a stored login. It is dropped here, so the attempt
        // that follows starts without a session.
        if (WebServicesUIManager* ui = m_webServicesUIManager) {
            ui->Logout();
        }
    }
    if (!m_webServicesManager || !m_webServicesUIManager) {
        reason = tr("The sign-on service could not be set up. See the log for the reason.");
        return false;
    }
    return true;
}

bool LoginManager::completeSignIn()
{
    // The token is read before SignedIn is emitted, so listeners can already send signed requests.
    // If the state cannot be read, the helper has logged out, IsLoginValid turns false and the
    // signal is not sent.
    readAccessTokenOrSignOut();
    const bool signedIn = IsLoginValid();
    if (signedIn) {
        emit SignedIn();
    }
    refreshHostCommands();
    return signedIn;
}

void LoginManager::OnLogin()
{
    // Qt does not support exceptions that leave a slot through the event loop, so everything is
    // caught here and turned into a message.
    try {
        signInFromHost();
    } catch (...) {
        failSlot(tr("Sign-In Failed"));
    }
}

void LoginManager::signInFromHost()
{
    if (!m_serviceEnabled) {
        HostMessage::Critical(
            logsrc::LoginManager, tr("Service Disabled"),
            tr("The service is currently disabled. Please enable it and restart the application."));
        return;
    }
    m_loginExpired = false;
    if (!HostMessage::IsInteractive()) {
        return;
    }
    QString reason;
    if (!prepareSignIn(reason)) {
        // prepareSignIn updates m_serviceReachable, so the title fits the reason: false means the
        // heartbeat failed again, true means the service answered but the sign-on layer is not set
        // up.
        HostMessage::Critical(logsrc::LoginManager,
                              m_serviceReachable ? tr("Service Unavailable") : tr("Service Unreachable"),
                              reason);
        return;
    }
    // A login that is already valid needs no dialog and sends no second SignedIn. A dialog that
    // ends without a login below also returns without a message.
    if (m_webServicesManager.load()->IsLoginValid()) {
        return;
    }
    if (!m_webServicesUIManager.load()->Login()) {
        return;
    }
    completeSignIn();
}

// The counterpart of OnLogin for calling code: failures are thrown instead of shown. An empty
// login name means that any valid session will do, or else that the sign-on layer's own Login()
// asks for one. With "user1" signed in, a call for "user1" or for an empty name returns at once,
// while one for "user2" ends the old session first.
void LoginManager::SignIn(const QString& login, const QString& password)
{
    if (!m_serviceEnabled) {
        throw ServiceException(
            logsrc::LoginManager, __LINE__, SEC_NETWORK,
            tr("The service is currently disabled. Please enable it and restart the application.")
                .toStdWString());
    }
    QString reason;
    if (!prepareSignIn(reason)) {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_NETWORK, reason.toStdWString());
    }
    WebServicesManager* manager = m_webServicesManager;
    WebServicesUIManager* ui = m_webServicesUIManager;
    if (manager->IsLoginValid()) {
        if (login.isEmpty() || GetHelixidInfo().GetLoginUserName() == login) {
            return;
        }
        // Another account: the old session goes first, and a failure to end it fails the call.
        signOut();
    }
    const bool accepted = login.isEmpty() ? ui->Login() : ui->Login(login, password);
    if (!accepted) {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
                               tr("The sign-in failed: %1").arg(ui->LastError()).toStdWString());
    }
    if (!completeSignIn()) {
        throw ServiceException(
            logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
            tr("The sign-in could not be completed: the login state cannot be read.").toStdWString());
    }
}

// AboutToSignOut goes out while the session still exists, so listeners can use it one last time.
// The git variables are rewritten after the logout, when the manager no longer reports a login and
// they become empty, and before SignedOut tells listeners that all is done. Without a UI manager
// the first signal and the logout are skipped, but SignedOut is still sent. A failing logout
// throws to the caller before any of the later steps.
void LoginManager::signOut()
{
    if (WebServicesUIManager* ui = m_webServicesUIManager) {
        emit AboutToSignOut();
        ui->Logout();
    }
    SetGitUsernamePasswordEnvVars();
    emit SignedOut();
    refreshHostCommands();
}

void LoginManager::OnLogout()
{
    try {
        signOut();
    } catch (...) {
        failSlot(tr("Sign-Out Failed"));
    }
}

void LoginManager::OnLoginExpired()
{
    // Set on the calling thread at once, so IsLoginValid turns false for all threads before the
    // GUI steps have run.
    m_loginExpired = true;
    if (onGuiThread()) {
        expireOnGuiThread();
        return;
    }
    // Several workers may meet the 401 at once: the user-interface steps are queued once.
    if (!m_expiryQueued.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { expireOnGuiThread(); }, Qt::QueuedConnection);
    }
}

void LoginManager::expireOnGuiThread()
{
    // Cleared before the work starts, so a later expiry can be queued again even if a step below
    // fails.
    m_expiryQueued = false;
    try {
        if (WebServicesUIManager* ui = m_webServicesUIManager) {
            ui->Logout();
        }
        // A sign-in attempt may have cleared the flag while this call was waiting in the queue;
        // setting it again keeps the state in line with the logout above.
        m_loginExpired = true;
        // Override cursors exist only in a QApplication, hence the cast. A busy cursor set by the
        // interrupted work would otherwise stay over whatever the listeners of SessionExpired
        // show.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
        emit SessionExpired();
        refreshHostCommands();
    } catch (...) {
        failSlot(tr("Session Expired"));
    }
}

void LoginManager::refreshHostCommands()
{
    // The application object and its main window can both be absent, and then there is nothing to
    // refresh.
    if (const KvoApplication* app = KvoApplication::Instance()) {
        if (KvoMainWindow* window = app->GetMainWindow()) {
            window->RefreshCommands();
        }
    }
}

// An active test identity answers first. Otherwise the fields are read one by one from the sign-on
// layer, and without a valid login the result stays a default record, so callers can test for an
// empty user id.
HelixidInfo LoginManager::GetHelixidInfo() const
{
    if (const UnitTestAuthentication* identity = m_activeIdentity) {
        return identity->GetHelixidInfo();
    }
    const WebServicesManager* manager = m_webServicesManager;
    HelixidInfo info;
    if (manager && manager->IsLoginValid()) {
        info.SetUserEmail(identityText(manager, &WebServicesManager::GetUserEmail));
        info.SetUserId(identityText(manager, &WebServicesManager::GetUserId));
        info.SetLoginUserName(identityText(manager, &WebServicesManager::GetLoginUserName));
        info.SetFirstName(identityText(manager, &WebServicesManager::GetUserFirstName));
        info.SetLastName(identityText(manager, &WebServicesManager::GetUserLastName));
    }
    return info;
}

void LoginManager::GetCredentials(const QString& accountId, QString& userName, QString& password) const
{
    userName.clear();
    password.clear();
    TokenPair token;
    GetAccessToken(token);
    // The second part is always empty: account "12", user id "34" and token "abc" give
    // "12..34.abc", and an empty account id gives "..34.abc". The arguments are passed in one
    // arg() call, so a percent sign inside a value is not taken for another placeholder.
    userName = QStringLiteral("%1.%2.%3.%4")
                   .arg(accountId, QString(), GetHelixidInfo().GetUserId(), QString::fromLatin1(token.first));
    password = QString::fromLatin1(token.second);
}

void LoginManager::SetGitUsernamePasswordEnvVars()
{
    const WebServicesManager* manager = m_webServicesManager;
    if (!manager) {
        return;
    }
    QString user;
    QString password;
    // When nobody is logged in, both texts stay empty and overwrite what an earlier session left
    // in the environment. Without a manager the variables are not touched.
    if (manager->IsLoggedIn()) {
        GetCredentials(QString(), user, password);
    }
    GitEnvironment::Set(kGitUser, user);
    GitEnvironment::Set(kGitPassword, password);
}

void LoginManager::GetConsumerToken(TokenPair& token) const
{
    const WebServicesManager* manager = m_webServicesManager;
    // The argument is written only for an active test identity or a logged-in user; otherwise it
    // keeps what the caller put in, so start with an empty pair.
    if (m_activeIdentity || (manager && manager->IsLoggedIn())) {
        QMutexLocker lock(&m_tokenMutex);
        token = m_consumerToken;
    }
}

void LoginManager::GetAccessToken(TokenPair& token) const
{
    // The test identity's pair comes first, which lets requests run as the test user while the
    // real session goes on. With neither a test identity nor a login the argument is left
    // unchanged.
    if (const UnitTestAuthentication* identity = m_activeIdentity) {
        token = identity->GetTokenPair();
        return;
    }
    const WebServicesManager* manager = m_webServicesManager;
    if (manager && manager->IsLoggedIn()) {
        QMutexLocker lock(&m_tokenMutex);
        token = m_accessToken;
    }
}

QString LoginManager::SignRequest(QUrl url, const Quorvane::WebServices::RequestParam* params, int paramCount,
                                  Quorvane::WebServices::HttpMethod method,
                                  Quorvane::WebServices::ParsingMode mode)
{
    const WebServicesManager* manager = m_webServicesManager;
    if (!manager) {
        return QString();
    }
    const std::wstring text = url.toString(QUrl::FullyEncoded).toStdWString();
    // The sign-on layer returns a new array that belongs to this method: its text is copied into a
    // QString and the array is freed with delete[]. Null means that no signature could be made and
    // becomes an empty string, the same result as for a missing manager.
    wchar_t* signature =
        manager->SignRequest(text.c_str(), params, paramCount, method, mode, nullptr, nullptr, &ScrambleText);
    if (!signature) {
        return QString();
    }
    const QString result = QString::fromWCharArray(signature);
    delete[] signature;
    return result;
}

void LoginManager::GetAccessToken(QByteArray& token, QByteArray& secret) const
{
    // The local pair starts empty, so unlike the overload it calls, this one clears both arguments
    // when nobody is signed in.
    TokenPair pair;
    GetAccessToken(pair);
    token = pair.first;
    secret = pair.second;
}

QString LoginManager::SignRequest(const QUrl& url, int method)
{
    // For requests without extra parameters: only the URL with its query items is signed. method
    // must be the number of an HttpMethod value, because it is cast directly.
    return SignRequest(url, nullptr, 0, static_cast<Quorvane::WebServices::HttpMethod>(method),
                       Quorvane::WebServices::SignQueryItems);
}

UnitTestAuthentication* LoginManager::identityFor(const QString& role) const
{
    if (role == kstr_ROLE_READER) {
        return m_readerIdentity;
    }
    if (role == kstr_ROLE_AUTHOR) {
        return m_authorIdentity;
    }
    if (role == kstr_ROLE_PUBLISHER) {
        return m_publisherIdentity;
    }
    // Null stands for the administrator as well as for an unknown role, so callers have to tell
    // the two apart. The pointers returned above remain owned by this object.
    return nullptr;
}

void LoginManager::AuthenticateTestUser(UnitTestAuthentication* identity, const QString& login,
                                        const QString& password)
{
    // The test user signs in beside the signed-in user, never in their place: the sign-on layer
    // keeps the administrator's session, and "Admin" switches back to its token pair.
    // A failed sign-in leaves the role without an identity, never with the one it had before.
    identity->Clear();
    WebServicesManager* manager = m_webServicesManager;
    SignOnClient::Session session;
    if (!manager || !manager->AuthenticateUser(login, password, session)) {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
                               QStringLiteral("Cannot sign in the test user: %1")
                                   .arg(manager ? manager->LastError() : QStringLiteral("no sign-on layer"))
                                   .toStdWString());
    }
    HelixidInfo info;
    info.SetUserEmail(session.userEmail);
    info.SetUserId(session.userId);
    info.SetLoginUserName(session.loginUserName);
    info.SetFirstName(session.firstName);
    info.SetLastName(session.lastName);
    // The identity is filled in one step at the very end, once the sign-in has succeeded and the
    // user's record is complete.
    identity->Set({session.accessToken.toLatin1(), session.accessTokenSecret.toLatin1()}, info);
}

void LoginManager::SetUpUserConfigurations()
{
    logTesting("SetUpUserConfigurations");
    SetUpUserConfiguration(kstr_ROLE_READER);
    SetUpUserConfiguration(kstr_ROLE_AUTHOR);
    SetUpUserConfiguration(kstr_ROLE_PUBLISHER);
}

void LoginManager::SetUpUserConfiguration(const QString& role)
{
    // The login comes from environment variables, and an unset one gives an empty string. The
    // three roles set up by SetUpUserConfigurations therefore use the same login.
    SetUpUserConfiguration(role, qEnvironmentVariable(WebServicesUIManager::LoginVariable),
                           qEnvironmentVariable(WebServicesUIManager::PasswordVariable));
}

void LoginManager::SetUpUserConfiguration(const QString& role, const QString& login, const QString& password)
{
    logTesting("SetUpUserConfiguration");
    UnitTestAuthentication* identity = identityFor(role);
    if (!identity) {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
                               QStringLiteral("Cannot set up an invalid user: %1").arg(role).toStdWString());
    }
    AuthenticateTestUser(identity, login, password);
}

bool LoginManager::IsUserConfigurationSetup(const QString& role) const
{
    logTesting("IsUserConfigurationSetup");
    if (role.isEmpty()) {
        return false;
    }
    if (const UnitTestAuthentication* identity = identityFor(role)) {
        // A test role counts as set up once its identity has a user id. The administrator has no
        // such object and depends on the real session, and an unknown role gives false.
        return !identity->GetHelixidInfo().GetUserId().isEmpty();
    }
    return role == kstr_ROLE_ADMIN && IsLoginValid();
}

void LoginManager::SwitchUserConfiguration(const QString& role)
{
    logTesting("SwitchUserConfiguration");
    // A check that was never installed counts the same as one that answers false, so switching
    // needs an explicit confirmation that tests are running.
    if (!m_testRunCheck || !m_testRunCheck()) {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
                               std::wstring(L"Cannot switch users unless running unit tests."));
    }
    KVO_LOG_INFO(logsrc::LoginManager, (QStringLiteral("Switching the test user to ") + role).toStdWString());
    if (role.isEmpty()) {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
                               std::wstring(L"Cannot switch users to an empty user."));
    }
    if (UnitTestAuthentication* identity = identityFor(role)) {
        m_activeIdentity = identity;
    } else if (role == kstr_ROLE_ADMIN) {
        // A null active identity means the real session, which has stayed signed in throughout, so
        // switching back needs no new login.
        m_activeIdentity = nullptr;
    } else {
        throw ServiceException(logsrc::LoginManager, __LINE__, SEC_INVALID_ARGUMENT,
                               std::wstring(L"Cannot switch users to an invalid user."));
    }
    // The git credentials are built from the active identity, so they have to be written again
    // after each switch. An invalid role has thrown before this point and leaves both as they
    // were.
    SetGitUsernamePasswordEnvVars();
}

} // namespace kvo
