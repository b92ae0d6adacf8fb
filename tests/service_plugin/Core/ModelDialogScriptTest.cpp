// The publish and synchronise steps of scripts through their dialogs, against nimbra-local: the
// options answer for the user, the results read like the flows' scripts.

#include "service_plugin/Dialogs/ModelGitServer.h"
#include "support/ModelCopy.h"

#include "service_plugin/Core/ModelDialogScript.h"
#include "service_plugin/Managers/Model/ModelManager.h"

#include <gtest/gtest.h>

namespace {

class DialogScript : public ymrtest::ModelGitServer
{
protected:
    void SetUp() override
    {
        ModelGitServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kvo::DialogHooks::SetModelManager(&m_models);
        SignInWithGit(QStringLiteral("member.mia"));
    }
};

TEST_F(DialogScript, PublishesAndSynchronisesWithTheScriptsAnswers)
{
    // A model with one proposal, closed again: the script opens it itself.
    const QString path = m_dir.filePath("Scripted.sqlite");
    {
        ymrtest::ModelCopy copy(m_dir.path());
        copy.path = kvo::fromQ(path);
        ASSERT_TRUE(copy.Create());
        copy.AddBuildings(2, "House");
        ASSERT_TRUE(copy.Repo().Commit(L"Model"));
        ASSERT_TRUE(copy.Repo().CreateBranch(L"Plan", true));
        copy.AddBuildings(1, "Planned");
        ASSERT_TRUE(copy.Repo().Commit(L"Plan"));
        ASSERT_TRUE(copy.Repo().SwitchBranch(L"master", nullptr));
        copy.db.Close();
    }
    kvo::ModelDialogScript script(*m_accessManager, m_models);

    // A group the user may not publish to is refused before anything is sent.
    EXPECT_THROW(script.publishModel(path, {{"group", 36}}), kvo::ServiceException);

    const QVariantMap published = script.publishModel(
        path, {{"group", 31}, {"proposals", QStringList{"Plan"}}, {"description", "First"}});
    ASSERT_EQ(published.value("code").toInt(), 0) << published.value("message").toString().toStdString();
    const QVariantMap model = published.value("model").toMap();
    EXPECT_EQ(model.value("name").toString(), "Scripted");
    EXPECT_EQ(model.value("group").toInt(), 31);
    EXPECT_GT(model.value("id").toInt(), 0);
    EXPECT_EQ(model.value("description").toString(), "First");
    EXPECT_EQ(m_boxes.Take(), QStringList{"Publish Model | The model \"Scripted\" published successfully."});
    EXPECT_EQ(m_app.GetActiveDocument(), nullptr);

    const QVariantMap synchronized =
        script.synchronizeModel(path, {{"publish", QStringList{"master"}}, {"description", "Nothing new"}});
    ASSERT_EQ(synchronized.value("code").toInt(), 0)
        << synchronized.value("message").toString().toStdString();
    EXPECT_EQ(synchronized.value("added").toInt(), 0);
    EXPECT_EQ(m_boxes.Take(),
              QStringList{"Synchronize Model | The model \"Scripted\" synchronized successfully."});
}

} // namespace
