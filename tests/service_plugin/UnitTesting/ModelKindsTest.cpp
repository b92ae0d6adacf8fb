// The suite's model test sets against nimbra-local with the plug-in loaded, in a full run and then
// in a smoke run, which passes only when the first left nothing in its way. What the sets did is
// read back from the service's request log.

#include "ServiceKindsFixture.h"

#include "service_plugin/Common/UnitTestManager.h"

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

} // namespace
