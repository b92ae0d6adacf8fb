// What comes from a remote never reaches a model's work tree as a link, a submodule or a file of
// the terrain-texture folder: such a clone or fetch is refused with the path named, and git gives
// the service's credentials to no other address than the one it was started for.
#include "support/ModelCopy.h"
#include "support/NetworkListeners.h"

#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/GitRepo.h"
#include "YMR_Git/TreeDiff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using ymrtest::runGit;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

class IncomingTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        outside = dir.filePath("home");
        writeFile(outside + "/letter.txt", "private");
        remote = dir.filePath("remote.git");
        work = dir.filePath("work");
        runGit(dir.path(), {"init", "-q", "--bare", "-b", "master", remote});
        runGit(dir.path(), {"init", "-q", "-b", "master", work});
        runGit(work, {"config", "user.name", "Mallory"});
        runGit(work, {"config", "user.email", "m@example.test"});
        writeFile(work + "/exploded/Buildings/row.json", "{}");
        commitAndPush("A plain model");
    }

    // Commits everything of the work folder (ignored files too) and pushes master to the remote.
    void commitAndPush(const QString& message)
    {
        runGit(work, {"add", "-A", "-f", "."});
        runGit(work, {"commit", "-q", "-m", message});
        runGit(work, {"push", "-q", remote, "master"});
    }

    QTemporaryDir dir;
    QString outside;
    QString remote;
    QString work;
};

// A clone names the commit HEAD will be as soon as the objects are there, before the check; work
// started then fails with a clone the check refuses. A remote without commits names none.
TEST_F(IncomingTreeTest, ACloneNamesItsCommitBeforeTheCheckAndStillFailsOnARefusedTree)
{
    const auto cloneWith = [&](const QString& from, const QString& to, std::vector<std::string>& named) {
        kvo::GitRepo clone(kvo::fromQ(to), false);
        return clone.Clone(kvo::fromQ(from).c_str(), nullptr, [&](const std::string& commit) {
            named.push_back(commit);
            EXPECT_EQ(runGit(to, {"cat-file", "-t", QString::fromStdString(commit)}), "commit");
            EXPECT_FALSE(QFileInfo::exists(to + "/exploded/Buildings/row.json")) << "nothing checked out yet";
        });
    };
    std::vector<std::string> named;
    ASSERT_EQ(cloneWith(remote, dir.filePath("plain"), named), 0);
    EXPECT_EQ(named, std::vector<std::string>{runGit(remote, {"rev-parse", "master"}).toStdString()});

    ASSERT_TRUE(QFile::link(outside + "/letter.txt", work + "/notes"));
    commitAndPush("a link");
    named.clear();
    EXPECT_NE(cloneWith(remote, dir.filePath("refused"), named), 0);
    EXPECT_EQ(named, std::vector<std::string>{runGit(remote, {"rev-parse", "master"}).toStdString()});

    const QString empty = dir.filePath("empty.git");
    runGit(dir.path(), {"init", "-q", "--bare", empty});
    named.clear();
    EXPECT_EQ(cloneWith(empty, dir.filePath("of-empty"), named), 0);
    EXPECT_TRUE(named.empty());
}

TEST_F(IncomingTreeTest, ACloneOrFetchOfALinkOrATextureFileIsRefused)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& work, const QString& outside)> change;
        const char* refusal;
    } cases[] = {
        {"the texture root as a link",
         [](const QString& w, const QString& o) {
             QDir().mkpath(w + "/Resources");
             ASSERT_TRUE(QFile::link(o, w + "/Resources/TerrainTextures"));
         },
         "\"Resources/TerrainTextures\" is a symbolic link"},
        {"a link elsewhere",
         [](const QString& w, const QString& o) {
             ASSERT_TRUE(QFile::link(o + "/letter.txt", w + "/notes"));
         },
         "\"notes\" is a symbolic link"},
        {"a file in a texture folder",
         [](const QString& w, const QString&) { writeFile(w + "/Resources/TerrainTextures/g1/a.dds", "x"); },
         "\"Resources/TerrainTextures/g1/a.dds\" lies in the place of the terrain-texture folder"},
        {"a file in the place of Resources",
         [](const QString& w, const QString&) { writeFile(w + "/Resources", "x"); },
         "\"Resources\" lies in the place of the terrain-texture folder"},
        {"a submodule",
         [](const QString& w, const QString&) {
             // A repository inside the work folder is added as a submodule entry.
             runGit(w, {"init", "-q", "vendor"});
             writeFile(w + "/vendor/lib.txt", "x");
             runGit(w + "/vendor", {"add", "lib.txt"});
             runGit(w + "/vendor",
                    {"-c", "user.name=M", "-c", "user.email=m@example.test", "commit", "-q", "-m", "lib"});
         },
         "\"vendor\" is a submodule"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy made while the model was plain.
        const QString copy = dir.filePath(QString("copy%1").arg(i));
        kvo::GitRepo fetcher(kvo::fromQ(copy), false);
        ASSERT_EQ(fetcher.Clone(kvo::fromQ(remote).c_str(), nullptr), 0) << fetcher.LastError().toStdString();
        const QString before = runGit(copy, {"rev-parse", "origin/master"});

        c.change(work, outside);
        commitAndPush(c.name);

        const QString fresh = dir.filePath(QString("fresh%1").arg(i++));
        kvo::GitRepo clone(kvo::fromQ(fresh), false);
        EXPECT_NE(clone.Clone(kvo::fromQ(remote).c_str(), nullptr), 0);
        EXPECT_TRUE(clone.LastError().contains(c.refusal)) << clone.LastError().toStdString();
        EXPECT_TRUE(
            QDir(fresh).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << "nothing of a refused clone stays";

        std::vector<std::wstring> updated;
        EXPECT_NE(fetcher.Fetch(nullptr, nullptr, updated), 0);
        EXPECT_TRUE(fetcher.LastError().contains(c.refusal)) << fetcher.LastError().toStdString();
        EXPECT_TRUE(updated.empty());
        EXPECT_EQ(runGit(copy, {"rev-parse", "origin/master"}), before) << "no merge can reach the tree";

        // The remote is plain again for the next case.
        runGit(work, {"reset", "-q", "--hard", "HEAD~1"});
        QDir(work + "/vendor").removeRecursively();
        runGit(work, {"push", "-q", "-f", remote, "master"});
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList({"letter.txt"}));
}

// A fetch reads the rows it brought ahead of the merge: a read whose requests were all read ahead
// answers as git does, once; any other read, or one in another repository, asks git.
TEST_F(IncomingTreeTest, RowsReadAheadAnswerAsGitOnceAndOnlyInTheirRepository)
{
    writeFile(work + "/exploded/Buildings/a.json", "old a");
    writeFile(work + "/exploded/Buildings/b.json", "b");
    commitAndPush("Before");
    const QString before = runGit(work, {"rev-parse", "HEAD"});
    writeFile(work + "/exploded/Buildings/a.json", "new a");
    QFile::remove(work + "/exploded/Buildings/b.json");
    commitAndPush("After");
    const QString after = runGit(work, {"rev-parse", "HEAD"});
    const auto id = [this](const QString& revision) {
        return runGit(work, {"rev-parse", revision}).toStdString();
    };
    const std::vector<std::string> requests{
        before.toStdString() + ":exploded", after.toStdString() + ":exploded",
        id(after + ":exploded/Buildings/a.json"), id(before + ":exploded/Buildings/b.json")};
    const std::vector<std::string> expected{"tree", "tree", "new a", "b"};
    const std::string other = dir.filePath("other").toStdString();
    runGit(dir.path(), {"init", "-q", QString::fromStdString(other)});

    kvo::TreeDiff::Prefetch(work, requests);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "read ahead" : "from git");
        // Another repository lacks these objects, read ahead or not.
        std::vector<kvo::TreeDiff::Object> elsewhere;
        QString error;
        ASSERT_TRUE(kvo::TreeDiff::Read(QString::fromStdString(other), {requests[2]}, elsewhere, error));
        EXPECT_TRUE(elsewhere.at(0).missing);
        // Not every request read ahead: git answers this one, the rest stays.
        std::vector<kvo::TreeDiff::Object> partly;
        ASSERT_TRUE(
            kvo::TreeDiff::Read(work, {requests[2], after.toStdString() + ":nothing"}, partly, error));
        EXPECT_EQ(partly.at(0).content, "new a");
        EXPECT_TRUE(partly.at(1).missing);
        std::vector<kvo::TreeDiff::Object> objects;
        ASSERT_TRUE(kvo::TreeDiff::Read(work, requests, objects, error)) << error.toStdString();
        ASSERT_EQ(objects.size(), requests.size());
        for (size_t n = 0; n < requests.size(); ++n) {
            EXPECT_FALSE(objects[n].missing);
            EXPECT_EQ(objects[n].id, n < 2 ? id(QString::fromStdString(requests[n])) : requests[n]);
            EXPECT_EQ(n < 2 ? objects[n].type : objects[n].content, expected[n]);
        }
    }
}

TEST_F(IncomingTreeTest, ARedirectGetsNoCredentials)
{
    // The service's address answers every request with a redirect to another port, which asks
    // for credentials and records what it gets.
    ymrtest::Listener other("denied", "text/plain", "401 Unauthorized",
                            "WWW-Authenticate: Basic realm=\"other\"\r\n");
    ymrtest::Listener front("moved", "text/plain", "302 Found",
                            "Location: " + other.url("/model.git/info/refs?service=git-upload-pack") +
                                "\r\n");
    kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
    kvo::GitEnvironment::Set("WRGAPUN", "ann.session-token");
    kvo::GitEnvironment::Set("WRGAPPW", "session-secret");

    kvo::GitRepo clone(kvo::fromQ(dir.filePath("clone")), false);
    EXPECT_NE(clone.Clone(kvo::fromQ(QString::fromStdString(front.url("/model.git"))).c_str(), nullptr), 0);
    kvo::GitEnvironment::Clear();

    EXPECT_GE(front.connections(), 1);
    EXPECT_EQ(other.received().find("Authorization"), std::string::npos) << other.received();
    EXPECT_EQ(front.received().find("Authorization"), std::string::npos) << front.received();
    EXPECT_EQ(other.received().find("session"), std::string::npos);
}

} // namespace
