// The model operations on threads of their own against nimbra-local (administration fixture): a
// thread never started reports false, a delete that goes through reports true and the model is
// gone, one that throws reports false with one WARN line, a download of a model the service does
// not have reports false.

#include "support/AdministrationServer.h"
#include "support/LogCapture.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDeleteModel.h"
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDownloadModel.h"

#include <QTemporaryDir>

namespace {

using kvo::UnitTestManager;

// Each test lets UnitTestManager fill the context of a thread object, runs the thread to its end
// and only then reads m_success. The manager is reached through static functions, so SetUp hands
// it the model manager and the access for group 7 before a context is made, and TearDown resets it
// for the next test. Results are checked against the flag, the service's own model list or the
// captured log.
class AsyncOperationsTest : public ymrtest::AdministrationServer
{
protected:
    void SetUp() override
    {
        AdministrationServer::SetUp();
        kvo::GroupUserManager::InstallSecurityLookups();
        UnitTestManager::Initialize(nullptr, &m_models, nullptr, nullptr);
        UnitTestManager::SetAccessInfo(Access(7));
    }
    void TearDown() override
    {
        UnitTestManager::Reset();
        UnitTestManager::SetAccessInfo(kvo::AccessInfo());
        AdministrationServer::TearDown();
    }
    static kvo::ModelInfo Model(int groupId, int modelId, const QString& name)
    {
        kvo::ModelInfo model;
        model.SetGroupId(groupId);
        model.SetModelId(modelId);
        model.SetModelName(name);
        return model;
    }
    static void RunAndWait(QThread& thread)
    {
        thread.start();
        // ASSERT_TRUE needs a void function and on failure leaves only this helper: if the thread
        // is still running after 60 seconds, the caller goes on to its next line.
        ASSERT_TRUE(thread.wait(60000));
    }

    kvo::ModelManager m_models;
};

TEST_F(AsyncOperationsTest, ThreadsReportWhetherTheirOperationWentThrough)
{
    kvo::UtAsyncDeleteModel idle;
    EXPECT_FALSE(idle.m_success) << "never started";

    kvo::UtAsyncDeleteModel deletion;
    UnitTestManager::MakeDeleteModelContext(deletion, Model(7, 12, "Airport"));
    EXPECT_FALSE(deletion.m_context.sendNotification);
    RunAndWait(deletion);
    EXPECT_TRUE(deletion.m_success);
    // The flag is only the thread's own report, so the model list is fetched from the service as
    // well.
    QList<kvo::ModelInfo> models;
    ASSERT_TRUE(UnitTestManager::ListGroupModels(kvo::AccountGroupInfo(7, "Planning"), models));
    for (const kvo::ModelInfo& model : models) {
        EXPECT_NE(model.GetModelId(), 12) << "deleted";
    }

    QTemporaryDir folder;
    kvo::UtAsyncDownloadModel download;
    UnitTestManager::MakeDownloadContext(download, Model(7, 99, "Nowhere"), folder.path());
    EXPECT_EQ(download.m_context.targetName, "Nowhere");
    EXPECT_EQ(download.m_context.targetFolder, folder.path());
    EXPECT_FALSE(download.m_context.openAfterDownload);
    RunAndWait(download);
    EXPECT_FALSE(download.m_success);
}

TEST_F(AsyncOperationsTest, AThrowingOperationEndsTheThreadWithOneWarning)
{
    ymrtest::LogCapture log;
    kvo::UtAsyncDeleteModel deletion;
    // Replaces the group 7 access from SetUp before the context is made. The model still names
    // group 7, so the empty access is what makes the deletion throw.
    UnitTestManager::SetAccessInfo(kvo::AccessInfo());
    UnitTestManager::MakeDeleteModelContext(deletion, Model(7, 11, "Harbour"));
    RunAndWait(deletion);
    EXPECT_FALSE(deletion.m_success);
    int warnings = 0;
    for (const ymrtest::LogLine& line : log.lines()) {
        // The comparison adds 1 or 0: a line counts only if it has the warning level and comes
        // from the thread's source file, so warnings logged elsewhere do not disturb the total.
        warnings += line.level == 30000 && line.file.find("UtAsyncThread") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
}

} // namespace
