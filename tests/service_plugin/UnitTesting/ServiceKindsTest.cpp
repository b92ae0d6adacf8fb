// The suite's administration test sets for real: the service plug-in loaded in a host, signed in to
// nimbra-local (tests/data/nimbra_local/servicetests.json) as the account's administrator, each
// kind run against the service, and run again, which passes only when the first run left nothing
// behind. The test configuration (allow-list, test accounts, scenario package) is the host's.

#include "ServiceKindsFixture.h"
#include "SuiteFixture.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Frame/QuillonMonitor.h"
#include "service_plugin/UnitTesting/Data/UtFixtureLedger.h"

#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainTexture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
        {12, "TKQ-6320", 1, 0, 0},
        {15, "TKQ-5514", 5, 0, 0},
        {14, "TKQ-4743", 8, 4, 3},
        {16, "TKQ-5957", 19, 5, 0},
        {9, "TKQ-4439", 4, 0, 0},
        {10, "TKQ-4744", 1, 0, 0},
        {11, "TKQ-7498", 2, 0, 0},
        {13, "TKQ-8339", 4, 6, 3},
        // N01, N10: no upload route of nimbra-local takes a name with a slash (405) or none (404),
        // so the service never judges them and the two cases reach no verdict; N11's 1024 letters
        // are refused (400).
        {18, "TKQ-5959", 6, 18, 2},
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
            if (k.kind == 18) {
                EXPECT_TRUE(LogText().contains("\n(TKQ-5959-N11) The service refused the name: "));
                EXPECT_EQ(m_suite->GetResult(0)->GetInconclusiveIds(), "N01,N10");
            }
        }
    }
    EXPECT_FALSE(m_suite->IsRunning());
    EXPECT_EQ(QDir(m_dir.filePath("models")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList())
        << "the local models went too";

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
    // The account usage's model with raster data has it.
    EXPECT_TRUE(log.contains("\nAdding raster data to TKQ-8339 Test Raster Model\n"));
    EXPECT_FALSE(log.contains("admin.ann!")) << "no password in the log";
}

TEST_F(ServiceKindsTest, RunAllFromAScriptWithTheTestRoles)
{
    // The long model kinds have runs of their own (ModelKindsTest); here they stand in quickly.
    const struct
    {
        int kind;
        const char* setId;
        const char* name;
    } standIns[] = {{4, "TKQ-4425", "Synchronize Model"},
                    {17, "TKQ-5958", "Group Model"},
                    {19, "TKQ-5516", "Model Lock"}};
    for (const auto& s : standIns) {
        kvo::UnitTestFactory::Replace(s.kind, [s] {
            return std::make_shared<ymrtest::FakeSet>(
                s.setId, s.name, QList<QPair<QString, ymrtest::Outcome>>{{"P01", ymrtest::Outcome::Pass}});
        });
    }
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
    EXPECT_EQ(QDir(models).entryList({"UnitTestModel*"}), QStringList());
}

// A set whose Setup fails is no silent success: with the service refusing every new group, the
// notification set cannot make its group, and a run of 'all' counts its cases as failed and says so.
TEST_F(ServiceKindsTest, RunAllWithAFailingGroupAdditionCountsTheSetsThatCouldNotStart)
{
    // Everything but the two sets that make a group of their own stands in quickly.
    for (int kind : {17, 2, 3, 4, 5, 6, 7, 8, 19, 10, 11, 12, 13, 14, 15, 18, 20}) {
        kvo::UnitTestFactory::Replace(kind, [kind] {
            return std::make_shared<ymrtest::FakeSet>(
                QStringLiteral("TKQ-%1").arg(kind), QStringLiteral("Stand-in %1").arg(kind),
                QList<QPair<QString, ymrtest::Outcome>>{{"P01", ymrtest::Outcome::Pass}});
        });
    }
    // Group additions go to the caller's own account ("@me").
    Server().AddFault({{"Method", "PUT"}, {"Path", "/api/account/@me/group"}, {"Status", 500}});
    const QScriptValue result =
        m_engine.evaluate(QStringLiteral("service.runServiceTests('all', {accountId: '%1', groupId: 7})")
                              .arg(kServiceTestsAccount));
    Server().ClearFaults();
    ASSERT_FALSE(m_engine.hasUncaughtException()) << result.toString().toStdString();
    const QVariantMap map = result.toVariant().toMap();
    const QString summary = map.value("summary").toString();
    // 17 stand-ins pass; the notification set's 4 cases and the group user set's 19 fail.
    EXPECT_EQ(map.value("failed").toInt(), 23) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\nResults For All Tests (45):\n(42.5% Passed) Total Time: "))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("\nPassed: 17  Failed: 23  Unimplemented: 5  ")) << summary.toStdString();
    const QRegularExpression notification(
        "\n4 Notification Tests \\(TKQ-4439\\) - Time: [^\n]*\n  Setup failed: no case ran\n"
        "  FAILED: 4 \\(P01,P02,P03,P04\\)");
    EXPECT_TRUE(notification.match(summary).hasMatch()) << summary.toStdString();
    const QRegularExpression groupUser("\n24 Group User Tests \\(TKQ-5957\\) - Time: [^\n]*\n  Setup failed: "
                                       "no case ran\n  FAILED: 19 \\(N14,");
    EXPECT_TRUE(groupUser.match(summary).hasMatch()) << summary.toStdString();
}

// A test group that an earlier run of the suite made and left (killed before its clean-up) is
// removed by the group user set's Setup; one of that name that the suite did not make stops it.
TEST_F(ServiceKindsTest, GroupUserSetRemovesItsOwnLeftoverGroupOnly)
{
    kvo::UnitTestManager::SetLog(&m_suite->GetLog());
    kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), kServiceTestsAccount);
    kvo::UnitTestManager::SetAccessInfo(access);
    const QString name = QStringLiteral("TKQ-5957 Test Group");
    ASSERT_TRUE(kvo::UnitTestManager::AddAccountGroup(kvo::AccountGroupInfo(0, name)));
    const kvo::AccountGroupInfo left = kvo::UnitTestManager::FindAccountGroup(name);
    ASSERT_GT(left.GetGroupId(), 0);

    // Not recorded as the suite's: left alone, and the set does not start.
    m_suite->RunTest(16);
    EXPECT_TRUE(m_suite->GetResult(0)->IsSetupFailed());
    EXPECT_EQ(kvo::UnitTestManager::FindAccountGroup(name).GetGroupId(), left.GetGroupId());

    kvo::UtFixtureLedger(access).AddGroup(left);
    m_suite->RunTest(16);
    EXPECT_EQ(m_suite->GetFailedCount(0), 0) << m_suite->GetCaseIds(0, 1).toStdString();
    EXPECT_EQ(m_suite->GetPassedCount(0), 19);
    EXPECT_TRUE(
        LogText().contains(QStringLiteral("\nRemoving the group \"%1\" (%2) that an earlier run left ...\n")
                               .arg(name)
                               .arg(left.GetGroupId())));
    EXPECT_EQ(kvo::UnitTestManager::FindAccountGroup(name).GetGroupId(), 0);
    EXPECT_TRUE(kvo::UtFixtureLedger(access).IsEmpty());
}

// The account clean-up deletes only what the suite made: a real group named like a fixture, with
// its member and model, stays. A preparation killed before its clean-up is cleaned up by the next
// preparation before it starts.
TEST_F(ServiceKindsTest, CleanAccountDeletesOnlyWhatTheSuiteMade)
{
    kvo::UnitTestManager::SetLog(&m_suite->GetLog());
    kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), kServiceTestsAccount);
    kvo::UnitTestManager::SetAccessInfo(access);
    const QString beta = QStringLiteral("UnitTestGroupBeta");
    ASSERT_TRUE(kvo::UnitTestManager::AddAccountGroup(kvo::AccountGroupInfo(0, beta)));
    const kvo::AccountGroupInfo real = kvo::UnitTestManager::FindAccountGroup(beta);
    ASSERT_GT(real.GetGroupId(), 0);
    ASSERT_TRUE(
        kvo::UnitTestManager::AddAccountUser(kvo::AccountUserInfo(0, QString(), "alice@nimbra.test", 0)));
    QList<kvo::AccountUserInfo> users;
    ASSERT_TRUE(kvo::UnitTestManager::ListAccountUsers(users, false));
    int alice = 0;
    for (const kvo::AccountUserInfo& user : users) {
        alice = user.GetUserEmail() == "alice@nimbra.test" ? user.GetUserId() : alice;
    }
    ASSERT_TRUE(kvo::UnitTestManager::AddGroupUser(kvo::GroupUserInfo(real.GetGroupId(), alice, "Reader")));
    ASSERT_TRUE(kvo::UnitTestManager::CreateModel("UnitTestModelBeta", {}));
    ASSERT_TRUE(kvo::UnitTestManager::PublishModel("UnitTestModelBeta", beta, "real", {}));
    ASSERT_TRUE(kvo::UnitTestManager::CloseModel());
    const QStringList state = AccountState();
    const QStringList models = AccountModels();

    m_suite->RunTest(0);
    EXPECT_EQ(AccountState(), state) << "the real group and its member stay";
    EXPECT_EQ(AccountModels(), models) << "and so does its model";
    EXPECT_TRUE(QFile::exists(m_dir.filePath("models/UnitTestModelBeta.sqlite"))) << "and its local copy";
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("\nLeaving group 'UnitTestGroupBeta' (%1): this suite did not make it.\n")
            .arg(real.GetGroupId())));

    // Without the real group: a preparation killed midway leaves its fixtures, recorded; the next
    // one removes them first and then makes them all again.
    QList<kvo::GroupUserInfo> members;
    kvo::UnitTestManager::ListGroupUsers(real, members);
    kvo::UnitTestManager::DeleteGroupUsers(members);
    QList<kvo::ModelInfo> published;
    kvo::UnitTestManager::ListGroupModels(real, published);
    for (const kvo::ModelInfo& model : published) {
        kvo::UnitTestManager::DeleteModel(model);
    }
    kvo::UnitTestManager::DeleteAccountGroup(real);
    kvo::UnitTestManager::DeleteModelData("UnitTestModelBeta", QString());
    kvo::UnitTestManager::DeleteAccountUser(kvo::AccountUserInfo(alice, QString(), "alice@nimbra.test", 0));
    const QStringList before = AccountState();
    const QStringList modelsBefore = AccountModels();
    m_suite->RunTest(1);
    ASSERT_EQ(m_suite->GetPassedCount(0), 20) << m_suite->GetCaseIds(0, 1).toStdString();
    m_suite->RunTest(1);
    EXPECT_EQ(m_suite->GetPassedCount(0), 20) << m_suite->GetCaseIds(0, 1).toStdString();
    EXPECT_TRUE(LogText().contains(
        "\nRemoving what an earlier run left: 4 groups, 8 models, 3 users, 8 local models ...\n"));
    m_suite->RunTest(0);
    EXPECT_EQ(m_suite->GetPassedCount(0), 11) << m_suite->GetCaseIds(0, 1).toStdString();
    EXPECT_EQ(AccountState(), before);
    EXPECT_EQ(AccountModels(), modelsBefore);
    EXPECT_TRUE(kvo::UtFixtureLedger(access).IsEmpty());
}

// Where the record of the suite's fixtures cannot be written, the preparation makes nothing: what it
// made could be neither told apart from the account's own nor removed by a later run.
TEST_F(ServiceKindsTest, APreparationWhoseRecordCannotBeWrittenMakesNothing)
{
    kvo::UnitTestManager::SetLog(&m_suite->GetLog());
    kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), kServiceTestsAccount);
    kvo::UnitTestManager::SetAccessInfo(access);
    const QString file = kvo::UtFixtureLedger(access).File();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)) << "a folder where the record goes";
    const QStringList before = AccountState();
    const QStringList modelsBefore = AccountModels();

    m_suite->RunTest(1);
    EXPECT_TRUE(m_suite->GetResult(0)->IsSetupFailed());
    EXPECT_EQ(AccountState(), before);
    EXPECT_EQ(AccountModels(), modelsBefore);
    EXPECT_EQ(QDir(m_dir.filePath("models")).entryList({"*.sqlite"}), QStringList());
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("Could not write the record of the suite's fixtures to '%1': ").arg(file)))
        << LogText().toStdString();
    QDir(file).removeRecursively();
}

} // namespace
