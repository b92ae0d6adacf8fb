// The suite's administration test sets for real: the service plug-in loaded in a host, signed in to
// nimbra-local (tests/data/nimbra_local/servicetests.json) as the account's administrator, each
// kind run against the service, and run again, which passes only when the first run left nothing
// behind. The test configuration (allow-list, test accounts, scenario package) is the host's.

#include "support/NimbraLocal.h"
#include "support/RasterFixtures.h"
#include "support/SignOnState.h"
#include "support/ZipPackage.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/QuillonMonitor.h"
#include "service_plugin/UnitTesting/ServiceTestSuite.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include "WebServicesKit/WebServicesManager.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScriptEngine>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" int YMR_PluginEntryPoint(unsigned int message);

namespace {

using kvo::ServiceTestSuite;

const char* const kAccount = "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e";

QString ServiceTestsFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/servicetests.json");
}

class ServiceKindsTest : public ymrtest::NimbraLocalSuite<&ServiceTestsFixture>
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
        ASSERT_TRUE(ymrtest::writePackage(
            package, {{"unittestscenario.qmsz", "mobile package"}, {"index.html", "<html>web</html>"}}));
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        const QList<QPair<QString, QVariant>> values = {
            {"ServiceHost", Server().Host()},
            {"ShowTestingMenu", true},
            {"HelixidConsumerKey", "test-consumer"},
            {"HelixidConsumerSecret", "test-consumer-secret"},
            {"LogFolder", m_dir.filePath("logs")},
            {"DefaultModelFolder", m_dir.filePath("models")},
            {"ServiceTests/AccountAllowList", kAccount},
            {"ServiceTests/ReaderEmail", "rita@nimbra.test"},
            {"ServiceTests/AuthorEmail", "arno@nimbra.test"},
            {"ServiceTests/PublisherEmail", "paul@nimbra.test"},
            {"ServiceTests/AccountUserEmails", "alice@nimbra.test,bert@nimbra.test,carl@nimbra.test"},
            {"ServiceTests/GroupUserEmails",
             "TKQ-5957.Publisher@nimbra.test,TKQ-5957.Author@nimbra.test,TKQ-5957.Reader@nimbra.test"},
            {"ServiceTests/ScenarioPackage", package},
            {"ServiceTests/RasterFiles",
             QStringList({Orthophoto("4330-06_4.tif", -22000), Orthophoto("4330-07_3.tif", -21936)})},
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
        ASSERT_EQ(YMR_PluginEntryPoint(0), 0);
        // The plug-in looks for git's password helper beside the program; here that is the test.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        kvo::Service* service = kvo::Service::Instance();
        ASSERT_TRUE(service);
        service->GetLoginManager().SignIn("admin.ann", "admin.ann!");
        ASSERT_TRUE(service->GetLoginManager().IsLoginValid());
        m_suite = service->GetTestSuite();
        ASSERT_TRUE(m_suite);
        m_suite->GetLog().SetConsoleEnabled(false);
        kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), kAccount);
        access.SetGroupId(7);
        m_suite->SetPreferredAccess(access);
    }
    void TearDown() override
    {
        YMR_PluginEntryPoint(1);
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

    // The account's users and groups as the service keeps them (administrator's view).
    QStringList AccountState() const
    {
        const ymrtest::NimbraLocal::Session admin = Server().SignIn("admin.ann", "admin.ann!");
        QStringList state;
        const auto call = [&](const QString& path) {
            return Server()
                .Call("POST", QStringLiteral("/api/account/%1/%2").arg(kAccount, path), "[]",
                      {{"X-YMR-ClientInfo", ymrtest::NimbraLocal::ClientInfo(admin)},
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

    // The account's online models as "<group id>/<model name>" (administrator's view).
    QStringList AccountModels() const
    {
        const ymrtest::NimbraLocal::Session admin = Server().SignIn("admin.ann", "admin.ann!");
        QStringList models;
        const QJsonArray listed =
            Server()
                .Call("POST", QStringLiteral("/api/account/%1/model").arg(kAccount), "[]",
                      {{"X-YMR-ClientInfo", ymrtest::NimbraLocal::ClientInfo(admin)},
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

    QTemporaryDir m_dir;
    ymrtest::SignOnState m_state;
    std::unique_ptr<QSettings> m_settings;
    kvo::KvoMainWindow m_window;
    QScriptEngine m_engine;
    std::unique_ptr<kvo::KvoApplication> m_app;
    ServiceTestSuite* m_suite = nullptr;
};

TEST_F(ServiceKindsTest, TestingTabCommandsAndTrafficMonitor)
{
    ASSERT_TRUE(m_window.RibbonTabIds().contains("ID_Tab_CollaborateTesting"));
    const QStringList commands = m_window.RibbonTabCommands("ID_Tab_CollaborateTesting");
    EXPECT_EQ(commands.size(), 23) << commands.join(", ").toStdString();
    QAction* account = m_window.FindCommand("ID_Collaborate_Test_Account");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->text(), "Account");
    account->trigger();
    ASSERT_EQ(m_suite->GetResultCount(), 1) << "the command runs its kind";
    EXPECT_EQ(m_suite->GetSetId(0), "TKQ-6320");
    EXPECT_EQ(m_suite->GetPassedCount(0), 1);

    QAction* monitor = m_window.FindCommand("ID_Collaborate_ShowNetworkMonitor");
    ASSERT_TRUE(monitor);
    monitor->trigger();
    kvo::QuillonMonitor* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<kvo::QuillonMonitor*>(widget)) {
            shown = m;
        }
    }
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->parentWidget(), &m_window);
    EXPECT_TRUE(shown->testAttribute(Qt::WA_DeleteOnClose));
    shown->close();
}

TEST_F(ServiceKindsTest, EachKindPassesAndLeavesNothingBehind)
{
    const QStringList before = AccountState();
    const struct
    {
        int kind;
        const char* setId;
        int passed;
        int unimplemented;
        int disabled;
    } kinds[] = {
        {12, "TKQ-6320", 1, 0, 0},  {15, "TKQ-5514", 5, 0, 0}, {14, "TKQ-4743", 8, 4, 3},
        {16, "TKQ-5957", 19, 5, 0}, {9, "TKQ-4439", 4, 0, 0},  {10, "TKQ-4744", 1, 0, 0},
        {11, "TKQ-7498", 2, 0, 0},  {13, "TKQ-8339", 4, 6, 3}, {18, "TKQ-5959", 8, 18, 0},
        {20, "TKQ-5961", 3, 14, 0},
    };
    for (const auto& k : kinds) {
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(std::string(k.setId) + " round " + std::to_string(round));
            m_suite->RunTest(k.kind);
            ASSERT_EQ(m_suite->GetResultCount(), 1);
            EXPECT_EQ(m_suite->GetSetId(0), k.setId);
            EXPECT_EQ(m_suite->GetFailedCount(0), 0) << m_suite->GetCaseIds(0, 1).toStdString();
            EXPECT_EQ(m_suite->GetPassedCount(0), k.passed);
            EXPECT_EQ(m_suite->GetUnimplementedCount(0), k.unimplemented);
            EXPECT_EQ(m_suite->GetDisabledCount(0), k.disabled);
            EXPECT_EQ(AccountState(), before);
        }
    }
    EXPECT_FALSE(m_suite->IsRunning());
    EXPECT_TRUE(QDir(m_dir.filePath("models")).isEmpty()) << "the local models went too";

    // What the e-mail and notification kinds sent, as the service recorded it.
    const QJsonArray emails = Server().Emails();
    ASSERT_FALSE(emails.isEmpty());
    const QJsonObject email = emails.last().toObject();
    EXPECT_EQ(email.value("Recipient").toString(), "ann@nimbra.test");
    EXPECT_EQ(email.value("AttachmentName").toString(), "Test Attachement.txt");
    QStringList messages;
    for (const QJsonValue& notification : Server().Notifications()) {
        messages << notification.toObject().value("Message").toString();
        EXPECT_GT(notification.toObject().value("GroupId").toInt(), 0);
    }
    EXPECT_TRUE(messages.contains(QString::fromWCharArray(L"\u6771\u4eac")));
    EXPECT_TRUE(messages.contains("~!@#$%^&*()_+-=[]\\{}|;:'\",./<>?"));

    const QString log = [&] {
        QFile file(m_suite->GetLog().GetLogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    EXPECT_TRUE(log.contains("\n(TKQ-5514-P04) Adding account groups...\n"));
    EXPECT_TRUE(log.contains("\nTKQ-4439-P03 Sending Notification...\n"));
    EXPECT_FALSE(log.contains("admin.ann!")) << "no password in the log";
}

TEST_F(ServiceKindsTest, RunAllFromAScriptWithTheTestRoles)
{
    const QStringList before = AccountState();
    const QScriptValue result = m_engine.evaluate(
        QStringLiteral("service.runServiceTests('all', {accountId: '%1', groupId: 7})").arg(kAccount));
    ASSERT_FALSE(m_engine.hasUncaughtException()) << result.toString().toStdString();
    const QVariantMap map = result.toVariant().toMap();
    EXPECT_EQ(map.value("failed").toInt(), 0) << map.value("summary").toString().toStdString();
    // Account usage in a full run: the three roles' cases run too.
    EXPECT_TRUE(map.value("summary").toString().contains("\n13 Account Usage Tests (TKQ-8339)"))
        << map.value("summary").toString().toStdString();
    EXPECT_EQ(m_suite->GetPassedCount(m_suite->GetResultCount() - 1), 3) << "scenario accessibility ran last";
    EXPECT_TRUE(map.value("summary").toString().startsWith("### TEST RESULT SUMMARY START ###\n"
                                                           "\nResults For All Tests ("));
    EXPECT_TRUE(QFile::exists(map.value("csvFile").toString()));
    EXPECT_TRUE(QFile::exists(map.value("logFile").toString()));
    EXPECT_EQ(AccountState(), before) << "the roles' users it added went again";
}

} // namespace

namespace {

TEST_F(ServiceKindsTest, PrepareAccountMakesTheFixturesAndCleanAccountRemovesThem)
{
    const QStringList before = AccountState();
    const QStringList modelsBefore = AccountModels();
    m_suite->RunTest(1);
    ASSERT_EQ(m_suite->GetResultCount(), 1);
    EXPECT_EQ(m_suite->GetSetId(0), "TKQ-4422");
    EXPECT_EQ(m_suite->GetPassedCount(0), 20) << m_suite->GetCaseIds(0, 1).toStdString();

    QStringList added = AccountState();
    for (const QString& line : before) {
        added.removeOne(line);
    }
    EXPECT_EQ(added,
              QStringList({"group UnitTestGroupAlpha", "group UnitTestGroupBeta",
                           QString::fromWCharArray(L"group UnitTestGroup\u0394"),
                           QString::fromWCharArray(L"group UnitTestGroup\u03a9"), "user arno@nimbra.test",
                           "user paul@nimbra.test", "user rita@nimbra.test"}));
    // Two models per group, eight in all; the textured ones carry their terrain textures.
    EXPECT_EQ(AccountModels().size(), modelsBefore.size() + 8) << AccountModels().join(", ").toStdString();
    const QString models = m_dir.filePath("models/");
    for (const char* name : {"UnitTestModelAlpha", "UnitTestModelDelta", "UnitTestModelBeta"}) {
        EXPECT_TRUE(QFile::exists(models + name + ".sqlite")) << name;
    }
    {
        kvo::Database alpha;
        ASSERT_TRUE(alpha.Open((models + "UnitTestModelAlpha.sqlite").toStdWString(), nullptr));
        kvo::TerrainTexture textures(&alpha);
        textures.querySequential();
        EXPECT_TRUE(textures.readNext()) << "the orthophotos were imported";
        textures.endQuery();
    }

    m_suite->RunTest(0);
    ASSERT_EQ(m_suite->GetResultCount(), 1);
    EXPECT_EQ(m_suite->GetSetId(0), "TKQ-4424");
    EXPECT_EQ(m_suite->GetPassedCount(0), 11) << m_suite->GetCaseIds(0, 1).toStdString();
    EXPECT_EQ(AccountState(), before);
    EXPECT_EQ(AccountModels(), modelsBefore);
    EXPECT_TRUE(QDir(models).entryList({"UnitTestModel*"}).isEmpty());
}

} // namespace
