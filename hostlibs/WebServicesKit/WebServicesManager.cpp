/*
 * Holds the process's one sign-in session and keeps it in step with an encrypted record on disk.
 * SetConfiguration has to succeed first: it decrypts the consumer credentials, and the consumer
 * key with the host selects the record that is read, written or removed. Login and Logout copy
 * their inputs under the mutex, call the service unlocked, then lock again to store the outcome.
 * The identity getters, the login checks and SignRequest call Follow first, which reloads a
 * changed file when a cache is off. State's methods take no lock themselves, so their caller must
 * hold it.
 */
#include "WebServicesKit/WebServicesManager.h"

#include "WebServicesKit/KeyStore.h"
#include "WebServicesKit/LogSources.h"
#include "WebServicesKit/LoginState.h"
#include "WebServicesKit/OAuthSigner.h"
#include "WebServicesKit/RsaCipher.h"
#include "WebServicesKit/SignOnClient.h"
#include "WebServicesKit/WebServicesConfiguration.h"

#include "YMR_Core/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSslConfiguration>

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace Quorvane::WebServices {

namespace {

QString loginStatePath()
{
    return KeyStore::StateFolder() + QStringLiteral("/LoginState.xml");
}

// What identifies one version of the login-state file: it is replaced by a rename on every write.
struct FileStamp
{
    // These defaults also describe a missing file, so two looks at an absent file compare equal
    // and one that appears or vanishes counts as a change.
    bool exists = false;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;

    static FileStamp Of(const QString& path)
    {
        FileStamp stamp;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            stamp.exists = true;
            stamp.inode = st.st_ino;
            stamp.size = st.st_size;
            // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast
            // comes first so that the product is computed in 64 bits.
            stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        return stamp;
    }
    bool operator==(const FileStamp& o) const
    {
        // The inode helps to tell apart two writes of equal size and time, since a rename brings
        // in another file.
        return exists == o.exists && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
    }
};

// True only when the whole text fitted. size counts wide characters with the NUL: "Anna" into size
// 4 leaves "Ann" and gives false, into size 5 it gives true.
bool copyText(const QString& text, wchar_t* buffer, int size)
{
    // Must come before the subtraction below: with size 0, size - 1 is -1, which as a size_t would
    // be a huge limit.
    if (!buffer || size < 1) {
        return false;
    }
    const std::wstring wide = text.toStdWString();
    const size_t n = std::min(wide.size(), static_cast<size_t>(size - 1));
    std::wmemcpy(buffer, wide.data(), n);
    buffer[n] = L'\0';
    return n == wide.size();
}

// Gives null for a number outside the enum, which a caller can produce with a cast; SignRequest
// refuses the request then.
const char* verbOf(HttpMethod method)
{
    switch (method) {
    case HttpGet:
        return "GET";
    case HttpPost:
        return "POST";
    case HttpHead:
        return "HEAD";
    case HttpPut:
        return "PUT";
    case HttpDelete:
        return "DELETE";
    }
    return nullptr;
}

// Four 32-bit words from the system's generator are 16 bytes, hence 32 hexadecimal digits.
QByteArray randomText()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

// Asks the scrambler for the block's length, then for the block. Any failure on the way falls back
// to the fresh random text, so a request always gets a nonce.
QByteArray nonceFrom(ScrambleCallback scrambler)
{
    const QByteArray fresh = randomText();
    if (!scrambler) {
        return fresh;
    }
    const std::wstring text = QString::fromLatin1(fresh).toStdWString();
    const int size = scrambler(text.c_str(), nullptr, 0);
    if (size <= 0) {
        return fresh;
    }
    QByteArray block(size, '\0');
    // A length that differs from the first answer means the block may not be filled as announced,
    // so it is not used.
    if (scrambler(text.c_str(), block.data(), size) != size) {
        return fresh;
    }
    // SHA-1 gives 40 hexadecimal digits; the first 32 make the nonce as long as the unscrambled
    // one.
    return QCryptographicHash::hash(block, QCryptographicHash::Sha1).toHex().left(32);
}

} // namespace

// The mutex is not recursive: a method in here that locked it again would deadlock, because the
// manager's methods call these with the lock held.
struct WebServicesManager::State
{
    mutable QMutex mutex;
    int server = ProductionServer;
    bool configured = false;
    QByteArray consumerKey;
    QByteArray consumerSecret;
    QString host;
    QSslConfiguration ssl;
    int timeout = 30000;
    std::unique_ptr<RsaCipher> cipher;

    bool loggedIn = false;
    LoginRecord identity; // the user's fields and the session's end; no tokens
    QByteArray token;
    QByteArray tokenSecret;

    bool identityCache = true;
    bool tokenCache = true;
    // The file as this process last read or changed it; Follow compares the present file with it.
    FileStamp stamp;
    QString lastError;

    // The key of the current state folder (a host or test may choose another folder).
    RsaCipher& Cipher()
    {
        if (!cipher || cipher->KeyFile() != KeyStore::KeyFile()) {
            cipher = std::make_unique<RsaCipher>();
        }
        return *cipher;
    }

    void Clear()
    {
        loggedIn = false;
        identity = LoginRecord();
        token.clear();
        tokenSecret.clear();
    }

    // Takes the configured product's record from the file; no session when there is none or it
    // does not decrypt.
    void Load()
    {
        const QString path = loginStatePath();
        // Taken before the file is read: if another program writes in between, the stamp is the
        // older one and Follow reads again. Taken afterwards, it could hide that write.
        stamp = FileStamp::Of(path);
        // Clearing first means that each early return below leaves no session.
        Clear();
        LoginRecord record;
        if (!configured || !LoginStateFile(path).Find(QString::fromUtf8(consumerKey), host, record)) {
            return;
        }
        QString plainToken;
        QString plainSecret;
        // An access token that decrypts to an empty text counts as a failure too, because Logout
        // takes an empty token to mean that there is no session.
        if (!Cipher().DecryptText(record.accessToken, plainToken) ||
            !Cipher().DecryptText(record.accessTokenSecret, plainSecret) || plainToken.isEmpty()) {
            lastError = QStringLiteral("The login state %1 cannot be decrypted.").arg(path);
            KVO_LOG_WARN(kvo::logsrc::WebServicesManager, lastError.toStdWString());
            return;
        }
        // The record's tokens are still encrypted, so they are dropped from identity; the plain
        // pair is kept only in token and tokenSecret.
        identity = record;
        identity.accessToken.clear();
        identity.accessTokenSecret.clear();
        token = plainToken.toUtf8();
        tokenSecret = plainSecret.toUtf8();
        loggedIn = true;
    }

    // With a cache off, a changed file is read again.
    void Follow()
    {
        // One cache switched off is enough: with identityCache true and tokenCache false a changed
        // file is still read, and Load then replaces identity and tokens together.
        if (configured && !(identityCache && tokenCache) && !(FileStamp::Of(loginStatePath()) == stamp)) {
            Load();
        }
    }
};

WebServicesManager::WebServicesManager() : m_state(std::make_unique<State>()) {}

// Defaulted here because unique_ptr needs the complete State to delete it.
WebServicesManager::~WebServicesManager() = default;

WebServicesManager* WebServicesManager::GetInstance()
{
    // C++ initializes a local static once even when several threads arrive together.
    static WebServicesManager instance;
    return &instance;
}

// For staging this has to come before SetConfiguration, which refuses a configuration whose server
// number differs from the one held here, at first ProductionServer.
bool WebServicesManager::SetServer(int server)
{
    if (server != ProductionServer && server != StagingServer) {
        return false;
    }
    QMutexLocker lock(&m_state->mutex);
    m_state->server = server;
    return true;
}

bool WebServicesManager::SetConfiguration(const WebServicesConfiguration& configuration)
{
    QMutexLocker lock(&m_state->mutex);
    State& s = *m_state;
    if (configuration.GetServer() != s.server) {
        s.lastError = QStringLiteral("The configuration is for another server.");
        return false;
    }
    // Both credentials are decrypted into locals, and State's configuration is touched only after
    // every check, so a refusal leaves the earlier one whole.
    QString key;
    QString secret;
    if (!s.Cipher().DecryptText(QString::fromStdWString(configuration.GetConsumerKey()), key) ||
        !s.Cipher().DecryptText(QString::fromStdWString(configuration.GetConsumerSecret()), secret) ||
        key.isEmpty() || secret.isEmpty()) {
        // Separates an unusable key from credentials that this key does not open.
        s.lastError = s.Cipher().IsValid() ? QStringLiteral("The consumer credentials do not decrypt.")
                                           : s.Cipher().Error();
        return false;
    }
    const QString host = QString::fromStdWString(configuration.GetServiceHost());
    // Setting the same consumer and host again keeps the session, so the timeout or the TLS
    // settings can change without a new sign-in.
    if (s.configured && (key.toUtf8() != s.consumerKey || host != s.host)) {
        s.Clear();
    }
    s.consumerKey = key.toUtf8();
    s.consumerSecret = secret.toUtf8();
    s.host = host;
    s.ssl = configuration.GetSslConfiguration();
    s.timeout = configuration.GetTimeout();
    s.configured = true;
    return true;
}

bool WebServicesManager::IsConfigured() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->configured;
}

bool WebServicesManager::RestoreLogin()
{
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->configured) {
        m_state->lastError = QStringLiteral("The sign-on layer is not configured.");
        return false;
    }
    // Reads the file whatever the caches and the stamp say, and replaces the session in memory
    // even when nothing is found.
    m_state->Load();
    return m_state->loggedIn;
}

bool WebServicesManager::AuthenticateUser(const QString& login, const QString& password,
                                          SignOnClient::Session& session)
{
    QString host;
    QSslConfiguration ssl;
    int timeout = 0;
    {
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->configured) {
            m_state->lastError = QStringLiteral("The sign-on layer is not configured.");
            return false;
        }
        host = m_state->host;
        ssl = m_state->ssl;
        timeout = m_state->timeout;
    }
    QString error;
    // Runs unlocked: SignIn waits in a local event loop, and an event handled there may call this
    // manager on the same thread, which would deadlock on a held mutex.
    const bool signedIn = SignOnClient(host, ssl, timeout).SignIn(login, password, session, &error);
    QMutexLocker lock(&m_state->mutex);
    m_state->lastError = signedIn ? QString() : error;
    return signedIn;
}

bool WebServicesManager::Login(const QString& login, const QString& password)
{
    QString host;
    QSslConfiguration ssl;
    int timeout = 0;
    QByteArray consumerKey;
    {
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->configured) {
            m_state->lastError = QStringLiteral("The sign-on layer is not configured.");
            return false;
        }
        host = m_state->host;
        ssl = m_state->ssl;
        timeout = m_state->timeout;
        // Copied under the same lock as the host, so the record is filed under a consumer and host
        // that belong together.
        consumerKey = m_state->consumerKey;
    }
    SignOnClient::Session session;
    QString error;
    const bool signedIn = SignOnClient(host, ssl, timeout).SignIn(login, password, session, &error);

    QMutexLocker lock(&m_state->mutex);
    State& s = *m_state;
    // A refused sign-in returns before the session is touched, so a user who was signed in stays
    // so.
    if (!signedIn) {
        s.lastError = error;
        return false;
    }
    LoginRecord record;
    record.productKey = QString::fromUtf8(consumerKey);
    record.host = host;
    record.accessToken = s.Cipher().EncryptText(session.accessToken);
    record.accessTokenSecret = s.Cipher().EncryptText(session.accessTokenSecret);
    record.userId = session.userId;
    record.loginUserName = session.loginUserName;
    record.userEmail = session.userEmail;
    record.firstName = session.firstName;
    record.lastName = session.lastName;
    record.expiresAt = session.expiresAt;
    // An empty result is taken as a failed encryption; stopping here keeps a record without tokens
    // out of the file.
    if (record.accessToken.isEmpty() || record.accessTokenSecret.isEmpty()) {
        s.lastError = QStringLiteral("The login state cannot be encrypted. %1").arg(s.Cipher().Error());
        return false;
    }
    const QString path = loginStatePath();
    // The folder has to exist before Put writes into it. Memory changes only after the write
    // succeeded, so on failure the session held before remains.
    if (!KeyStore::MakeStateFolder(&error) || !LoginStateFile(path).Put(record, &error)) {
        s.lastError = error;
        return false;
    }
    // Marks this write as known; otherwise Follow would take it for another program's and load it
    // again.
    s.stamp = FileStamp::Of(path);
    s.identity = record;
    s.identity.accessToken.clear();
    s.identity.accessTokenSecret.clear();
    s.token = session.accessToken.toUtf8();
    s.tokenSecret = session.accessTokenSecret.toUtf8();
    s.loggedIn = true;
    KVO_LOG_INFO(kvo::logsrc::WebServicesManager,
                 QStringLiteral("Signed in as %1 at %2.").arg(session.loginUserName, host).toStdWString());
    return true;
}

bool WebServicesManager::Logout()
{
    QString host;
    QSslConfiguration ssl;
    int timeout = 0;
    OAuthSigner::Credentials credentials;
    {
        QMutexLocker lock(&m_state->mutex);
        State& s = *m_state;
        // Without a configuration there is no consumer key to look a record up by, so clearing
        // memory is all there is to do.
        if (!s.configured) {
            s.Clear();
            return true;
        }
        host = s.host;
        ssl = s.ssl;
        timeout = s.timeout;
        credentials = {s.consumerKey, s.consumerSecret, s.token, s.tokenSecret};
    }
    QString remoteError;
    bool endedRemotely = true;
    // Without a token there is no session to end at the service, but the record on disk is still
    // removed below.
    if (!credentials.token.isEmpty()) {
        const SignOnClient client(host, ssl, timeout);
        const QByteArray authorization =
            OAuthSigner::AuthorizationHeader("DELETE", client.TokenUrl(), {}, true, credentials, randomText(),
                                             QDateTime::currentSecsSinceEpoch());
        endedRemotely = client.SignOut(authorization, &remoteError);
    }

    QMutexLocker lock(&m_state->mutex);
    State& s = *m_state;
    // The session is dropped whatever the service answered, so signing out also works without a
    // network.
    s.Clear();
    if (!endedRemotely) {
        s.lastError = QStringLiteral("The service did not end the session: %1").arg(remoteError);
    }
    QString error;
    const QString path = loginStatePath();
    const bool removed = LoginStateFile(path).Remove(QString::fromUtf8(s.consumerKey), s.host, &error);
    s.stamp = FileStamp::Of(path);
    // A failed removal replaces the service's error in lastError, and it alone decides the result.
    if (!removed) {
        s.lastError = error;
    }
    return removed;
}

// Makes no network call, so it can keep one lock from start to end.
bool WebServicesManager::ForgetLogin()
{
    QMutexLocker lock(&m_state->mutex);
    State& s = *m_state;
    s.Clear();
    if (!s.configured) {
        return true;
    }
    QString error;
    const QString path = loginStatePath();
    const bool removed = LoginStateFile(path).Remove(QString::fromUtf8(s.consumerKey), s.host, &error);
    s.stamp = FileStamp::Of(path);
    if (!removed) {
        s.lastError = error;
    }
    return removed;
}

bool WebServicesManager::IsLoggedIn() const
{
    QMutexLocker lock(&m_state->mutex);
    // Follow may replace the session even in this const method, because constness does not reach
    // through the m_state pointer.
    m_state->Follow();
    return m_state->loggedIn;
}

bool WebServicesManager::IsLoginValid() const
{
    QMutexLocker lock(&m_state->mutex);
    m_state->Follow();
    const QDateTime& end = m_state->identity.expiresAt;
    // A session without a valid end never expires here. The end itself is already too late: with
    // expiresAt 12:00:00 UTC the login is valid at 11:59:59 and not at 12:00:00. Only this
    // machine's clock is asked, not the service.
    return m_state->loggedIn && (!end.isValid() || QDateTime::currentDateTimeUtc() < end);
}

// Switching a cache off reads nothing yet; the next call that runs Follow does. Another kind is
// ignored.
void WebServicesManager::EnableCache(int kind, bool enable)
{
    QMutexLocker lock(&m_state->mutex);
    if (kind == IdentityCache) {
        m_state->identityCache = enable;
    } else if (kind == TokenCache) {
        m_state->tokenCache = enable;
    }
}

bool WebServicesManager::CopyIdentity(int field, wchar_t* buffer, int size) const
{
    QMutexLocker lock(&m_state->mutex);
    State& s = *m_state;
    s.Follow();
    if (!s.loggedIn) {
        // Writes an empty text, so the buffer never keeps an earlier user's data.
        copyText(QString(), buffer, size);
        return false;
    }
    // The order is the numbering that the getters below pass in. field is not checked, so it must
    // be 0 to 4.
    const QString* texts[] = {&s.identity.userEmail, &s.identity.userId, &s.identity.loginUserName,
                              &s.identity.firstName, &s.identity.lastName};
    return copyText(*texts[field], buffer, size);
}

bool WebServicesManager::GetUserEmail(wchar_t* buffer, int size) const
{
    return CopyIdentity(0, buffer, size);
}

bool WebServicesManager::GetUserId(wchar_t* buffer, int size) const
{
    return CopyIdentity(1, buffer, size);
}

bool WebServicesManager::GetLoginUserName(wchar_t* buffer, int size) const
{
    return CopyIdentity(2, buffer, size);
}

bool WebServicesManager::GetUserFirstName(wchar_t* buffer, int size) const
{
    return CopyIdentity(3, buffer, size);
}

bool WebServicesManager::GetUserLastName(wchar_t* buffer, int size) const
{
    return CopyIdentity(4, buffer, size);
}

// Reads nothing of State, so it needs no lock, configuration or session.
bool WebServicesManager::GetLoginStateFile(wchar_t* buffer, int size) const
{
    return copyText(loginStatePath(), buffer, size);
}

wchar_t* WebServicesManager::SignRequest(const wchar_t* url, const RequestParam* params, int paramCount,
                                         HttpMethod method, ParsingMode mode, const wchar_t* token,
                                         const wchar_t* tokenSecret, ScrambleCallback scrambler) const
{
    const char* verb = verbOf(method);
    // A null url becomes an empty QUrl, which is not valid and is refused below.
    const QUrl target = url ? QUrl(QString::fromWCharArray(url)) : QUrl();
    if (!verb || !target.isValid() || target.isRelative() || target.host().isEmpty() ||
        (mode != SignQueryItems && mode != IgnoreQueryItems)) {
        return nullptr;
    }
    OAuthSigner::Params form;
    // A null params counts as an empty list whatever paramCount says. An entry without a name is
    // skipped; one without a value is signed with an empty value.
    for (int i = 0; params && i < paramCount; ++i) {
        if (params[i].name) {
            form.append({QString::fromWCharArray(params[i].name).toUtf8(),
                         params[i].value ? QString::fromWCharArray(params[i].value).toUtf8() : QByteArray()});
        }
    }
    OAuthSigner::Credentials credentials;
    {
        QMutexLocker lock(&m_state->mutex);
        State& s = *m_state;
        if (!s.configured) {
            return nullptr;
        }
        s.Follow();
        credentials.consumerKey = s.consumerKey;
        credentials.consumerSecret = s.consumerSecret;
        // The pair is taken whole from one source: if only token is given, both texts come from
        // the session. Without a session they are empty.
        if (token && tokenSecret) {
            credentials.token = QString::fromWCharArray(token).toUtf8();
            credentials.tokenSecret = QString::fromWCharArray(tokenSecret).toUtf8();
        } else {
            credentials.token = s.token;
            credentials.tokenSecret = s.tokenSecret;
        }
    }
    // The lock is released by now because nonceFrom runs the caller's scrambler, which may itself
    // call this manager.
    const QByteArray header =
        OAuthSigner::AuthorizationHeader(verb, target, form, mode == SignQueryItems, credentials,
                                         nonceFrom(scrambler), QDateTime::currentSecsSinceEpoch());
    const std::wstring wide = QString::fromLatin1(header).toStdWString();
    // The extra element is for the NUL, which c_str() supplies to the copy.
    wchar_t* result = new wchar_t[wide.size() + 1];
    std::wmemcpy(result, wide.c_str(), wide.size() + 1);
    return result;
}

QString WebServicesManager::LastError() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->lastError;
}

} // namespace Quorvane::WebServices
