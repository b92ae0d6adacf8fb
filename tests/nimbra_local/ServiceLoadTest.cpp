// nimbra-local under hostile load: connections that never finish their handshake, their headers
// or their body, and request bodies far beyond what any route takes.
#include "support/NimbraLocal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using ymrtest::NimbraLocal;

// A plain TCP connection to the service that never starts TLS; -1 when refused.
int connectPlain(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer has closed the plain connection.
bool closedByPeer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

std::unique_ptr<QSslSocket> connectTls(const NimbraLocal& server)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(NimbraLocal::TrustingSsl());
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.Port()));
    return socket->waitForEncrypted(5000) ? std::move(socket) : nullptr;
}

// Sends a request with a body of size bytes written a megabyte at a time; the answer's status
// line, or "" when the connection ended without one.
QByteArray postLargeBody(QSslSocket& socket, const QByteArray& headers, qint64 size)
{
    socket.write(headers + "Content-Length: " + QByteArray::number(size) + "\r\n\r\n");
    const QByteArray piece(1 << 20, 'x');
    for (qint64 sent = 0; sent < size && socket.state() == QAbstractSocket::ConnectedState;) {
        const qint64 n = std::min<qint64>(piece.size(), size - sent);
        socket.write(piece.constData(), n);
        sent += n;
        while (socket.bytesToWrite() > (4 << 20) && socket.waitForBytesWritten(10000)) {
        }
    }
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains("\r\n") && clock.elapsed() < 60000 &&
           (socket.bytesAvailable() > 0 || socket.waitForReadyRead(1000) ||
            socket.state() == QAbstractSocket::ConnectedState)) {
        answer += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            break;
        }
    }
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

TEST(NimbraLocalLoad, SlowAndSilentConnectionsNeitherBlockOthersNorStay)
{
    NimbraLocal server(NimbraLocal::TestFixture(),
                       {QStringLiteral("--header-deadline"), QStringLiteral("5")});
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    std::vector<int> silent;
    std::vector<std::unique_ptr<QSslSocket>> slow;
    for (int i = 0; i < 32; ++i) {
        silent.push_back(connectPlain(server.Port()));
        ASSERT_GE(silent.back(), 0);
        slow.push_back(connectTls(server));
        ASSERT_TRUE(slow.back()) << "connection " << i;
        slow.back()->write("G");
        slow.back()->flush();
    }

    QElapsedTimer clock;
    clock.start();
    const NimbraLocal::Reply heartbeat =
        server.Call("GET", QStringLiteral("/dev/heartbeat.py"), QByteArray(), {}, 2000);
    EXPECT_EQ(heartbeat.status, 200) << "answered after " << clock.elapsed() << " ms";

    // A byte a second keeps no connection alive past the deadline: all are cut within it and a
    // little time to notice.
    const QByteArray request = "ET /dev/heartbeat.py HTTP/1.1\r\n";
    clock.restart();
    int open = 64;
    for (int second = 0; open > 0 && second < 10; ++second) {
        for (auto& socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(request.mid(second % request.size(), 1));
                socket->flush();
            }
        }
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            for (auto& socket : slow) {
                socket->waitForReadyRead(1);
            }
        }
        open = 0;
        for (auto& socket : slow) {
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        for (int fd : silent) {
            open += closedByPeer(fd) ? 0 : 1;
        }
    }
    EXPECT_EQ(open, 0) << "connections still open " << clock.elapsed() << " ms after the heartbeat";
    for (int fd : silent) {
        ::close(fd);
    }
}

TEST(NimbraLocalLoad, BodiesBeyondWhatARouteTakesAreNeverHeldInMemory)
{
    NimbraLocal server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    const qint64 before = server.PeakMemoryKb();
    ASSERT_GT(before, 0);
    const NimbraLocal::Session ann = server.SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    ASSERT_TRUE(ann.IsValid());

    const struct
    {
        const char* name;
        QByteArray headers;
        qint64 size;
        const char* status;
    } cases[] = {
        {"anonymous caller of a route that needs one",
         "POST /dev/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n",
         300ll << 20, " 401 "},
        {"anonymous route",
         "POST /sso/token HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n", 300ll << 20,
         " 413 "},
        {"signed-in caller's JSON",
         "POST /api/account/@me/group HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "X-YMR-ClientInfo: " +
             NimbraLocal::ClientInfo(ann) + "\r\n",
         50ll << 20, " 413 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QSslSocket> socket = connectTls(server);
        ASSERT_TRUE(socket);
        // The refusal comes first; a client still sending when the service closes may see only
        // the connection end.
        const QByteArray status = postLargeBody(*socket, c.headers, c.size);
        EXPECT_TRUE(status.isEmpty() || status.contains(c.status)) << status.toStdString();
    }
    const qint64 after = server.PeakMemoryKb();
    EXPECT_LT(after, 50 * 1024) << "peak resident memory " << after << " kB, " << before << " kB at start";
    EXPECT_EQ(server.Call("GET", QStringLiteral("/dev/heartbeat.py")).status, 200);
}

// Request bodies sent a byte at a time: callers the service does not know (refused, or on the
// sign-on route) hold few workers and none for long, a member's slow body is cut at its deadline,
// and the heartbeat of another client is answered at once throughout.
TEST(NimbraLocalLoad, SlowBodiesNeitherTakeTheWorkersNorStay)
{
    NimbraLocal server(NimbraLocal::TestFixture(),
                       {QStringLiteral("--header-deadline"), QStringLiteral("3")});
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    const NimbraLocal::Session ann = server.SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    ASSERT_TRUE(ann.IsValid());
    // Headers whole, then the first byte of a body that never comes: a third to a route that needs
    // a caller, a third to a git push announcing a large pack, a third to the sign-on route.
    const QByteArray starts[] = {
        "POST /dev/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: 1000\r\n\r\nx",
        "POST /git/a/0123456789abcdef0123456789abcdef/7/1/git-receive-pack HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-git-receive-pack-request\r\nContent-Length: 100000000\r\n\r\nx",
        "POST /sso/token HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 1000\r\n\r\n{",
    };
    std::vector<std::unique_ptr<QSslSocket>> slow;
    int started = 0;
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(NimbraLocal::TrustingSsl());
        QSslSocket* raw = socket.get();
        const QByteArray start = starts[i % 3];
        QObject::connect(raw, &QSslSocket::encrypted, [raw, start, &started] {
            raw->write(start);
            ++started;
        });
        // This one thread makes all the handshakes: one it is too slow for is cut by the service.
        QObject::connect(raw, &QAbstractSocket::errorOccurred,
                         [raw, &refused] { refused += raw->isEncrypted() ? 0 : 1; });
        raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.Port()));
        slow.push_back(std::move(socket));
    }
    QElapsedTimer clock;
    clock.start();
    while (started + refused < 300 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(started, 200) << "slow bodies started";
    clock.restart();
    const NimbraLocal::Reply heartbeat =
        server.Call("GET", QStringLiteral("/dev/heartbeat.py"), QByteArray(), {}, 1000);
    EXPECT_EQ(heartbeat.status, 200) << "answered after " << clock.elapsed() << " ms, with " << started
                                     << " slow bodies started";

    // A member's body as slow as theirs is cut at its deadline too.
    std::unique_ptr<QSslSocket> member = connectTls(server);
    ASSERT_TRUE(member);
    member->write("POST /dev/echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                  "X-YMR-ClientInfo: " +
                  NimbraLocal::ClientInfo(ann) + "\r\nContent-Length: 1000\r\n\r\nx");
    member->flush();

    // Within their deadline and a little time to notice, every slow connection is closed.
    slow.push_back(std::move(member));
    int open = static_cast<int>(slow.size());
    clock.restart();
    while (open > 0 && clock.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        open = 0;
        for (auto& socket : slow) {
            socket->readAll();
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
    }
    EXPECT_EQ(open, 0) << "slow connections still open " << clock.elapsed() << " ms after the heartbeat";
    EXPECT_EQ(server.Call("GET", QStringLiteral("/dev/heartbeat.py")).status, 200);
}
