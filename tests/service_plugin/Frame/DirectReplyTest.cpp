// Downloads and uploads run in the calling thread: against nimbra-local they read as the network
// layer's replies do (status, headers, body, signals in order), fail with the network layer's
// codes, and are kept to requests they can serve the same way.

#include "support/EndlessServer.h"
#include "support/LoopbackListen.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Frame/DirectReply.h"
#include "service_plugin/Frame/NetworkSettings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ymrtest::NimbraLocal;

// What a reader of a reply saw, in the order the signals came.
struct Seen
{
    QStringList order;
    QByteArray body;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString contentType;
    bool open = false;
};

// Wires a reader to the reply that takes the data as it arrives (lazy: only once finished);
// abortAfter > 0 aborts the reply once that much has arrived.
void watch(QNetworkReply* reply, Seen& seen, qint64 abortAfter = 0, bool lazy = false)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&seen] { seen.order << "headers"; });
    QObject::connect(reply, &QNetworkReply::readyRead, [reply, &seen, abortAfter, lazy] {
        if (seen.order.isEmpty() || seen.order.last() != "data") {
            seen.order << "data";
        }
        if (lazy) {
            return;
        }
        seen.body += reply->readAll();
        if (abortAfter > 0 && seen.body.size() >= abortAfter) {
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, [&seen](qint64 sent, qint64 total) {
        if (total > 0 && sent == total && !seen.order.contains("sent")) {
            seen.order << "sent";
        }
    });
    QObject::connect(reply, &QNetworkReply::errorOccurred, [&seen] { seen.order << "error"; });
    QObject::connect(reply, &QNetworkReply::finished, [reply, &seen] {
        seen.order << "finished";
        seen.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        seen.error = reply->error();
        seen.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        seen.open = reply->isOpen();
        if (seen.open) {
            seen.body += reply->readAll();
        }
    });
}

// A reply's body without the echo's clock, which may tick between two requests.
QByteArray withoutTime(const QByteArray& body)
{
    QJsonObject echo = QJsonDocument::fromJson(body).object();
    if (echo.isEmpty()) {
        return body;
    }
    echo.remove(QStringLiteral("Time"));
    return QJsonDocument(echo).toJson(QJsonDocument::Compact);
}

QNetworkRequest request(const QString& url)
{
    QNetworkRequest r{QUrl(url)};
    r.setSslConfiguration(kvo::NetworkSettings::Current().GetSslConfiguration());
    return r;
}

Seen direct(const QNetworkRequest& r, int timeout = 20000, qint64 abortAfter = 0, bool lazy = false,
            const QByteArray& verb = "GET", const QByteArray& body = QByteArray())
{
    Seen seen;
    kvo::DirectReply reply(r, timeout, verb, body);
    watch(&reply, seen, abortAfter, lazy);
    reply.Run();
    EXPECT_TRUE(reply.isFinished());
    return seen;
}

Seen throughManager(const QNetworkRequest& r, const QByteArray& verb = "GET",
                    const QByteArray& body = QByteArray())
{
    Seen seen;
    QNetworkAccessManager manager;
    QNetworkReply* reply = verb == "PUT" ? manager.put(r, body) : manager.get(r);
    watch(reply, seen);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return seen;
}

class DirectReplyTest : public ymrtest::NimbraLocalTest
{
protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        m_ann = Server().SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
        m_session = std::make_unique<ymrtest::TestSession>(m_ann, QStringLiteral("admin.ann"));
    }
    void TearDown() override { m_session.reset(); }
    QNetworkRequest Signed(const QString& path) const
    {
        QNetworkRequest r = request(QStringLiteral("https://%1%2").arg(Server().Host(), path));
        r.setRawHeader("X-YMR-ClientInfo", NimbraLocal::ClientInfo(m_ann));
        return r;
    }

    NimbraLocal::Session m_ann;
    std::unique_ptr<ymrtest::TestSession> m_session;
};

TEST_F(DirectReplyTest, ReadsAsTheNetworkLayersReplyDoes)
{
    // The echo of a signed-in GET, then a missing path: status, headers, body and the order of
    // the signals as through the network access manager.
    for (const QString& path : {QStringLiteral("/dev/echo?x=1"), QStringLiteral("/dev/none")}) {
        SCOPED_TRACE(path.toStdString());
        const Seen ours = direct(Signed(path));
        const Seen theirs = throughManager(Signed(path));
        EXPECT_EQ(ours.status, theirs.status);
        EXPECT_EQ(ours.error, theirs.error);
        EXPECT_EQ(ours.contentType, theirs.contentType);
        EXPECT_EQ(withoutTime(ours.body), withoutTime(theirs.body));
        EXPECT_EQ(ours.order, theirs.order);
        EXPECT_TRUE(ours.open);
        // A reader that leaves the data until the end gets all of it then.
        EXPECT_EQ(withoutTime(direct(Signed(path), 20000, 0, true).body), withoutTime(theirs.body));
    }
    const Seen echo = direct(Signed(QStringLiteral("/dev/echo?x=1")));
    const QJsonObject seen = QJsonDocument::fromJson(echo.body).object();
    EXPECT_EQ(seen.value("Method").toString(), "GET");
    EXPECT_EQ(seen.value("Via").toString(), "ClientInfo");
    EXPECT_EQ(seen.value("Query").toObject().value("x").toString(), "1");
    EXPECT_EQ(direct(Signed(QStringLiteral("/dev/none"))).error, QNetworkReply::ContentNotFoundError);
}

TEST_F(DirectReplyTest, PutsAsTheNetworkLayerDoes)
{
    // A body larger than a few blocks of the transfer library (text, so the echo shows it as
    // sent), and an empty one.
    QByteArray bytes(300 * 1024 + 7, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = char('a' + (i * 7919) % 26);
    }
    for (const QByteArray& body : {bytes, QByteArray("")}) {
        SCOPED_TRACE(body.size());
        QNetworkRequest r = Signed(QStringLiteral("/dev/echo?put=1"));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        const Seen ours = direct(r, 20000, 0, false, "PUT", body);
        const Seen theirs = throughManager(r, "PUT", body);
        EXPECT_EQ(ours.status, 200);
        EXPECT_EQ(ours.status, theirs.status);
        EXPECT_EQ(ours.error, theirs.error);
        EXPECT_EQ(ours.order, theirs.order);
        const QJsonObject echo = QJsonDocument::fromJson(ours.body).object();
        EXPECT_EQ(echo.value("Method").toString(), "PUT");
        EXPECT_EQ(echo.value("ContentType").toString(), "application/octet-stream");
        EXPECT_EQ(echo.value("Via").toString(), "ClientInfo");
        // The server's echo of the body against what the network layer's PUT delivered.
        EXPECT_EQ(echo.value("Body"), QJsonDocument::fromJson(theirs.body).object().value("Body"));
        EXPECT_EQ(echo.value("Body").toString().toLatin1(), body);
    }
    // A refused PUT fails as through the network layer.
    QNetworkRequest unsigned_ = request(QStringLiteral("https://%1/dev/echo").arg(Server().Host()));
    const Seen refused = direct(unsigned_, 20000, 0, false, "PUT", "x");
    EXPECT_EQ(refused.error, throughManager(unsigned_, "PUT", "x").error);
    EXPECT_NE(refused.error, QNetworkReply::NoError);
}

// A transfer started from a slot of one running on the same thread must not take over the
// thread's handle under it: both end whole, and the thread's handle serves the next one.
TEST_F(DirectReplyTest, ATransferStartedFromARunningOnesSlotRunsBesideIt)
{
    Seen outer;
    Seen inner;
    {
        kvo::DirectReply reply(Signed(QStringLiteral("/dev/echo?x=outer")), 20000);
        watch(&reply, outer);
        QObject::connect(&reply, &QNetworkReply::readyRead, [&] {
            if (inner.order.isEmpty()) {
                inner = direct(Signed(QStringLiteral("/dev/echo?x=inner")));
            }
        });
        reply.Run();
    }
    const auto query = [](const Seen& seen) {
        return QJsonDocument::fromJson(seen.body).object().value("Query").toObject().value("x").toString();
    };
    EXPECT_EQ(outer.error, QNetworkReply::NoError);
    EXPECT_EQ(outer.order, (QStringList{"headers", "data", "finished"}));
    EXPECT_EQ(query(outer), "outer");
    EXPECT_EQ(inner.error, QNetworkReply::NoError);
    EXPECT_EQ(query(inner), "inner");
    const Seen next = direct(Signed(QStringLiteral("/dev/echo?x=next")));
    EXPECT_EQ(next.error, QNetworkReply::NoError);
    EXPECT_EQ(query(next), "next");
}

TEST_F(DirectReplyTest, FailuresTakeTheNetworkLayersCodes)
{
    // A port nobody listens on, and a listener that never answers (the kernel takes the
    // connection, nothing reads it): refused, and stopped after the transfer timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    const Seen refused = direct(request(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
    EXPECT_EQ(refused.error, QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(refused.order, (QStringList{"error", "finished"}));

    QElapsedTimer timer;
    timer.start();
    const Seen stalled =
        direct(request(QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort())), 300);
    EXPECT_EQ(stalled.error, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(stalled.open);
    EXPECT_LT(timer.elapsed(), 5000);

    // Outside testing mode the test certificate is not trusted.
    kvo::NetworkSettings::SetCurrent(kvo::NetworkSettings());
    const Seen untrusted = direct(Signed(QStringLiteral("/dev/echo")));
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(untrusted.status, 0);
}

TEST_F(DirectReplyTest, AnAbortFromAReaderStopsAnEndlessReply)
{
    const QString certificate = NimbraLocal::CertificatePath();
    ymrtest::EndlessServer endless(certificate.toStdString(),
                                   (QFileInfo(certificate).absolutePath() + "/localhost.key").toStdString(),
                                   "application/octet-stream");
    ASSERT_GT(endless.port(), 0);
    const Seen seen =
        direct(request(QStringLiteral("https://127.0.0.1:%1/t.dds").arg(endless.port())), 20000, 1024 * 1024);
    EXPECT_EQ(seen.error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(seen.status, 200);
    EXPECT_FALSE(seen.open);
    EXPECT_GE(seen.body.size(), 1024 * 1024);
    EXPECT_LT(seen.body.size(), 2 * 1024 * 1024);
    EXPECT_EQ(seen.order.last(), "finished");
}

TEST_F(DirectReplyTest, OnlyRequestsItServesTheSameWay)
{
    const QNetworkRequest plain = Signed(QStringLiteral("/dev/echo"));
    kvo::NetworkSettings settings = kvo::NetworkSettings::Current();
    EXPECT_TRUE(kvo::DirectReply::Suits(plain, "GET", QByteArray(), settings));
    EXPECT_TRUE(kvo::DirectReply::Suits(plain, "PUT", "body", settings));
    EXPECT_TRUE(kvo::DirectReply::Suits(plain, "PUT", QByteArray(), settings));
    EXPECT_FALSE(kvo::DirectReply::Suits(plain, "GET", "body", settings));
    EXPECT_FALSE(kvo::DirectReply::Suits(plain, "POST", "body", settings));
    EXPECT_FALSE(kvo::DirectReply::Suits(plain, "DELETE", QByteArray(), settings));
    EXPECT_FALSE(kvo::DirectReply::Suits(request(QStringLiteral("ftp://127.0.0.1/x")), "GET", {}, settings));

    QNetworkRequest unverified = plain;
    QSslConfiguration tls = unverified.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    unverified.setSslConfiguration(tls);
    EXPECT_FALSE(kvo::DirectReply::Suits(unverified, "GET", {}, settings));

    // A proxy the network layer would take (it never takes one to the loopback address).
    const QNetworkRequest remote = request(QStringLiteral("https://service.example/dev/echo"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 3128));
    EXPECT_FALSE(kvo::DirectReply::Suits(remote, "GET", {}, settings));
    EXPECT_TRUE(kvo::DirectReply::Suits(plain, "GET", {}, settings));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_TRUE(kvo::DirectReply::Suits(remote, "GET", {}, settings));

    settings.SetIgnorableSslErrors(kvo::NetworkSettings::TestCertificateErrors());
    EXPECT_FALSE(kvo::DirectReply::Suits(plain, "GET", {}, settings));
}

// A self-signed certificate the service does not use, as PEM.
QByteArray otherCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    X509_sign(certificate, key, EVP_sha256());
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    const QByteArray pem(data, int(size));
    BIO_free(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}

// The name OpenSSL looks a certificate up by in a folder of authorities.
QString lookupName(const QByteArray& pem)
{
    BIO* in = BIO_new_mem_buf(pem.constData(), pem.size());
    X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (!certificate) {
        return QString();
    }
    const unsigned long hash = X509_subject_name_hash(certificate);
    X509_free(certificate);
    return QString::asprintf("%08lx.0", hash);
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

TEST_F(DirectReplyTest, TrustedAsGitItTrustsGitsFileAndFolderInsteadOfTheRequestsAuthorities)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile served(NimbraLocal::CertificatePath());
    ASSERT_TRUE(served.open(QIODevice::ReadOnly));
    const QByteArray service = served.readAll();
    const QString serviceFile = dir.filePath("service.pem");
    const QString otherFile = dir.filePath("other.pem");
    ASSERT_TRUE(writeFile(serviceFile, service) && writeFile(otherFile, otherCertificate()));
    const QString emptyFolder = dir.filePath("empty");
    const QString serviceFolder = dir.filePath("hashed");
    ASSERT_TRUE(QDir().mkpath(emptyFolder) && QDir().mkpath(serviceFolder));
    ASSERT_FALSE(lookupName(service).isEmpty());
    ASSERT_TRUE(writeFile(QDir(serviceFolder).filePath(lookupName(service)), service));

    // The fixture runs in testing mode, so the request itself names the service's certificate:
    // trusted as git, only git's file and folder count.
    struct Case
    {
        const char* what;
        QString file;
        QString folder;
        bool trusted;
    };
    const Case cases[] = {
        {"the service's certificate in the file", serviceFile, QString(), true},
        {"another certificate in the file, an empty folder", otherFile, emptyFolder, false},
        {"another in the file, the service's in the folder", otherFile, serviceFolder, true},
        {"libcurl's default file, an empty folder", QString(), emptyFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        kvo::DirectReply reply(Signed(QStringLiteral("/dev/echo")), 20000);
        reply.TrustAsGit(c.file, c.folder);
        watch(&reply, seen);
        reply.Run();
        EXPECT_EQ(seen.error, c.trusted ? QNetworkReply::NoError : QNetworkReply::SslHandshakeFailedError);
        EXPECT_EQ(seen.status, c.trusted ? 200 : 0);
    }
    // The thread's handle keeps its connections: a request trusted as usual afterwards still goes.
    EXPECT_EQ(direct(Signed(QStringLiteral("/dev/echo"))).status, 200);
}

} // namespace

namespace {

// A plain HTTP server whose first connection answers one PUT and keeps the connection alive, then
// reads the next request on it and hangs up without an answer, as a service whose idle timeout
// meets a new request does; later connections answer every request. Keeps each body it answered.
class HangUpServer
{
public:
    HangUpServer()
    {
        m_fd = ymrtest::ListenOnLoopback(8, m_port);
        if (m_fd < 0) {
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~HangUpServer() { ymrtest::StopServing(m_fd, m_client, m_thread); }

    int port() const { return m_port; }
    int connections() const { return m_connections; }
    std::vector<std::string> bodies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies;
    }

private:
    void serve()
    {
        for (;;) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            m_client = client;
            const bool first = m_connections++ == 0;
            std::string in;
            for (int answered = 0;; ++answered) {
                size_t head = std::string::npos;
                while ((head = in.find("\r\n\r\n")) == std::string::npos && read(client, in)) {
                }
                if (head == std::string::npos) {
                    break;
                }
                size_t length = 0;
                const size_t field = in.find("Content-Length: ");
                if (field != std::string::npos && field < head) {
                    length = std::stoul(in.substr(field + 16));
                }
                while (in.size() < head + 4 + length && read(client, in)) {
                }
                // The whole request is read first: a hang-up with the body unread would reset the
                // connection while the client still sends, which the transfer library does not
                // resend, and the test would depend on timing.
                if (in.size() < head + 4 + length || (first && answered == 1)) {
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_bodies.push_back(in.substr(head + 4, length));
                }
                in.erase(0, head + 4 + length);
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                if (::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
                    break;
                }
            }
            m_client = -1;
            ::close(client);
        }
    }

    static bool read(int client, std::string& in)
    {
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        in.append(buffer, size_t(n));
        return true;
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_bodies;
    std::thread m_thread;
};

} // namespace

// The network layer resends a request whose kept-alive connection died before any answer; an
// upload must too, with its whole body from the start.
TEST_F(DirectReplyTest, AnUploadWhoseKeptConnectionDiesIsSentAgainWhole)
{
    HangUpServer server;
    ASSERT_NE(server.port(), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/file").arg(server.port());
    const QByteArray first(5000, 'a');
    QByteArray second(70 * 1024, Qt::Uninitialized);
    for (int i = 0; i < second.size(); ++i) {
        second[i] = char('a' + (i * 31) % 26);
    }
    const Seen one = direct(request(url), 20000, 0, false, "PUT", first);
    ASSERT_EQ(one.error, QNetworkReply::NoError);
    const Seen two = direct(request(url), 20000, 0, false, "PUT", second);
    EXPECT_EQ(two.error, QNetworkReply::NoError);
    EXPECT_EQ(two.status, 200);
    EXPECT_EQ(two.body, "ok");
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.bodies(), (std::vector<std::string>{first.toStdString(), second.toStdString()}));
}
