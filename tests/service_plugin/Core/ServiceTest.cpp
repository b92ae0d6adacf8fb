// The plug-in entry and the service singleton in a host: the release check, one service per
// load, testing mode only by setting, the ribbon tab and script object, what git children get.

#include "support/LogCapture.h"
#include "support/SignOnState.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Core/GitProcessSetup.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/TestCertificate.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScriptEngine>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

extern "C" int YMR_PluginEntryPoint(unsigned int message);

namespace {

using kvo::Service;

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The resource folder with the tab layout that the host ships.
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/Tessaro")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(YMR_SOURCE_DIR "/host/resources/Tessaro/CollaborateTab.xaml"),
                                m_dir.filePath("resources/Tessaro/CollaborateTab.xaml")));
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        // No service to ask: construction stays quick and offline.
        m_settings->setValue("ServiceEnabled", false);
        m_app = std::make_unique<kvo::KvoApplication>();
        m_app->SetProductName("Zenolith Velmora");
        m_app->SetVersion("2013.2.1.3045");
        m_app->SetSettings(m_settings.get());
        m_app->SetInteractive(false);
        m_app->SetResourceFolder(m_dir.filePath("resources") + "/");
        m_app->SetMainWindow(&m_window);
        m_app->SetScriptEngine(&m_engine);
    }
    void TearDown() override
    {
        YMR_PluginEntryPoint(1);
        kvo::GitEnvironment::Clear();
    }

    QTemporaryDir m_dir;
    ymrtest::SignOnState m_state;
    std::unique_ptr<QSettings> m_settings;
    kvo::KvoMainWindow m_window;
    QScriptEngine m_engine;
    std::unique_ptr<kvo::KvoApplication> m_app;
};

TEST_F(ServiceTest, OnlyTheHostReleaseItWasBuiltForLoadsIt)
{
    const struct
    {
        const char* version;
        int result;
    } cases[] = {
        {"2013.2.1.3045", 0},
        {"2013.2.1.", 0},
        {"2013.2.1.anything", 0},
        {"2013.2.10.1", 1},
        {"2013.2.2.1", 1},
        {"2013.2.1", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        m_app->SetVersion(c.version);
        ymrtest::LogCapture log;
        EXPECT_EQ(YMR_PluginEntryPoint(0), c.result);
        EXPECT_EQ(Service::Instance() != nullptr, c.result == 0);
        EXPECT_EQ(m_window.RibbonTabIds().contains("ID_Tab_Collaborate"), c.result == 0);
        if (c.result == 1) {
            // Nobody there to answer a message box: the message is logged.
            EXPECT_TRUE(
                log.contains("Incompatible Service Add-in: The service add-in version is compatible with: "
                             "Zenolith Velmora 2.1.*.*"));
            EXPECT_TRUE(log.contains("Current Zenolith Velmora version: " + std::string(c.version)));
            EXPECT_FALSE(m_engine.globalObject().property("service").isValid());
        }
        EXPECT_EQ(YMR_PluginEntryPoint(1), 0);
        EXPECT_EQ(Service::Instance(), nullptr);
    }
}

TEST_F(ServiceTest, LoadsOnceUnloadsCleanlyAndIgnoresOtherMessages)
{
    EXPECT_EQ(YMR_PluginEntryPoint(1), 0) << "nothing loaded yet";
    EXPECT_EQ(YMR_PluginEntryPoint(7), 1);
    ASSERT_EQ(YMR_PluginEntryPoint(0), 0);
    Service* first = Service::Instance();
    EXPECT_EQ(YMR_PluginEntryPoint(0), 1) << "a second load builds no second service";
    EXPECT_EQ(Service::Instance(), first);

    EXPECT_EQ(m_window.RibbonTabIds(), QStringList({"ID_Tab_Collaborate"}));
    EXPECT_EQ(m_window.RibbonTabCommands("ID_Tab_Collaborate").size(), 10);
    QAction* login = m_window.FindCommand("ID_Collaborate_LogIn");
    QAction* logout = m_window.FindCommand("ID_Collaborate_LogOut");
    ASSERT_TRUE(login && logout);
    EXPECT_EQ(login, first->GetAction(Service::Login));
    EXPECT_EQ(m_window.FindCommand("ID_Collaborate_ManageAccounts"), first->GetAction(Service::Groups));
    EXPECT_EQ(m_window.FindCommand("ID_Collaborate_ManageUsers"), first->GetAction(Service::AccountAdmins));
    EXPECT_EQ(first->GetAction(Service::OnlineModels)->shortcut(), QKeySequence("O"));
    EXPECT_TRUE(login->isEnabled());
    EXPECT_FALSE(logout->isEnabled());
    EXPECT_FALSE(m_window.FindCommand("ID_Collaborate_Publish")->isEnabled());
    EXPECT_EQ(m_engine.evaluate("[service.signedIn, service.reachable]").toString(), "false,false");
    EXPECT_TRUE(m_engine.evaluate("try { service.signIn('a', 'b'); 'no error' } catch (e) { String(e) }")
                    .toString()
                    .contains("The service is currently disabled."));

    EXPECT_EQ(YMR_PluginEntryPoint(1), 0);
    EXPECT_EQ(Service::Instance(), nullptr);
    EXPECT_TRUE(m_window.RibbonTabIds().isEmpty());
    EXPECT_FALSE(m_engine.globalObject().property("service").isValid());
    EXPECT_EQ(m_window.FindCommand("ID_Collaborate_LogIn"), nullptr) << "the actions went with the service";
    EXPECT_EQ(kvo::LoginSession::Current(), nullptr) << "the sign-in went with the service";
    EXPECT_TRUE(kvo::GitEnvironment::Names().isEmpty()) << "what the service gave git goes with it";
}

TEST_F(ServiceTest, TestingModeOnlyWhenTheSettingSaysSo)
{
    const QSslCertificate test = QSslCertificate::fromData(kvo::TestCertificatePem().toLatin1()).value(0);
    ASSERT_FALSE(test.isNull());
    const struct
    {
        const char* name;
        bool withSettings;
        QVariant testing;
        bool expected;
    } cases[] = {
        {"setting on", true, true, true},
        {"setting off", true, false, false},
        {"setting missing", true, QVariant(), false},
        {"no settings at all", false, QVariant(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings->remove("ShowTestingMenu");
        if (c.testing.isValid()) {
            m_settings->setValue("ShowTestingMenu", c.testing);
        }
        {
            Service service(c.withSettings ? m_settings.get() : nullptr);
            EXPECT_EQ(service.IsTestingMode(), c.expected);
            // git's transfers stop on a stall after the plug-in's transfer timeout too.
            EXPECT_EQ(kvo::GitEnvironment::Value("GIT_HTTP_LOW_SPEED_TIME"), "120");
            const QList<QSslError> errors = service.GetIgnorableSslCertErrors();
            if (c.expected) {
                ASSERT_EQ(errors.size(), 3);
                EXPECT_EQ(errors[0].error(), QSslError::SelfSignedCertificate);
                EXPECT_EQ(errors[1].error(), QSslError::HostNameMismatch);
                EXPECT_EQ(errors[2].error(), QSslError::CertificateExpired);
                for (const QSslError& e : errors) {
                    EXPECT_EQ(e.certificate(), test) << "bound to the test certificate alone";
                }
            } else {
                EXPECT_TRUE(errors.isEmpty()) << "not even an expired certificate is ignored";
            }
            EXPECT_EQ(kvo::NetworkSettings::Current().IsTestingMode(), c.expected);
            EXPECT_EQ(kvo::NetworkSettings::Current().GetIgnorableSslErrors(), errors);

            const QString caFile = service.GetGitProcessSetup().CaFile();
            EXPECT_EQ(kvo::GitEnvironment::Value("GIT_SSL_CAINFO"), caFile);
            if (c.expected) {
                QFile file(caFile);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray pem = file.readAll();
                EXPECT_TRUE(pem.contains(kvo::TestCertificatePem().toLatin1()));
                EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                          QFileDevice::Permissions());
                const QString systemFolder = kvo::GitProcessSetup::hashedAuthorityFolder();
                if (!systemFolder.isEmpty()) {
                    // The system's authorities are looked up in their own folder, not parsed
                    // from the file by every connection.
                    EXPECT_EQ(kvo::GitEnvironment::Value("GIT_SSL_CAPATH"), systemFolder);
                    EXPECT_EQ(pem.count("BEGIN CERTIFICATE"), 1);
                } else {
                    // The file holds them: the system's folder is not read a second time.
                    const QDir caPath(kvo::GitEnvironment::Value("GIT_SSL_CAPATH"));
                    EXPECT_TRUE(caPath.exists() && caPath != QDir::current());
                    EXPECT_TRUE(
                        caPath.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
                }
            } else {
                EXPECT_TRUE(caFile.isEmpty());
                EXPECT_TRUE(kvo::GitEnvironment::Value("GIT_SSL_CAPATH").isNull());
            }
        }
        EXPECT_FALSE(kvo::NetworkSettings::Current().IsTestingMode());
        EXPECT_TRUE(kvo::GitEnvironment::Value("GIT_SSL_CAINFO").isNull());
        EXPECT_TRUE(kvo::GitEnvironment::Value("GIT_SSL_CAPATH").isNull());
    }
}

TEST(GitProcessSetup, GivesGitItsProgramsProxyAndCertificatesButLeavesTheHostAlone)
{
    const QByteArray path = qgetenv("PATH");
    {
        kvo::GitProcessSetup setup;
        setup.SetProgramFolder("/opt/host/bin");
        EXPECT_EQ(kvo::GitEnvironment::Value("GIT_ASKPASS"), "/opt/host/bin/YMR_Gapcb");
        EXPECT_EQ(kvo::GitEnvironment::Value("PATH"), QString::fromLocal8Bit(path) + ":/opt/host/bin");
        EXPECT_EQ(qgetenv("PATH"), path);
        EXPECT_FALSE(qEnvironmentVariableIsSet("GIT_ASKPASS"));

        // The first proxy that is a proxy, with its credentials; only for git.
        const QList<QNetworkProxy> proxies = {
            QNetworkProxy(QNetworkProxy::NoProxy),
            QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.example", 8080, "u", "p@ss"),
            QNetworkProxy(QNetworkProxy::HttpProxy, "second.example", 3128),
        };
        EXPECT_EQ(kvo::GitProcessSetup::ProxyUrl(proxies), "http://u:p%40ss@proxy.example:8080");
        EXPECT_EQ(kvo::GitProcessSetup::ProxyUrl({QNetworkProxy(QNetworkProxy::NoProxy)}), "");
        qunsetenv("https_proxy");
        setup.SetProxy(kvo::GitProcessSetup::ProxyUrl(proxies));
        EXPECT_EQ(kvo::GitEnvironment::Value("https_proxy"), "http://u:p%40ss@proxy.example:8080");
        EXPECT_FALSE(qEnvironmentVariableIsSet("https_proxy"));
    }
    EXPECT_TRUE(kvo::GitEnvironment::Names().isEmpty());

    // A proxy the user chose for the host stays the one git uses.
    qputenv("https_proxy", "http://chosen.example:1");
    {
        kvo::GitProcessSetup setup;
        setup.SetProxy("http://proxy.example:8080");
        EXPECT_TRUE(kvo::GitEnvironment::Value("https_proxy").isNull());
    }
    qunsetenv("https_proxy");
}

// A service that answers git's first request with a header and the start of a body, then sends
// nothing more, holding the connection open for up to 30 s.
class StalledService
{
public:
    StalledService()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_socket, 4) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int peer = ::accept(m_socket, nullptr, nullptr);
            if (peer < 0) {
                return;
            }
            char request[4096];
            (void)::recv(peer, request, sizeof(request), 0);
            const char answer[] = "HTTP/1.1 200 OK\r\n"
                                  "Content-Type: application/x-git-upload-pack-advertisement\r\n"
                                  "Content-Length: 1000\r\n\r\n"
                                  "001e# service=git-upload-pack\n";
            (void)::send(peer, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
            for (int i = 0; i < 300 && !m_done; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(peer);
        });
    }
    ~StalledService()
    {
        m_done = true;
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_socket);
    }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// git's own transfers give up on a service that stops sending, as the plug-in's requests do
// (without the limit git waited until the service closed the connection).
TEST(GitProcessSetup, GitGivesUpOnAServiceThatStopsSendingMidAnswer)
{
    qunsetenv("GIT_HTTP_LOW_SPEED_LIMIT");
    qunsetenv("GIT_HTTP_LOW_SPEED_TIME");
    StalledService service;
    ASSERT_NE(service.Port(), 0);
    kvo::GitProcessSetup setup;
    setup.SetStallTimeout(1500);
    EXPECT_EQ(kvo::GitEnvironment::Value("GIT_HTTP_LOW_SPEED_LIMIT"), "1");
    EXPECT_EQ(kvo::GitEnvironment::Value("GIT_HTTP_LOW_SPEED_TIME"), "2");
    const QString url = QStringLiteral("http://127.0.0.1:%1/model.git").arg(service.Port());
    const kvo::GitResult result = kvo::GitProcess::Run(QDir::tempPath(), {"ls-remote", url}, {}, {}, true);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.err.contains("too slow")) << result.err.constData();
}

// A limit the host sets stays; one it sets alone is completed, as git applies neither without the
// other (before, git then waited on a stalled service for good).
TEST(GitProcessSetup, AStallLimitTheHostSetsAloneIsCompleted)
{
    struct Case
    {
        const char* limit;
        const char* time;
        const char* ownLimit; // what the plug-in gives git; empty: the host's stays
        const char* ownTime;
    };
    for (const Case& c : {Case{nullptr, nullptr, "1", "2"}, Case{"5", nullptr, "", "2"},
                          Case{nullptr, "1", "1", ""}, Case{"5", "9", "", ""}}) {
        SCOPED_TRACE(std::string(c.limit ? c.limit : "-") + " " + (c.time ? c.time : "-"));
        c.limit ? qputenv("GIT_HTTP_LOW_SPEED_LIMIT", c.limit) : qunsetenv("GIT_HTTP_LOW_SPEED_LIMIT");
        c.time ? qputenv("GIT_HTTP_LOW_SPEED_TIME", c.time) : qunsetenv("GIT_HTTP_LOW_SPEED_TIME");
        kvo::GitProcessSetup setup;
        setup.SetStallTimeout(1500);
        EXPECT_EQ(kvo::GitEnvironment::Value("GIT_HTTP_LOW_SPEED_LIMIT"), c.ownLimit);
        EXPECT_EQ(kvo::GitEnvironment::Value("GIT_HTTP_LOW_SPEED_TIME"), c.ownTime);
    }
    // The host's limit alone still stops git on a service that stalls.
    qputenv("GIT_HTTP_LOW_SPEED_LIMIT", "1");
    qunsetenv("GIT_HTTP_LOW_SPEED_TIME");
    StalledService service;
    ASSERT_NE(service.Port(), 0);
    kvo::GitProcessSetup setup;
    setup.SetStallTimeout(1500);
    const QString url = QStringLiteral("http://127.0.0.1:%1/model.git").arg(service.Port());
    const kvo::GitResult result = kvo::GitProcess::Run(QDir::tempPath(), {"ls-remote", url}, {}, {}, true);
    qunsetenv("GIT_HTTP_LOW_SPEED_LIMIT");
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.err.contains("too slow")) << result.err.constData();
}

// The plug-in's limit holds over the user's git settings (git reads its environment after its
// configuration): a user's "http.lowSpeedLimit = 0" switches git's own check off and would leave
// a flow waiting on a stalled service for good. Only the host's environment sets another limit.
TEST(GitProcessSetup, TheStallLimitHoldsOverTheUsersGitSettings)
{
    qunsetenv("GIT_HTTP_LOW_SPEED_LIMIT");
    qunsetenv("GIT_HTTP_LOW_SPEED_TIME");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString settings = home.filePath("gitconfig");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[http]\n\tlowSpeedLimit = 0\n\tlowSpeedTime = 3600\n");
    file.close();
    const QByteArray before = qgetenv("GIT_CONFIG_GLOBAL");
    const bool hadGlobal = qEnvironmentVariableIsSet("GIT_CONFIG_GLOBAL");
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(settings));
    EXPECT_EQ(
        kvo::GitProcess::Run(QDir::tempPath(), {"config", "--global", "http.lowSpeedLimit"}, {}, {}, true)
            .out.trimmed(),
        "0")
        << "git reads the user's settings";
    StalledService service;
    ASSERT_NE(service.Port(), 0);
    kvo::GitProcessSetup setup;
    setup.SetStallTimeout(1500);
    const QString url = QStringLiteral("http://127.0.0.1:%1/model.git").arg(service.Port());
    const kvo::GitResult result = kvo::GitProcess::Run(QDir::tempPath(), {"ls-remote", url}, {}, {}, true);
    hadGlobal ? qputenv("GIT_CONFIG_GLOBAL", before) : qunsetenv("GIT_CONFIG_GLOBAL");
    EXPECT_FALSE(result.Ok());
    // Under the user's settings git would wait until the service closes the connection (30 s).
    EXPECT_TRUE(result.err.contains("too slow")) << result.err.constData();
}

} // namespace

// Where SSL_CERT_DIR names several folders of authorities, git still trusts what a lookup finds
// in each (git's libcurl takes one folder only, and a list names none): a peer whose authority
// lies in either folder is reached over TLS by git itself.
TEST_F(ServiceTest, GitTrustsTheAuthoritiesOfEveryFolderSslCertDirNames)
{
    const QDir tls(m_dir.filePath("tls"));
    ASSERT_TRUE(tls.mkpath("authorities") && tls.mkpath("none"));
    const auto openssl = [&tls](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(tls.path());
        p.start("openssl", args);
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << args.join(' ').toStdString();
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
             "2", "-subj", "/CN=Folder Authority"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "peer.key", "-out", "peer.csr", "-subj",
             "/CN=127.0.0.1"});
    QFile extensions(tls.filePath("peer.ext"));
    ASSERT_TRUE(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    openssl({"x509", "-req", "-in", "peer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "peer.pem", "-days", "2", "-extfile", "peer.ext"});
    const QString hash = openssl({"x509", "-hash", "-noout", "-in", "ca.pem"});
    ASSERT_TRUE(QFile::copy(tls.filePath("ca.pem"), tls.filePath("authorities/" + hash + ".0")));

    QProcess peer;
    peer.setWorkingDirectory(tls.path());
    peer.start("openssl",
               {"s_server", "-accept", "127.0.0.1:0", "-cert", "peer.pem", "-key", "peer.key", "-www"});
    QByteArray started;
    // Its line "ACCEPT <address>:<port>" says where it listens.
    const auto accepted = [&started] {
        const int at = started.indexOf("ACCEPT 127.0.0.1:");
        return at >= 0 && started.indexOf('\n', at) > at ? at : -1;
    };
    while (accepted() < 0 && peer.waitForReadyRead(30000)) {
        started += peer.readAllStandardOutput();
    }
    ASSERT_GE(accepted(), 0) << started.toStdString();
    const QByteArray port = started.mid(accepted() + 17).split('\n').first().trimmed();

    const QByteArray saved = qgetenv("SSL_CERT_DIR");
    for (const QString& folders :
         {tls.filePath("authorities"), tls.filePath("authorities") + ':' + tls.filePath("none"),
          tls.filePath("none") + ':' + tls.filePath("authorities")}) {
        SCOPED_TRACE(folders.toStdString());
        qputenv("SSL_CERT_DIR", QFile::encodeName(folders));
        kvo::GitProcessSetup setup;
        EXPECT_TRUE(setup.TrustTestCertificate());
        // The peer answers every path with a page of its own: git gets past TLS and then finds
        // no repository there.
        const kvo::GitResult r = kvo::GitProcess::Run(
            tls.path(), {"ls-remote", "https://127.0.0.1:" + QString::fromLatin1(port) + "/m.git"},
            QByteArray(), {}, true);
        EXPECT_TRUE(r.err.contains("is this a git repository")) << r.err.toStdString();
    }
    if (saved.isNull()) {
        qunsetenv("SSL_CERT_DIR");
    } else {
        qputenv("SSL_CERT_DIR", saved);
    }
    peer.kill();
    peer.waitForFinished();
}
