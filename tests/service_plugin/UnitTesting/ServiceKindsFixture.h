#pragma once
// The service plug-in loaded in a host for the suite's test sets: nimbra-local on
// tests/data/nimbra_local/servicetests.json, signed in as the account's administrator, the test
// configuration (allow-list, test accounts, scenario package) in the host's settings, models
// opened as the host would (HostModels) from a model directory of the test's own, and the suite
// with its console output off.

#include "support/HostModels.h"
#include "support/NimbraLocal.h"
#include "support/RasterFixtures.h"
#include "support/SignOnState.h"
#include "support/ZipPackage.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/UnitTestFactory.h"

#include "WebServicesKit/WebServicesManager.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScriptEngine>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" int YMR_PluginEntryPoint(unsigned int message);

namespace ymrtest {

inline const char* const kServiceTestsAccount = "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e";

inline QString ServiceTestsFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/servicetests.json");
}

class ServiceKindsFixture : public NimbraLocalSuite<&ServiceTestsFixture>
{
protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(m_dir.isValid());
        const QString package = m_dir.filePath("unittestscenario.zip");
        ASSERT_TRUE(writePackage(
            package, {{"unittestscenario.qmsz", "mobile package"}, {"index.html", "<html>web</html>"}}));
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        const QList<QPair<QString, QVariant>> values = {
            {"ServiceHost", Server().Host()},
            {"ShowTestingMenu", true},
            {"HelixidConsumerKey", "test-consumer"},
            {"HelixidConsumerSecret", "test-consumer-secret"},
            {"LogFolder", m_dir.filePath("logs")},
            {"DefaultModelFolder", m_dir.filePath("models")},
            {"ServiceTests/AccountAllowList", kServiceTestsAccount},
            {"ServiceTests/ReaderEmail", "rita@nimbra.test"},
            {"ServiceTests/AuthorEmail", "arno@nimbra.test"},
            {"ServiceTests/PublisherEmail", "paul@nimbra.test"},
            {"ServiceTests/AccountUserEmails", "alice@nimbra.test,bert@nimbra.test,carl@nimbra.test"},
            {"ServiceTests/GroupUserEmails",
             "TKQ-5957.Publisher@nimbra.test,TKQ-5957.Author@nimbra.test,TKQ-5957.Reader@nimbra.test"},
            {"ServiceTests/ScenarioPackage", package},
            // Five orthophoto tiles side by side: the account preparation imports them all, the
            // lock cases each of them on its own.
            {"ServiceTests/RasterFiles",
             QStringList({Orthophoto("4330-06_4.tif", -22000), Orthophoto("4330-07_3.tif", -21936),
                          Orthophoto("4330-07_4.tif", -21872), Orthophoto("4330-08_3.tif", -21808),
                          Orthophoto("4330-08_4.tif", -21744)})},
        };
        for (const auto& v : values) {
            m_settings->setValue(v.first, v.second);
        }
        qputenv("YMR_TEST_READER_PASSWORD", "reader.rita!");
        qputenv("YMR_TEST_AUTHOR_PASSWORD", "author.arno!");
        qputenv("YMR_TEST_PUBLISHER_PASSWORD", "publisher.paul!");
        m_app = std::make_unique<kvo::KvoApplication>();
        m_app->SetVersion("2013.2.1.3045");
        m_app->SetSettings(m_settings.get());
        m_app->SetInteractive(false);
        m_app->SetMainWindow(&m_window);
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/Tessaro")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/assets")));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("resources/styles")));
        for (const char* resource : {"Tessaro/CollaborateTab.xaml", "Tessaro/CollaborateTestingTab.xaml",
                                     "styles/Default.style.json"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(YMR_SOURCE_DIR "/host/resources/") + resource,
                                    m_dir.filePath("resources/") + resource));
        }
        m_app->SetResourceFolder(m_dir.filePath("resources") + "/");
        m_app->SetScriptEngine(&m_engine);
        m_models = std::make_unique<HostModels>(*m_app);
        ASSERT_EQ(YMR_PluginEntryPoint(0), 0);
        kvo::Service* service = kvo::Service::Instance();
        ASSERT_TRUE(service);
        service->GetLoginManager().SignIn("admin.ann", "admin.ann!");
        ASSERT_TRUE(service->GetLoginManager().IsLoginValid());
        // The askpass program lies beside the git library, not beside the test program.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        m_suite = service->GetTestSuite();
        ASSERT_TRUE(m_suite);
        m_suite->GetLog().SetConsoleEnabled(false);
        kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), kServiceTestsAccount);
        access.SetGroupId(7);
        m_suite->SetPreferredAccess(access);
    }
    void TearDown() override
    {
        for (int kind = 0; kind <= 20; ++kind) {
            kvo::UnitTestFactory::Replace(kind, nullptr);
        }
        YMR_PluginEntryPoint(1);
        m_models.reset();
        Quorvane::WebServices::WebServicesManager::GetInstance()->Logout();
        kvo::GitEnvironment::Clear();
        for (const char* role : {"READER", "AUTHOR", "PUBLISHER"}) {
            qunsetenv((QByteArray("YMR_TEST_") + role + "_PASSWORD").constData());
        }
    }

    QString Orthophoto(const QString& name, double easting) const
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(rastertest::writeOrthophotoTile(path.toStdString(), easting));
        return path;
    }

    // The suite's log file as it stands.
    QString LogText() const
    {
        QFile file(m_suite->GetLog().GetLogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The account's online models as "<group id>/<model name>" (administrator's view).
    QStringList AccountModels() const
    {
        const NimbraLocal::Session admin = Server().SignIn("admin.ann", "admin.ann!");
        QStringList models;
        const QJsonArray listed =
            Server()
                .Call("POST", QStringLiteral("/api/account/%1/model").arg(kServiceTestsAccount), "[]",
                      {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(admin)},
                       {"Content-Type", "application/json"}})
                .Json()
                .array();
        for (const QJsonValue& model : listed) {
            models << QStringLiteral("%1/%2")
                          .arg(model.toObject().value("GroupId").toInt())
                          .arg(model.toObject().value("ModelName").toString());
        }
        models.sort();
        return models;
    }

    // The account's users and groups as the service keeps them (administrator's view).
    QStringList AccountState() const
    {
        const NimbraLocal::Session admin = Server().SignIn("admin.ann", "admin.ann!");
        QStringList state;
        const auto call = [&](const QString& path) {
            return Server()
                .Call("POST", QStringLiteral("/api/account/%1/%2").arg(kServiceTestsAccount, path), "[]",
                      {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(admin)},
                       {"Content-Type", "application/json"}})
                .Json()
                .array();
        };
        for (const QJsonValue& user : call("user")) {
            state << "user " + user.toObject().value("UserEmail").toString();
        }
        for (const QJsonValue& group : call("group")) {
            state << "group " + group.toObject().value("GroupName").toString();
        }
        state.sort();
        return state;
    }

    QTemporaryDir m_dir;
    SignOnState m_state;
    std::unique_ptr<QSettings> m_settings;
    kvo::KvoMainWindow m_window;
    QScriptEngine m_engine;
    std::unique_ptr<kvo::KvoApplication> m_app;
    std::unique_ptr<HostModels> m_models;
    kvo::ServiceTestSuite* m_suite = nullptr;
};

} // namespace ymrtest
