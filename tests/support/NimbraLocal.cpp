/*
 * Runs the nimbra-local server as a child process for tests and talks to it over HTTPS. start()
 * launches it on a temporary state folder, polls for the port file and then reads the admin token
 * from the same folder; the port goes into the request URLs and the token into the admin requests,
 * so a start must succeed first. Call() sends one request and blocks until it ends; SignIn() and,
 * through admin(), the log, e-mail, notification, fault, lock and session methods are built on it.
 * stop() ends the process, and a restart may bring another port.
 */
#include "support/NimbraLocal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace ymrtest {

namespace {

// Adds the test certificate to the default authorities instead of replacing them, on a copy: the
// process-wide default configuration stays as it was.
QSslConfiguration trustingTestCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    auto cas = config.caCertificates();
    cas += QSslCertificate::fromPath(NimbraLocal::CertificatePath());
    config.setCaCertificates(cas);
    return config;
}

} // namespace

// The first header of that name in any letter case; a missing header and an empty one both give an
// empty value.
QByteArray NimbraLocal::Reply::Header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return QByteArray();
}

// The result of start() is dropped here, so a failed start shows only in IsRunning() and the error
// text.
NimbraLocal::NimbraLocal(const QString& fixture, const QStringList& extraArguments)
    : m_fixture(fixture), m_extraArguments(extraArguments)
{
    start(true);
}

NimbraLocal::~NimbraLocal()
{
    stop();
}

QString NimbraLocal::Executable()
{
    return QStringLiteral(NIMBRA_LOCAL_EXE);
}

// LengthServer takes localhost.key from this file's folder, so certificate and key must stay side
// by side.
QString NimbraLocal::CertificatePath()
{
    return QStringLiteral(YMR_SOURCE_DIR "/nimbra_local/certs/localhost.crt");
}

QString NimbraLocal::TestFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/users.json");
}

QString NimbraLocal::AdministrationFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/administration.json");
}

QString NimbraLocal::TextureFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/textures.json");
}

bool NimbraLocal::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running && m_port > 0;
}

// Reads the peak resident size from Linux's /proc; -1 when the process is gone or the line is
// absent.
qint64 NimbraLocal::PeakMemoryKb() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(ProcessId()));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // "VmHWM:   5120 kB" loses its 6-character tag, is trimmed to "5120 kB", and the part
            // before the space gives 5120.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

QString NimbraLocal::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool NimbraLocal::start(bool reset)
{
    m_error.clear();
    m_port = 0;
    if (!m_state.isValid()) {
        m_error = QStringLiteral("no temporary folder for the state");
        return false;
    }
    const QString portFile = m_state.filePath(QStringLiteral("port"));
    // The state folder outlives a restart, so a port file of the previous run would otherwise be
    // taken for the new one.
    QFile::remove(portFile);
    QStringList args{QStringLiteral("--state"), m_state.path(), QStringLiteral("--port-file"), portFile};
    if (reset) {
        args << QStringLiteral("--reset");
    }
    if (!m_fixture.isEmpty()) {
        args << QStringLiteral("--fixture") << m_fixture;
    }
    args << m_extraArguments;
    m_process = std::make_unique<QProcess>();
    // Error output joins the normal output, so that readAll() below can put both into the error
    // text.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(Executable(), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(Executable(), m_process->errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_port = file.readAll().trimmed().toInt();
            break;
        }
        // Also the pause between looks: QProcess learns of the end only inside its waits.
        if (m_process->waitForFinished(20) || m_process->state() != QProcess::Running) {
            // The ended process object is kept: IsRunning() is false by its state and the zero
            // port, and a later stop() still judges its exit code.
            m_error = QStringLiteral("nimbra-local ended: ") + QString::fromUtf8(m_process->readAll());
            return false;
        }
    }
    if (m_port <= 0) {
        m_error = QStringLiteral("nimbra-local wrote no port within 20 s");
        // The process may still be running here, unlike in the branch above. stop() leaves the
        // error text alone.
        stop();
        return false;
    }
    QFile token(m_state.filePath(QStringLiteral("admin-token")));
    token.open(QIODevice::ReadOnly);
    m_adminToken = token.readAll().trimmed();
    return true;
}

// True when there was nothing to stop or the server ended by itself with exit code 0. A crash,
// another exit code or a forced kill gives false, even if the process had ended before the call.
bool NimbraLocal::stop()
{
    if (!m_process) {
        return true;
    }
    bool ended = true;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate(); // SIGTERM to its pid
        ended = m_process->waitForFinished(10000);
        if (!ended) {
            // After 10 s without an exit the process is killed, so that it does not outlive the
            // test; ended stays false.
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // The exit data must be read before the reset below destroys the process object.
    ended = ended && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    m_process.reset();
    m_port = 0;
    return ended;
}

bool NimbraLocal::Stop()
{
    return stop();
}

QSslConfiguration NimbraLocal::TrustingSsl()
{
    return trustingTestCertificate();
}

// Keeps the state folder, so with reset false the server starts on what the last run left there.
// The result is that of the start alone; an unclean stop is not reported. Ask Host() again
// afterwards, as the port is read anew.
bool NimbraLocal::Restart(bool reset)
{
    stop();
    return start(reset);
}

// Sends one request and waits for it in a local event loop, so the caller's timers and signals
// keep running meanwhile. The path must begin with a slash, as it is joined directly to the port.
// With timeoutMs 0 Qt sets no transfer timeout, and a silent server would block the call.
NimbraLocal::Reply NimbraLocal::Call(const QByteArray& verb, const QString& path, const QByteArray& body,
                                     const Headers& headers, int timeoutMs) const
{
    Reply result;
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("https://%1%2").arg(Host(), path)));
    request.setSslConfiguration(trustingTestCertificate());
    request.setTransferTimeout(timeoutMs);
    for (const auto& h : headers) {
        request.setRawHeader(h.first, h.second);
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would never
    // quit.
    if (!reply->isFinished()) {
        loop.exec();
    }
    // Without an HTTP answer the attribute is invalid and the status becomes 0; networkError then
    // tells the cause.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.networkError = reply->error();
    // An aborted reply is closed, and reading a closed device only gives a Qt warning.
    result.body = reply->isOpen() ? reply->readAll() : QByteArray();
    for (const auto& pair : reply->rawHeaderPairs()) {
        result.headers.append(pair);
    }
    delete reply;
    return result;
}

// Any status but 200 gives the Session as constructed, without a test failure, so callers can try
// wrong passwords.
NimbraLocal::Session NimbraLocal::SignIn(const QString& login, const QString& password) const
{
    // Encoding keeps the form's own separators apart from the data: the password "a&b" is sent as
    // "a%26b".
    const QByteArray form =
        "username=" + QUrl::toPercentEncoding(login) + "&password=" + QUrl::toPercentEncoding(password);
    const Reply reply = Call("POST", QStringLiteral("/sso/token"), form,
                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    Session session;
    if (reply.status == 200) {
        const QJsonObject o = reply.Json().object();
        session.token = o.value(QStringLiteral("AccessToken")).toString().toUtf8();
        session.secret = o.value(QStringLiteral("AccessTokenSecret")).toString().toUtf8();
        session.userId = o.value(QStringLiteral("UserId")).toString();
    }
    return session;
}

// Compact form has no line breaks, so the text can serve as a header value. LoggedOperations()
// reads OpName back out of such a header.
QByteArray NimbraLocal::ClientInfo(const Session& session, const QString& opName)
{
    QJsonObject info;
    info.insert(QStringLiteral("TokenKey"), QString::fromUtf8(session.token));
    info.insert(QStringLiteral("TokenSecret"), QString::fromUtf8(session.secret));
    info.insert(QStringLiteral("OpName"), opName);
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

NimbraLocal::Reply NimbraLocal::admin(const QByteArray& verb, const QString& path,
                                      const QByteArray& body) const
{
    return Call(verb, path, body,
                {{"X-Nimbra-Admin-Token", m_adminToken}, {"Content-Type", "application/json"}});
}

// A status other than 200 fails the test without stopping it, and the body is still parsed; the
// other admin readers do the same.
QJsonArray NimbraLocal::RequestLog() const
{
    const Reply reply = admin("GET", QStringLiteral("/admin/log"));
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return reply.Json().array();
}

// Operation names of the entries whose path ends in pathEnd, in log order and with repeats. An
// entry without the client header counts as an empty name, which is listed too unless except holds
// an empty string.
QStringList NimbraLocal::LoggedOperations(const QJsonArray& log, const QString& pathEnd,
                                          const QStringList& except)
{
    QStringList names;
    for (const QJsonValue& v : log) {
        const QJsonObject entry = v.toObject();
        if (!entry.value(QStringLiteral("Path")).toString().endsWith(pathEnd)) {
            continue;
        }
        QString name;
        for (const QJsonValue& header : entry.value(QStringLiteral("Headers")).toArray()) {
            // Headers are logged as [name, value] pairs; the value is itself JSON text and is
            // parsed a second time.
            const QJsonArray pair = header.toArray();
            if (pair.at(0).toString() == QLatin1String("X-YMR-ClientInfo")) {
                name = QJsonDocument::fromJson(pair.at(1).toString().toUtf8())
                           .object()
                           .value(QStringLiteral("OpName"))
                           .toString();
            }
        }
        if (!except.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

QJsonArray NimbraLocal::Emails() const
{
    const Reply reply = admin("GET", QStringLiteral("/admin/emails"));
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return reply.Json().array();
}

QJsonArray NimbraLocal::Notifications() const
{
    const Reply reply = admin("GET", QStringLiteral("/admin/notifications"));
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return reply.Json().array();
}

void NimbraLocal::ClearLog() const
{
    EXPECT_EQ(admin("DELETE", QStringLiteral("/admin/log")).status, 200);
}

void NimbraLocal::AddFault(const QJsonObject& fault) const
{
    const Reply reply = admin("PUT", QStringLiteral("/admin/faults"), QJsonDocument(fault).toJson());
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
}

void NimbraLocal::ClearFaults() const
{
    EXPECT_EQ(admin("DELETE", QStringLiteral("/admin/faults")).status, 200);
}

// Sends only its own key; HoldFirstLockGrant() puts a different key to the same path, and
// LockSwitches() reads that path.
void NimbraLocal::SetLockGrantLatency(int milliseconds) const
{
    const Reply reply = admin("PUT", QStringLiteral("/admin/locks"),
                              QJsonDocument(QJsonObject{{"GrantLatencyMs", milliseconds}}).toJson());
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

void NimbraLocal::HoldFirstLockGrant(int timeoutMs) const
{
    const Reply reply = admin("PUT", QStringLiteral("/admin/locks"),
                              QJsonDocument(QJsonObject{{"HoldFirstGrantMs", timeoutMs}}).toJson());
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

QJsonObject NimbraLocal::LockSwitches() const
{
    const Reply reply = admin("GET", QStringLiteral("/admin/locks"));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.Json().object();
}

void NimbraLocal::ExpireSessions(qint64 userId) const
{
    QJsonObject body;
    // User id 0 means no particular user: the key is left out and the body is an empty object.
    if (userId) {
        body.insert(QStringLiteral("UserId"), userId);
    }
    EXPECT_EQ(admin("POST", QStringLiteral("/admin/sessions/expire"), QJsonDocument(body).toJson()).status,
              200);
}

} // namespace ymrtest
