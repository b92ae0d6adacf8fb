#pragma once
// Runs nimbra-local for tests: a temporary state folder, --reset, a fixture of users; waits for
// the port file and stops the process by its pid when destroyed. Gives the admin calls (request
// log, fault switches, sessions) and a plain HTTPS call that trusts the test certificate, for
// checks of the server itself. Needs a QCoreApplication (support/QtTestMain.cpp).
//
// NimbraLocalTest shares one server among the tests of a suite and clears its faults and log
// before each test.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ymrtest {

class NimbraLocal
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply
    {
        int status = 0;
        // QNetworkReply::NetworkError.
        int networkError = 0;
        QByteArray body;
        Headers headers;

        // First value of the header, any case; null when absent.
        QByteArray Header(const QByteArray& name) const;
        QJsonDocument Json() const { return QJsonDocument::fromJson(body); }
    };

    struct Session
    {
        QByteArray token;
        QByteArray secret;
        QString userId;
        bool IsValid() const { return !token.isEmpty(); }
    };

    // Starts the server; IsRunning tells whether it came up, Error why not.
    explicit NimbraLocal(const QString& fixture = TestFixture(), const QStringList& extraArguments = {});
    ~NimbraLocal();
    NimbraLocal(const NimbraLocal&) = delete;
    NimbraLocal& operator=(const NimbraLocal&) = delete;

    bool IsRunning() const;
    const QString& Error() const { return m_error; }
    // Stops and starts again on the same state folder; with reset the state starts empty.
    bool Restart(bool reset);
    // Sends the stop signal; true when the service then ended by itself within 10 s (otherwise
    // it is killed).
    bool Stop();
    // The TLS settings that trust the service's certificate, for a test's own clients.
    static QSslConfiguration TrustingSsl();

    int Port() const { return m_port; }
    // The service's process id; 0 when it does not run.
    qint64 ProcessId() const { return m_process ? m_process->processId() : 0; }
    // The highest resident memory of the service so far in kB (VmHWM); -1 when it cannot be read.
    qint64 PeakMemoryKb() const;
    // "127.0.0.1:<port>", the service host setting of the client.
    QString Host() const;
    QString StateDir() const { return m_state.path(); }
    const QByteArray& AdminToken() const { return m_adminToken; }

    static QString Executable();
    static QString CertificatePath();
    static QString TestFixture();
    // Accounts, groups, members and models for the administration tests.
    static QString AdministrationFixture();
    // Models 42 to 48 of group 7 for the lock and texture store tests.
    static QString TextureFixture();

    // One HTTPS request; path may carry a query. Waits at most timeoutMs.
    Reply Call(const QByteArray& verb, const QString& path, const QByteArray& body = QByteArray(),
               const Headers& headers = {}, int timeoutMs = 20000) const;
    // A new session through the sign-on endpoint; invalid when refused.
    Session SignIn(const QString& login, const QString& password) const;
    // The client-info header value that identifies the session.
    static QByteArray ClientInfo(const Session& session, const QString& opName = QStringLiteral("test"));

    QJsonArray RequestLog() const;
    void ClearLog() const;
    // The operation names (the client info's "OpName") of the logged requests whose path ends
    // with pathEnd, in order, leaving out the names in except; a request without client info
    // gives an empty name.
    static QStringList LoggedOperations(const QJsonArray& log, const QString& pathEnd,
                                        const QStringList& except = {});
    // The e-mails and notifications the service recorded (see nimbra-local's admin routes).
    QJsonArray Emails() const;
    QJsonArray Notifications() const;
    // Adds one fault switch (see nimbra-local's admin routes); fails the test when refused.
    void AddFault(const QJsonObject& fault) const;
    void ClearFaults() const;
    // Holds the answer to every granted model lock back for that long (0: off; cleared with the
    // fault switches); fails the test when refused.
    void SetLockGrantLatency(int milliseconds) const;
    // Holds the answer to the next granted model lock until another request on that model is
    // refused because of it, at most timeoutMs (0: off; cleared with the fault switches); fails
    // the test when refused.
    void HoldFirstLockGrant(int timeoutMs) const;
    // {"GrantLatencyMs", "HoldFirstGrantMs", "HeldLockId"}.
    QJsonObject LockSwitches() const;
    void ExpireSessions(qint64 userId = 0) const;

private:
    bool start(bool reset);
    bool stop();
    Reply admin(const QByteArray& verb, const QString& path, const QByteArray& body = QByteArray()) const;

    QString m_fixture;
    QStringList m_extraArguments;
    QTemporaryDir m_state;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QByteArray m_adminToken;
    QString m_error;
};

// A test suite's own nimbra-local on the fixture that Fixture() names, started before its first
// test and stopped after its last. Each test starts without fault switches and with an empty
// request log; a suite with more set-up calls SetUp first and stops on a fatal failure.
template <QString (*Fixture)()> class NimbraLocalSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new NimbraLocal(Fixture()); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server && s_server->IsRunning())
            << (s_server ? s_server->Error().toStdString() : "no server");
        s_server->ClearFaults();
        s_server->ClearLog();
    }

    static NimbraLocal& Server() { return *s_server; }

private:
    static inline NimbraLocal* s_server = nullptr;
};

using NimbraLocalTest = NimbraLocalSuite<&NimbraLocal::TestFixture>;

} // namespace ymrtest
