// The flows' scripts without dialogs (service.publishModel and its kind), against nimbra-local.

#include "service_plugin/Dialogs/ModelGitServer.h"
#include "support/ModelCopy.h"

#include "service_plugin/Core/ModelFlowScript.h"
#include "service_plugin/Managers/Model/ModelManager.h"

#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class FlowScript : public ymrtest::ModelGitServer
{
protected:
    void SetUp() override
    {
        ModelGitServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        SignInWithGit(QStringLiteral("member.mia"));
    }

    // The git programs started while a script's call ran, from git's own trace: one line each,
    // with its arguments.
    static QList<QByteArray> Started(const QByteArray& trace)
    {
        QList<QByteArray> started;
        for (const QByteArray& line : trace.split('\n')) {
            const int at = line.indexOf(" start ");
            if (at >= 0) {
                started << line.mid(at + 7);
            }
        }
        return started;
    }

    static int Count(const QList<QByteArray>& started, const QByteArray& part)
    {
        int n = 0;
        for (const QByteArray& line : started) {
            n += line.contains(part);
        }
        return n;
    }
};

// A script's publish opens the model and lists its proposals itself; what git told it then
// about HEAD and the branches serves the publish too, which asks git no second time.
TEST_F(FlowScript, PublishAsksGitAboutHeadAndBranchesOnce)
{
    const QString path = m_dir.filePath("Flowing.sqlite");
    QString head;
    {
        ymrtest::ModelCopy copy(m_dir.path());
        copy.path = kvo::fromQ(path);
        ASSERT_TRUE(copy.Create());
        copy.AddBuildings(3, "House");
        ASSERT_TRUE(copy.Repo().Commit(L"Model"));
        kvo::GitCommitId id;
        ASSERT_EQ(copy.Repo().LastCommitId(id), 0);
        head = QString::fromLatin1(id);
        copy.db.Close();
    }
    const QString trace = m_dir.filePath("git-trace");
    kvo::GitEnvironment::Set("GIT_TRACE2", trace);
    kvo::ModelFlowScript script(*m_accessManager, m_models);
    const QVariantMap published = script.publishModel(path, {{"group", 31}, {"notify", false}});
    kvo::GitEnvironment::Remove("GIT_TRACE2");
    ASSERT_EQ(published.value("code").toInt(), 0) << published.value("message").toString().toStdString();
    EXPECT_GT(published.value("model").toMap().value("id").toInt(), 0);

    QFile traced(trace);
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = Started(traced.readAll());
    EXPECT_EQ(Count(started, " rev-parse HEAD "), 1);
    EXPECT_EQ(Count(started, " for-each-ref "), 1);
    EXPECT_EQ(Count(started, " push "), 1);

    // The push went up whole, and the remote-tracking branch follows it.
    const QString files = QDir(m_dir.filePath("Flowing.files")).absolutePath();
    const kvo::GitResult tracking =
        kvo::GitProcess::Run(files, {"rev-parse", "refs/remotes/origin/master"}, {}, {}, true);
    ASSERT_TRUE(tracking.Ok());
    EXPECT_EQ(QString::fromLatin1(tracking.out.trimmed()), head);
}

} // namespace
