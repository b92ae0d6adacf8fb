// The fixtures that work on a model open in the host, against nimbra-local with the plug-in
// loaded: opening keeps or replaces the active model, a minor change lands on the proposal it
// names (read back from the database file), synchronising sends local changes to the service
// (read back from the service's repository), a reset disconnects the model.

#include "ServiceKindsFixture.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/DbVersions.h"

#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

#include <sqlite3.h>

namespace {

using kvo::UnitTestManager;

class ModelFixturesTest : public ymrtest::ServiceKindsFixture
{
protected:
    void SetUp() override
    {
        ServiceKindsFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UnitTestManager::SetLog(&m_suite->GetLog());
        kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(), ymrtest::kServiceTestsAccount);
        UnitTestManager::SetAccessInfo(access);
        ASSERT_TRUE(UnitTestManager::AddAccountGroup(kvo::AccountGroupInfo(0, "TestFixtureGroup")));
        m_group = UnitTestManager::FindAccountGroup("TestFixtureGroup");
        ASSERT_GT(m_group.GetGroupId(), 0);
        Written();
    }
    void TearDown() override
    {
        UnitTestManager::CloseModel();
        QList<kvo::ModelInfo> models;
        UnitTestManager::ListGroupModels(m_group, models);
        for (const kvo::ModelInfo& model : models) {
            UnitTestManager::DeleteModel(model);
        }
        UnitTestManager::DeleteAccountGroup(m_group);
        ServiceKindsFixture::TearDown();
    }

    // The log's text since the last call.
    QString Written()
    {
        QFile file(m_suite->GetLog().GetLogFileName());
        const QString all = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        const QString fresh = all.mid(m_read);
        m_read = all.size();
        return fresh;
    }
    QString ModelPath(const QString& name) const { return m_dir.filePath("models/" + name + ".sqlite"); }

    // Rows of the coverage class, read from the database file with a connection of our own.
    static int Coverages(const QString& path)
    {
        sqlite3* db = nullptr;
        int count = -1;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Coverages", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            count = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return count;
    }

    // The active document's repository.
    kvo::DbVersions* Repository() const
    {
        kvo::KvoDocument* document = m_models->Active();
        return document && document->GetCityModel() ? document->GetCityModel()->GetDatabase()->FeatureRepo()
                                                    : nullptr;
    }
    static QString Git(const QString& repository, const QString& branch)
    {
        QProcess git;
        git.start("git", {"--git-dir", repository, "rev-parse", "--verify", "-q", branch});
        git.waitForFinished(30000);
        return QString::fromUtf8(git.readAllStandardOutput()).trimmed();
    }
    // A branch head in the local copy, and in the service's repository of the online model.
    QString LocalHead(const QString& branch) const
    {
        return Git(kvo::toQ(Repository()->Path()) + "/.git", branch);
    }
    QString ServiceHead(const kvo::ModelInfo& model, const QString& branch) const
    {
        return Git(QStringLiteral("%1/git/%2/%3/%4.git")
                       .arg(Server().StateDir(), ymrtest::kServiceTestsAccount)
                       .arg(model.GetGroupId())
                       .arg(model.GetModelId()),
                   branch);
    }

    kvo::AccountGroupInfo m_group;
    int m_read = 0;
};

TEST_F(ModelFixturesTest, OpenKeepsTheActiveModelAndReplacesAnother)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("Quay", {}));
    ASSERT_TRUE(UnitTestManager::CreateModel("Dock", {}));
    Written();

    kvo::KvoDocument* quay = UnitTestManager::OpenModel("Quay", QString());
    ASSERT_TRUE(quay);
    EXPECT_EQ(quay->GetFilePath(), ModelPath("Quay"));
    EXPECT_EQ(Written(),
              "\nClosing current model...\n\nOpening model 'Quay' ...\n\nSuccessfully open model 'Quay'!\n");
    EXPECT_EQ(UnitTestManager::OpenModel("Quay", m_dir.filePath("models") + "/"), quay);
    EXPECT_EQ(Written(), "\nModel 'Quay' is currently open.\n");
    EXPECT_EQ(m_models->Opened(), 3) << "made open twice, Quay opened once more";

    EXPECT_TRUE(UnitTestManager::OpenCityModel("Dock", QString()));
    EXPECT_EQ(m_models->Active()->GetModelName(), "Dock");
    EXPECT_EQ(Written(),
              "\nClosing current model...\n\nOpening model 'Dock' ...\n\nSuccessfully open model 'Dock'!\n");

    // The same name in another folder is another model: it does not exist there.
    const QString elsewhere = m_dir.filePath("elsewhere") + "/";
    EXPECT_FALSE(UnitTestManager::OpenModel("Dock", elsewhere));
    EXPECT_EQ(Written(), "\nClosing current model...\n\nOpening model 'Dock' ...\n");
    EXPECT_FALSE(m_models->Active());
    EXPECT_FALSE(UnitTestManager::OpenModel("../models/Dock", QString())) << "names stay in their folder";
}

TEST_F(ModelFixturesTest, MinorChangesLandOnTheirProposal)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("Quay", {"winter"}));
    EXPECT_EQ(Coverages(ModelPath("Quay")), 0);
    Written();

    EXPECT_TRUE(UnitTestManager::AddMinorChange("Quay", "winter", QString()));
    EXPECT_EQ(Written(), "\nSwitch model 'Quay' to proposal 'winter' ...\n\nModel 'Quay' is currently open.\n"
                         "\nAdd minor change to model 'Quay' ...\n\nModel 'Quay' is currently open.\n");
    EXPECT_EQ(Coverages(ModelPath("Quay")), 1);
    EXPECT_TRUE(UnitTestManager::AddMinorChange("Quay", "winter", QString()));
    EXPECT_EQ(Coverages(ModelPath("Quay")), 2);

    // Back on master the proposal's rows are not there; a new proposal starts from master.
    EXPECT_TRUE(UnitTestManager::SwitchProposal("Quay", "master", QString()));
    EXPECT_EQ(Coverages(ModelPath("Quay")), 0);
    EXPECT_TRUE(UnitTestManager::AddMinorChange("Quay", "summer", QString()));
    EXPECT_EQ(Coverages(ModelPath("Quay")), 1);

    QStringList proposals{"kept"};
    EXPECT_TRUE(UnitTestManager::GetProposals(m_models->Active()->GetCityModel(), proposals));
    proposals.sort();
    EXPECT_EQ(proposals, QStringList({"kept", "master", "summer", "winter"}));
    Written();
    EXPECT_FALSE(UnitTestManager::AddProposal("Quay", "summer", QString()));
    EXPECT_TRUE(Written().contains("\nProposal 'summer' already exists on model 'Quay' ...\n"));
    EXPECT_TRUE(UnitTestManager::SwitchProposal("Quay", "summer", QString()));
    EXPECT_TRUE(Written().contains("\nProposal 'summer' is already active on model 'Quay' ...\n"));

    EXPECT_FALSE(UnitTestManager::AddMinorChange("Nowhere", QString(), QString()));
}

// Models are made, published and deleted by the host, as its documents: no second connection to a
// model the host has open.
TEST_F(ModelFixturesTest, ModelsAreMadePublishedAndDeletedThroughTheHost)
{
    const int opened = m_models->Opened();
    ASSERT_TRUE(UnitTestManager::CreateModel("Quay", {"winter"}));
    ASSERT_TRUE(m_models->Active());
    EXPECT_EQ(m_models->Active()->GetFilePath(), ModelPath("Quay")) << "made by the host and left open";
    EXPECT_EQ(m_models->Opened(), opened + 1);
    EXPECT_FALSE(UnitTestManager::CreateModel("Quay", {})) << "a model that is there is not made again";

    // Published as the host has it open, opened in place of the model active before.
    ASSERT_TRUE(UnitTestManager::CreateModel("Dock", {}));
    ASSERT_TRUE(UnitTestManager::PublishModel("Quay", "TestFixtureGroup", "", {}));
    ASSERT_TRUE(m_models->Active());
    EXPECT_EQ(m_models->Active()->GetFilePath(), ModelPath("Quay"));

    // Deleted by the host, which closes it first.
    Written();
    EXPECT_TRUE(UnitTestManager::DeleteModelData("Quay", QString()));
    EXPECT_EQ(Written(), "\nDeleting model data " + m_dir.filePath("models") + "/Quay.*\n");
    EXPECT_FALSE(m_models->Active());
    EXPECT_FALSE(QFileInfo::exists(ModelPath("Quay")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("models/Quay.files")));
    EXPECT_TRUE(UnitTestManager::DeleteModelData("Quay", QString())) << "nothing there is no failure";

    // A switch of proposal that throws (here in the host's closer) leaves no change: false.
    ASSERT_TRUE(UnitTestManager::CreateModel("Pier", {"winter"}));
    ASSERT_TRUE(UnitTestManager::OpenModel("Dock", QString()));
    m_app->SetDocumentCloser([](kvo::KvoDocument*) -> bool { throw std::runtime_error("the host says no"); });
    EXPECT_FALSE(UnitTestManager::AddMinorChange("Pier", "winter", QString()));
    m_app->SetDocumentCloser([this](kvo::KvoDocument*) {
        m_models->Close();
        return true;
    });
    EXPECT_EQ(Coverages(ModelPath("Pier")), 0);
}

TEST_F(ModelFixturesTest, SynchronizeSendsLocalChangesAndResetDisconnects)
{
    ASSERT_TRUE(UnitTestManager::CreateModel("Quay", {"winter"}));
    ASSERT_TRUE(UnitTestManager::PublishModel("Quay", "testfixturegroup", "", {"winter"}));
    ASSERT_TRUE(UnitTestManager::AddMinorChange("Quay", "master", QString()));
    ASSERT_TRUE(UnitTestManager::AddMinorChange("Quay", "winter", QString()));
    Written();

    // No proposals named: every local one goes up.
    kvo::ModelInfo online;
    UnitTestManager::GetGroupModel(m_group, "quay", online);
    const QString published = ServiceHead(online, "master");
    ASSERT_EQ(published.size(), 40);
    Written();
    EXPECT_TRUE(UnitTestManager::SynchronizeModel(m_group, "Quay", "two coverages", {}, QString()));
    EXPECT_TRUE(Written().startsWith("\nSynchronizing model \"Quay\"...\n"));
    ASSERT_TRUE(Repository());
    EXPECT_NE(ServiceHead(online, "master"), published);
    for (const char* branch : {"master", "winter"}) {
        SCOPED_TRACE(branch);
        EXPECT_EQ(ServiceHead(online, branch), LocalHead(branch)) << "the service has the local changes";
    }

    // Through the online record, and with the model looked up by name.
    ASSERT_TRUE(UnitTestManager::AddMinorChange("Quay", "master", QString()));
    EXPECT_TRUE(UnitTestManager::SynchronizeModel(online, "Quay", QString(), {"master"}));
    EXPECT_EQ(ServiceHead(online, "master"), LocalHead("master"));
    EXPECT_TRUE(UnitTestManager::SynchronizeModel(m_group, "Quay"));

    // A model the group does not have, and a local model that is not there.
    EXPECT_FALSE(
        UnitTestManager::SynchronizeModel(kvo::AccountGroupInfo(m_group.GetGroupId(), "x"), "Nowhere"));
    ASSERT_TRUE(UnitTestManager::CreateModel("Loose", {}));
    EXPECT_FALSE(UnitTestManager::SynchronizeModel(m_group, "Loose"));

    Written();
    EXPECT_TRUE(UnitTestManager::ResetPublishStatus("Quay", QString()));
    EXPECT_TRUE(Written().startsWith("\nReseting Publish status for model \"Quay\" ...\n"));
    ASSERT_TRUE(Repository());
    EXPECT_FALSE(Repository()->HasOrigin());
    EXPECT_TRUE(UnitTestManager::ResetPublishStatus("Quay", QString())) << "nothing left to reset";
    EXPECT_FALSE(UnitTestManager::ResetPublishStatus("Nowhere", QString()));
}

} // namespace
