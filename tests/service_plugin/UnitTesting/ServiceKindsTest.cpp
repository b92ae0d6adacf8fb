// The suite's administration test sets for real: the service plug-in loaded in a host, signed in to
// nimbra-local (tests/data/nimbra_local/servicetests.json) as the account's administrator, each
// kind run against the service, and run again, which passes only when the first run left nothing
// behind. The test configuration (allow-list, test accounts, scenario package) is the host's.

#include "ServiceKindsFixture.h"

#include "service_plugin/Frame/QuillonMonitor.h"

#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainTexture.h"

#include <QAction>
#include <QApplication>

namespace {

using kvo::ServiceTestSuite;
using ymrtest::kServiceTestsAccount;
using ServiceKindsTest = ymrtest::ServiceKindsFixture;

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
    const QScriptValue result =
        m_engine.evaluate(QStringLiteral("service.runServiceTests('all', {accountId: '%1', groupId: 7})")
                              .arg(kServiceTestsAccount));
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
