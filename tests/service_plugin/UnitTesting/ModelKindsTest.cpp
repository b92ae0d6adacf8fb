// The suite's model test sets against nimbra-local with the plug-in loaded, in a full run and then
// in a smoke run, which passes only when the first left nothing in its way. What the sets did is
// read back from the service's request log.

#include "ServiceKindsFixture.h"
#include "support/LogCapture.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/Model/UtModelLock.h"
#include "service_plugin/UnitTesting/UnitTestFactory.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

using ymrtest::kServiceTestsAccount;

class ModelKindsTest : public ymrtest::ServiceKindsFixture
{
protected:
    struct Counts
    {
        int passed;
        int disabled;
        int unimplemented;
    };

    // Runs the kind and checks its counts; the failed case ids in the message.
    void RunKind(int kind, bool smoke, const Counts& expected)
    {
        m_suite->SetSmokeTest(smoke);
        m_suite->RunTest(kind);
        ASSERT_EQ(m_suite->GetResultCount(), 1);
        EXPECT_EQ(m_suite->GetFailedCount(0), 0) << m_suite->GetCaseIds(0, 1).toStdString();
        EXPECT_EQ(m_suite->GetPassedCount(0), expected.passed) << m_suite->GetCaseIds(0, 0).toStdString();
        EXPECT_EQ(m_suite->GetDisabledCount(0), expected.disabled);
        EXPECT_EQ(m_suite->GetUnimplementedCount(0), expected.unimplemented);
    }
    // The logged requests whose path matches, with that status (0: any).
    QJsonArray Requests(const QString& method, const QString& pattern, int status = 0) const
    {
        const QRegularExpression path(pattern);
        QJsonArray found;
        for (const QJsonValue& value : Server().RequestLog()) {
            const QJsonObject entry = value.toObject();
            if (entry.value("Method").toString() == method &&
                path.match(entry.value("Path").toString()).hasMatch() &&
                (status == 0 || entry.value("Status").toInt() == status)) {
                found.append(entry);
            }
        }
        return found;
    }
    // The models that received pushes, by "<group>/<model>".
    QSet<QString> PushedModels() const
    {
        QSet<QString> models;
        const QRegularExpression push(
            QStringLiteral("/git/a/%1/([0-9]+)/([0-9]+)/git-receive-pack$").arg(kServiceTestsAccount));
        for (const QJsonValue& entry : Requests("POST", push.pattern(), 200)) {
            const QRegularExpressionMatch m = push.match(entry.toObject().value("Path").toString());
            models.insert(m.captured(1) + "/" + m.captured(2));
        }
        return models;
    }
    QStringList LocalModels() const
    {
        return QDir(m_dir.filePath("models")).entryList({"*.sqlite"}, QDir::Files, QDir::Name);
    }
};

TEST_F(ModelKindsTest, PublishModel)
{
    const QStringList before = AccountState();
    const QString create = QStringLiteral("^/api/account/[^/]+/group/[0-9]+/model$");
    const struct
    {
        bool smoke;
        Counts counts;
        int pushedModels;
        int refused;
    } runs[] = {
        // Eight models published; refusals N11, N12 (a name taken, in any case); the unreachable
        // service (N03) sends nothing here. The smoke run after it finds nothing left in its way.
        {false, {11, 2, 0}, 8, 2},
        {true, {3, 10, 0}, 3, 0},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.smoke ? "smoke" : "full");
        Server().ClearLog();
        RunKind(2, run.smoke, run.counts);
        EXPECT_EQ(PushedModels().size(), run.pushedModels);
        EXPECT_EQ(Requests("POST", create, 409).size(), run.refused);
        EXPECT_EQ(AccountState(), before);
        EXPECT_EQ(LocalModels(), QStringList({"Salzburg.sqlite"})) << "only the large model stays";
    }
}

// Download, model and proposal deletion, history and raster data, each in a full run: every case
// passes, and the service then holds what it held before and the model directory at most the
// large model.
TEST_F(ModelKindsTest, DownloadDeletionHistoryAndRasterData)
{
    const QStringList before = AccountState();
    const QStringList modelsBefore = AccountModels();
    const struct
    {
        int kind;
        bool smoke;
        Counts counts;
    } runs[] = {
        {3, false, {4, 0, 0}},  {7, false, {7, 1, 7}}, {5, false, {2, 0, 0}},
        {6, false, {11, 0, 3}}, {8, false, {6, 0, 7}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.kind) + (run.smoke ? " smoke" : " full"));
        RunKind(run.kind, run.smoke, run.counts);
        EXPECT_EQ(AccountState(), before);
        EXPECT_EQ(AccountModels(), modelsBefore);
        QStringList local = LocalModels();
        local.removeAll("Salzburg.sqlite");
        EXPECT_EQ(local, QStringList()) << "only the large model stays";
        EXPECT_FALSE(QDir(m_dir.filePath("models/unittestdownloadfolder")).exists());
    }
}

// A clean-up removes what its run made and nothing else: a group of the test set's name that was
// there before stays, and so does a model in it that the run did not publish.
TEST_F(ModelKindsTest, CleanupsLeaveWhatTheRunDidNotMake)
{
    kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), kServiceTestsAccount);
    access.SetGroupId(7);
    kvo::UnitTestManager::SetAccessInfo(access);
    ASSERT_TRUE(kvo::UnitTestManager::AddAccountGroup(kvo::AccountGroupInfo(0, "TestHistoryGroup")));
    ASSERT_TRUE(kvo::UnitTestManager::CreateModel("Kept", {}));
    ASSERT_TRUE(kvo::UnitTestManager::PublishModel("Kept", "TestHistoryGroup", "not the suite's", {}));
    const QStringList before = AccountState();
    const QStringList modelsBefore = AccountModels();

    RunKind(6, true, {1, 10, 3});
    EXPECT_EQ(AccountState(), before) << "the group was there before the run";
    EXPECT_EQ(AccountModels(), modelsBefore) << "only the run's own model went";
    EXPECT_EQ(LocalModels(), QStringList({"Kept.sqlite"}));
}

// Run by hand (it takes minutes, beyond what CI gives a test):
//   build/tests/test_service_plugin_UnitTesting --gtest_also_run_disabled_tests \
//       --gtest_filter='*SynchronizeModelInAFullRun'
TEST_F(ModelKindsTest, DISABLED_SynchronizeModelInAFullRun)
{
    const QStringList before = AccountState();
    // P01 to P24, the conflicting changes (P05, P09, P13, P17) among them.
    RunKind(4, false, {24, 0, 12});
    EXPECT_EQ(AccountState(), before);
    EXPECT_EQ(LocalModels(), QStringList());
}

TEST_F(ModelKindsTest, SynchronizeModelInASmokeRun)
{
    const QStringList before = AccountState();
    // P01, P03, P15, P06; the target copy's master changes twice (P03, P15) and the source
    // copy's new proposal (P06) go up.
    RunKind(4, true, {4, 20, 12});
    EXPECT_GE(PushedModels().size(), 1);
    EXPECT_GE(Requests("POST", "/git-receive-pack$", 200).size(), 3);
    EXPECT_EQ(AccountState(), before);
    EXPECT_EQ(LocalModels(), QStringList());
}

// The lock test set with the service's held first grant around each case that lets exactly one
// flow through: the answer to the first lock granted waits until the other flow's lock request
// has been refused by it, so the two flows meet for sure, whatever the scheduling. Without it a
// download may end before the synchronisation beside it asks (N01, N05), and both go through.
// A case whose flows did not meet is noted.
class HeldFirstGrantModelLock : public kvo::UtModelLock
{
public:
    HeldFirstGrantModelLock(const ymrtest::NimbraLocal& server, QStringList& unmet)
        : m_server(server), m_unmet(unmet)
    {
    }
    bool RunCase(const QString& caseId) override
    {
        if (!caseId.startsWith('N')) {
            return kvo::UtModelLock::RunCase(caseId);
        }
        // Below the client's request timeout, so a hold nobody meets ends as a granted lock.
        m_server.HoldFirstLockGrant(20000);
        const int refusedBefore = refusals();
        const bool passed = kvo::UtModelLock::RunCase(caseId);
        if (refusals() == refusedBefore) {
            m_unmet << caseId;
        }
        m_server.HoldFirstLockGrant(0);
        return passed;
    }

private:
    int refusals() const
    {
        int count = 0;
        for (const QJsonValue& value : m_server.RequestLog()) {
            const QJsonObject entry = value.toObject();
            count += entry.value("Method").toString() == "POST" && entry.value("Status").toInt() == 409 &&
                     entry.value("Path").toString().endsWith("/lock");
        }
        return count;
    }

    const ymrtest::NimbraLocal& m_server;
    QStringList& m_unmet;
};

class ModelLockKindTest : public ModelKindsTest
{
protected:
    void RunLockKind(bool smoke, const Counts& counts)
    {
        QStringList unmet;
        kvo::UnitTestFactory::Replace(
            19, [&unmet] { return std::make_shared<HeldFirstGrantModelLock>(Server(), unmet); });
        ymrtest::LogCapture log;
        RunKind(19, smoke, counts);
        if (HasFailure()) {
            // Which side of each case went through.
            for (const ymrtest::LogLine& line : log.lines()) {
                if (line.file.find("UtModelLock") != std::string::npos ||
                    line.file.find("UtAsyncThread") != std::string::npos) {
                    std::cerr << line.message << "\n";
                }
            }
        }
        EXPECT_EQ(unmet, QStringList()) << "cases whose two flows did not meet a lock";
        EXPECT_EQ(m_suite->GetResult(0)->GetInconclusiveIds(), "") << "the set saw each refusal itself";
        EXPECT_EQ(LocalModels(), QStringList());
        EXPECT_FALSE(QDir(m_dir.filePath("models/unittestlockfolder")).exists());
        EXPECT_EQ(Server().LockSwitches().value("HoldFirstGrantMs").toInt(), 0);
    }
};

TEST_F(ModelLockKindTest, Smoke)
{
    const QStringList before = AccountState();
    // P13, P14, N06, N11; N06 and N11 let exactly one flow through.
    RunLockKind(true, {4, 28, 0});
    EXPECT_EQ(AccountState(), before);
}

TEST_F(ModelLockKindTest, Full)
{
    const QStringList before = AccountState();
    // P13 to P15 and the eight cases that let exactly one flow through.
    RunLockKind(false, {11, 21, 0});
    EXPECT_EQ(AccountState(), before);
}

// N11 (a download beside a deletion) where the lock request of whichever flow asks first fails
// with a server error instead of a refusal: exactly one flow goes through, but no lock decided it,
// so the case is inconclusive rather than passed.
class UnmetLockModelLock : public kvo::UtModelLock
{
public:
    explicit UnmetLockModelLock(const ymrtest::NimbraLocal& server) : m_server(server) {}
    void Run(kvo::UtRunSet& runSet) override
    {
        runSet.AddCase("N11");
        RunListed(runSet);
    }
    bool RunCase(const QString& caseId) override
    {
        kvo::ModelInfo model;
        // The ninth lock model carries the Greek name.
        kvo::UnitTestManager::GetGroupModel(
            kvo::UnitTestManager::FindAccountGroup("TestLockGroup"),
            QString::fromWCharArray(L"UnitTestLock\u039c\u03bf\u03b4\u03b5\u03bb9"), model);
        m_server.AddFault({{"Method", "POST"},
                           {"Path", QStringLiteral("/api/account/%1/model/%2/lock")
                                        .arg(kServiceTestsAccount)
                                        .arg(model.GetModelId())},
                           {"Status", 500},
                           {"Count", 1}});
        const bool passed = kvo::UtModelLock::RunCase(caseId);
        m_server.ClearFaults();
        return passed;
    }

private:
    const ymrtest::NimbraLocal& m_server;
};

TEST_F(ModelKindsTest, ALockCaseWhoseFlowsMetNoLockIsInconclusive)
{
    kvo::UnitTestFactory::Replace(19, [] { return std::make_shared<UnmetLockModelLock>(Server()); });
    m_suite->SetSmokeTest(true);
    m_suite->RunTest(19);
    ASSERT_EQ(m_suite->GetResultCount(), 1);
    EXPECT_EQ(m_suite->GetPassedCount(0), 0);
    EXPECT_EQ(m_suite->GetFailedCount(0), 0);
    EXPECT_EQ(m_suite->GetResult(0)->GetInconclusiveIds(), "N11");
    QFile log(m_suite->GetLog().GetLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains("\n(TKQ-5516-N11) Inconclusive: the two flows did not meet a lock"));
    const QString summary = m_suite->GetSummaryText();
    EXPECT_TRUE(summary.contains("\n  Inconclusive: 1 (N11)"));
    EXPECT_FALSE(summary.contains(QRegularExpression("Disabled: \\d+ \\([^)]*N11"))) << "counted once";
}

TEST_F(ModelKindsTest, GroupModelNestsTheAccountPreparationAndCleanUp)
{
    m_suite->SetSmokeTest(true);
    m_suite->RunTest(17);
    ASSERT_EQ(m_suite->GetResultCount(), 1) << "a smoke run nests nothing";
    EXPECT_EQ(m_suite->GetDisabledCount(0), 42);
    EXPECT_EQ(m_suite->GetUnimplementedCount(0), 16);

    const QStringList before = AccountState();
    const QStringList modelsBefore = AccountModels();
    m_suite->SetSmokeTest(false);
    m_suite->RunTest(17);
    QStringList sets;
    for (int i = 0; i < m_suite->GetResultCount(); ++i) {
        sets << m_suite->GetName(i);
        EXPECT_EQ(m_suite->GetFailedCount(i), 0)
            << m_suite->GetName(i).toStdString() << ": " << m_suite->GetCaseIds(i, 1).toStdString();
        if (m_suite->GetSetId(i) == "TKQ-5958") {
            EXPECT_EQ(m_suite->GetPassedCount(i), 40);
            EXPECT_EQ(m_suite->GetDisabledCount(i), 2);
            EXPECT_EQ(m_suite->GetUnimplementedCount(i), 16);
        }
    }
    sets.sort();
    EXPECT_EQ(sets, QStringList({"Clean Account", "Group Model", "Prepare Account"}));
    EXPECT_EQ(AccountState(), before);
    EXPECT_EQ(AccountModels(), modelsBefore);
    for (const char* folder : {"unitTestReader", "unitTestAuthor", "unitTestPublisher"}) {
        EXPECT_FALSE(QDir(m_dir.filePath("models/") + folder).exists()) << folder;
    }
}

} // namespace
