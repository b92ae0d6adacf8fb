// A model's repository whose process is killed (SIGKILL, no clean-up) between git's step and the
// database's in a commit, a merge and a branch switch: the next call brings database and
// repository into step, every row survives, and nothing is pushed as deleted. Where they cannot be
// brought together, commits fail with the reason and change nothing.
#include "support/ModelCopy.h"

#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using ymrtest::ModelCopy;

namespace {

std::string reason(kvo::GitRepo& repo)
{
    return repo.LastError().toStdString();
}

// A repository object of its own on the copy's files, as a process that opens the model makes it.
std::unique_ptr<kvo::DbVersions> reopen(ModelCopy& copy)
{
    return std::make_unique<kvo::DbVersions>(copy.path, copy.Files(), std::set<std::string>{"UndoSteps"},
                                             kvo::DbVersions::Hooks{});
}

// Runs work in a child process that kills itself with SIGKILL at the named step; true when it
// died there. A child that hangs is killed after two minutes, so a fault fails the test instead of
// stalling the suite.
template <class Work> bool killedAt(const char* point, Work work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        static const char* stopAt = nullptr;
        stopAt = point;
        kvo::DbVersions::SetStepHook([](const char* name) {
            if (std::strcmp(name, stopAt) == 0) {
                raise(SIGKILL);
            }
        });
        work();
        _exit(3);
    }
    int status = 0;
    // The child's pid descriptor becomes readable when it ends: a wait with a deadline and no
    // polling loop.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{pidFd, POLLIN, 0};
    const bool timedOut = pidFd >= 0 && poll(&ended, 1, 120 * 1000) == 0;
    if (pidFd >= 0) {
        close(pidFd);
    }
    if (timedOut) {
        kill(pid, SIGKILL);
    }
    const pid_t done = waitpid(pid, &status, 0);
    if (timedOut) {
        ADD_FAILURE() << "the child working towards " << point << " did not end within two minutes";
        return false;
    }
    return done == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class InterruptedStepsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prepare(dir.path());
    }

    // Copy a with a pushed first commit of 30 buildings, copy b cloned from the remote, in root.
    void prepare(const QString& root)
    {
        QDir().mkpath(root + "/a");
        QDir().mkpath(root + "/b");
        remote = root + "/remote.git";
        ymrtest::runGit(root, {"init", "-q", "--bare", "-b", "master", remote});
        a = std::make_unique<ModelCopy>(root + "/a");
        ASSERT_TRUE(a->Create());
        base = a->AddBuildings(30, "Base");
        ASSERT_TRUE(a->Repo().Commit(L"Model")) << reason(a->Repo());
        ASSERT_EQ(a->Repo().AddRemote(kvo::fromQ(remote).c_str(), L"origin"), 0);
        ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << reason(a->Repo());
        b = std::make_unique<ModelCopy>(root + "/b");
        ASSERT_TRUE(b->CloneFrom(remote));
    }

    QString files(ModelCopy& copy) const { return kvo::toQ(copy.Files()); }

    // The rows that the copy's HEAD holds, read back by an independent rebuild from a fresh clone.
    std::map<std::string, std::string> committedRows(ModelCopy& copy)
    {
        const QString name = QStringLiteral("check%1").arg(++checks);
        const QString clone = dir.filePath(name + ".files");
        ymrtest::runGit(dir.path(), {"clone", "-q", files(copy), clone});
        const std::wstring db = kvo::fromQ(dir.filePath(name + ".sqlite"));
        EXPECT_TRUE(kvo::DeserializeDatabase(db, kvo::fromQ(clone + "/exploded")));
        return ymrtest::rowsByGuid(db, "Buildings");
    }

    // After the step that was cut short: a new repository object commits (which reconciles),
    // the database holds exactly the rows of HEAD, and what reaches the remote is that.
    void expectInStep(ModelCopy& copy, const std::map<std::string, std::string>& expected)
    {
        auto repo = reopen(copy);
        ASSERT_TRUE(repo->Commit(L"After the stop")) << reason(*repo);
        EXPECT_FALSE(repo->IsDirty());
        EXPECT_EQ(copy.Buildings(), expected);
        EXPECT_EQ(committedRows(copy), expected);
        EXPECT_EQ(ymrtest::runGit(files(copy), {"status", "--porcelain"}), "");
    }

    // Another member pushes a tree the incoming check refuses (a link out of the model's folder);
    // checked: the commit b's origin/master held before.
    void pushRefusedTree(QString& checked)
    {
        const QString hostile = dir.filePath("hostile");
        ymrtest::runGit(dir.path(), {"clone", "-q", remote, hostile});
        ASSERT_TRUE(QFile::link("/etc/passwd", hostile + "/notes"));
        ymrtest::runGit(hostile, {"add", "-A"});
        ymrtest::runGit(hostile, {"commit", "-q", "-m", "A link"});
        ymrtest::runGit(hostile, {"push", "-q", "origin", "master"});
        checked = ymrtest::runGit(files(*b), {"rev-parse", "origin/master"});
    }

    // A fetch of b's origin by a new repository object: its code, and its reason in error.
    int fetchB(std::string& error)
    {
        auto repo = reopen(*b);
        std::vector<std::wstring> updated;
        const int code = repo->Fetch(nullptr, nullptr, updated);
        error = reason(*repo);
        return code;
    }

    // The next fetch refuses the pushed tree and puts b's origin/master back at checked.
    void expectRefusedAndPutBack(const QString& checked)
    {
        std::string error;
        EXPECT_NE(fetchB(error), 0);
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        EXPECT_EQ(ymrtest::runGit(files(*b), {"rev-parse", "origin/master"}).toStdString(),
                  checked.toStdString());
    }

    QTemporaryDir dir;
    QString remote;
    std::unique_ptr<ModelCopy> a;
    std::unique_ptr<ModelCopy> b;
    std::vector<std::string> base;
    int checks = 0;
};

} // namespace

TEST_F(InterruptedStepsTest, ACommitStoppedAtEitherStepKeepsEveryRow)
{
    int n = 0;
    for (const char* point : {"commit:objects", "commit:database", "commit:index", "commit:branch"}) {
        SCOPED_TRACE(point);
        a->AddBuildings(5, point);
        a->Rename(base[1], std::string("Renamed at ") + point);
        a->Remove(base[2 + n++]);
        const auto expected = a->Buildings();
        ASSERT_TRUE(killedAt(point, [&] { reopen(*a)->Commit(L"Work"); }));
        expectInStep(*a, expected);
    }
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << reason(a->Repo());
    EXPECT_EQ(committedRows(*b).size(), 30u);
    std::vector<std::wstring> updated;
    ASSERT_EQ(b->Repo().Fetch(nullptr, nullptr, updated), 0);
    ASSERT_TRUE(b->Repo().Merge(L"origin/master", nullptr)) << reason(b->Repo());
    EXPECT_EQ(b->Buildings(), a->Buildings());
}

TEST_F(InterruptedStepsTest, AMergeStoppedAtEitherStepKeepsBothSides)
{
    int n = 0;
    // merge:index: the index took the merged rows, the branch did not move yet.
    for (const char* point : {"merge:objects", "merge:database", "merge:index"}) {
        SCOPED_TRACE(point);
        const std::string renamed = base[4 + n];
        const std::string removed = base[8 + n++];
        a->AddBuildings(40, std::string("A ") + point);
        a->Rename(renamed, "Changed by A");
        ASSERT_TRUE(a->Repo().Commit(L"A's work"));
        ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << reason(a->Repo());
        b->AddBuildings(40, std::string("B ") + point);
        b->Remove(removed);
        ASSERT_TRUE(b->Repo().Commit(L"B's work"));
        std::vector<std::wstring> updated;
        ASSERT_EQ(b->Repo().Fetch(nullptr, nullptr, updated), 0);

        ASSERT_TRUE(killedAt(point, [&] { reopen(*b)->Merge(L"origin/master", nullptr); }));
        auto expected = a->Buildings();
        for (const auto& [guid, row] : b->Buildings()) {
            if (row.find("Name=3:B ") != std::string::npos) {
                expected[guid] = row;
            }
        }
        expected.erase(removed);
        if (std::strcmp(point, "merge:objects") == 0) {
            // Nothing moved yet: the merge runs again in full.
            auto repo = reopen(*b);
            ASSERT_TRUE(repo->Merge(L"origin/master", nullptr)) << reason(*repo);
        }
        expectInStep(*b, expected);
        ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << reason(b->Repo());
        ASSERT_EQ(a->Repo().Fetch(nullptr, nullptr, updated), 0);
        ASSERT_TRUE(a->Repo().Merge(L"origin/master", nullptr)) << reason(a->Repo());
        EXPECT_EQ(a->Buildings(), expected) << "nothing arrives as deleted";
    }
}

TEST_F(InterruptedStepsTest, ASwitchStoppedAfterGitBringsTheDatabaseAlong)
{
    kvo::DbVersions& repo = a->Repo();
    ASSERT_TRUE(repo.CreateBranch(L"Proposal", true));
    a->AddBuildings(3, "Proposed");
    a->Rename(base[0], "Proposed name");
    ASSERT_TRUE(repo.Commit(L"Proposal"));
    const auto proposal = a->Buildings();
    ASSERT_TRUE(repo.SwitchBranch(L"master", nullptr));
    const auto master = a->Buildings();
    ASSERT_EQ(master.size(), 30u);

    ASSERT_TRUE(killedAt("switch:git", [&] { reopen(*a)->SwitchBranch(L"Proposal", nullptr); }));
    EXPECT_EQ(a->Buildings(), master) << "the database did not take its step";
    expectInStep(*a, proposal);
    EXPECT_EQ(ymrtest::runGit(files(*a), {"symbolic-ref", "--short", "HEAD"}), "Proposal");
    EXPECT_EQ(ymrtest::runGit(files(*a), {"rev-parse", "master"}),
              ymrtest::runGit(files(*a), {"rev-parse", "Proposal~1"}))
        << "master keeps its rows";
}

TEST_F(InterruptedStepsTest, ABranchMovedBesideTheDatabaseIsFollowedNotCommittedOver)
{
    // A merge by git alone (the way a stopped merge of the past left it): the branch has the other
    // copy's rows, the database does not.
    a->AddBuildings(25, "From A");
    ASSERT_TRUE(a->Repo().Commit(L"A"));
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master"));
    b->AddBuildings(5, "From B");
    ASSERT_TRUE(b->Repo().Commit(L"B"));
    ymrtest::runGit(files(*b), {"fetch", "-q", "origin"});
    ymrtest::runGit(files(*b), {"-c", "user.name=t", "-c", "user.email=t@x", "merge", "-q", "--no-edit",
                                "origin/master"});
    ASSERT_EQ(b->Buildings().size(), 35u);

    const auto expected = committedRows(*b);
    ASSERT_EQ(expected.size(), 60u);
    expectInStep(*b, expected);
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << reason(b->Repo());
    std::vector<std::wstring> updated;
    ASSERT_EQ(a->Repo().Fetch(nullptr, nullptr, updated), 0);
    ASSERT_TRUE(a->Repo().Merge(L"origin/master", nullptr));
    EXPECT_EQ(a->Buildings(), expected);
}

TEST_F(InterruptedStepsTest, ADatabaseThatCannotBeBroughtIntoStepCommitsNothing)
{
    const QStringList who{"-c", "user.name=t", "-c", "user.email=t@x"};
    struct Case
    {
        const char* name;
        // Moves copy a's branch beside its database.
        std::function<void(InterruptedStepsTest&)> part;
    } cases[] = {
        {"the branch went to another line of history",
         [&](InterruptedStepsTest& t) {
             t.a->AddBuildings(2, "Second");
             ASSERT_TRUE(t.a->Repo().Commit(L"Second"));
             ymrtest::runGit(t.files(*t.a), {"reset", "-q", "--hard", "HEAD~1"});
             ymrtest::runGit(t.files(*t.a),
                             who + QStringList{"commit", "-q", "--allow-empty", "-m", "other"});
         }},
        {"the database names a commit the repository lacks",
         [&](InterruptedStepsTest& t) {
             ymrtest::execSql(t.a->path, "UPDATE ymr_git_state SET value = '" + std::string(40, 'e') +
                                             "' WHERE key = 'head'");
         }},
        {"a row changed here and in the commits the branch moved on by",
         [&](InterruptedStepsTest& t) {
             t.b->Rename(t.base[3], "In B");
             ASSERT_TRUE(t.b->Repo().Commit(L"B"));
             ASSERT_TRUE(t.b->Repo().PushWithTag(nullptr, L"master"));
             t.a->Rename(t.base[3], "Here");
             ymrtest::runGit(t.files(*t.a), {"fetch", "-q", "origin"});
             ymrtest::runGit(t.files(*t.a), {"merge", "-q", "--ff-only", "origin/master"});
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(dir.filePath(QString::number(++n)));
        c.part(*this);
        ymrtest::runGit(files(*a), {"branch", "Other"});
        const QString head = ymrtest::runGit(files(*a), {"rev-parse", "HEAD"});
        const auto rows = a->Buildings();
        auto repo = reopen(*a);
        EXPECT_FALSE(repo->Commit(L"Must not happen"));
        EXPECT_NE(repo->LastError().indexOf("out of step"), -1) << reason(*repo);
        EXPECT_FALSE(repo->Merge(L"origin/master", nullptr));
        EXPECT_FALSE(repo->SwitchBranch(L"Other", nullptr));
        EXPECT_EQ(ymrtest::runGit(files(*a), {"rev-parse", "HEAD"}), head) << "nothing committed";
        EXPECT_EQ(a->Buildings(), rows) << "the database is left as it was";
    }
}

TEST_F(InterruptedStepsTest, AFetchStoppedBeforeItsCheckIsCheckedByTheNext)
{
    QString checked;
    ASSERT_NO_FATAL_FAILURE(pushRefusedTree(checked));
    ASSERT_TRUE(killedAt("fetch:moved", [&] {
        std::string error;
        fetchB(error);
    }));
    ASSERT_NE(ymrtest::runGit(files(*b), {"rev-parse", "origin/master"}), checked)
        << "the stopped fetch moved the branch";

    // The service has nothing new: the next fetch moves nothing, yet checks what the stopped one
    // brought, refuses it and puts the branch back.
    expectRefusedAndPutBack(checked);
}

// A fetch whose refused branch cannot be put back, or whose moved branches cannot be listed to be
// checked, fails and leaves them to the next fetch, which checks them from their last checked
// commits once git can, refuses what the first brought and puts the branch back.
TEST_F(InterruptedStepsTest, WhatAFetchCouldNotPutBackOrListIsCheckedByTheNext)
{
    QString checked;
    ASSERT_NO_FATAL_FAILURE(pushRefusedTree(checked));
    const QString git = files(*b) + "/.git";
    struct Case
    {
        const char* name;
        std::function<void()> hinder;
        std::function<void()> restore;
    };
    const std::vector<Case> cases{
        {"a lock held on the branch",
         [&] {
             QFile lock(git + "/refs/remotes/origin/master.lock");
             ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
         },
         [&] { ASSERT_TRUE(QFile::remove(git + "/refs/remotes/origin/master.lock")); }},
        {"the packed branches unreadable",
         [&] {
             ASSERT_TRUE(QFile::rename(git + "/packed-refs", git + "/packed-refs.kept"));
             ASSERT_TRUE(QDir().mkdir(git + "/packed-refs"));
         },
         [&] {
             ASSERT_TRUE(QDir().rmdir(git + "/packed-refs"));
             ASSERT_TRUE(QFile::rename(git + "/packed-refs.kept", git + "/packed-refs"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFileInfo::exists(git + "/packed-refs"));
        kvo::DbVersions::SetStepHook([&c](const char* step) {
            if (std::strcmp(step, "fetch:moved") == 0) {
                c.hinder();
            }
        });
        std::string error;
        const int code = fetchB(error);
        kvo::DbVersions::SetStepHook(nullptr);
        c.restore();
        EXPECT_NE(code, 0) << "the fetch neither checked nor put back what it brought";

        expectRefusedAndPutBack(checked);
    }
}

// Another member's tag named like a remote-tracking branch ("origin/master") arrives with a fetch,
// which checks branches, not tags; a branch of that name pushed by them becomes a local branch of
// that name. A merge of the remote-tracking branch takes it, never the tag or the local branch.
TEST_F(InterruptedStepsTest, AMergeOfARemoteBranchTakesItUnderAnyNameAlike)
{
    const QString hostile = dir.filePath("hostile");
    ymrtest::runGit(dir.path(), {"clone", "-q", remote, hostile});
    ymrtest::runGit(hostile, {"checkout", "-q", "-b", "origin/master"});
    ymrtest::runGit(hostile, {"commit", "-q", "--allow-empty", "-m", "A proposal of that name"});
    ymrtest::runGit(hostile, {"checkout", "-q", "-b", "carrier"});
    ASSERT_TRUE(QFile::link("/etc/passwd", hostile + "/notes"));
    ymrtest::runGit(hostile, {"add", "-A"});
    ymrtest::runGit(hostile, {"commit", "-q", "-m", "A link"});
    ymrtest::runGit(hostile, {"tag", "origin/master"});
    ymrtest::runGit(hostile,
                    {"push", "-q", "origin", "carrier", "refs/heads/origin/master:refs/heads/origin/master",
                     "refs/tags/origin/master"});
    const QString head = ymrtest::runGit(files(*b), {"rev-parse", "HEAD"});

    {
        auto repo = reopen(*b);
        std::vector<std::wstring> updated;
        EXPECT_NE(repo->Fetch(nullptr, nullptr, updated), 0) << "the carrier branch is refused";
        ASSERT_EQ(repo->CreateLocalTrackingBranches({L"master"}, {L"origin/origin/master"}), 0)
            << reason(*repo);
    }
    ASSERT_EQ(ymrtest::runGit(files(*b), {"rev-parse", "refs/tags/origin/master"}),
              ymrtest::runGit(hostile, {"rev-parse", "HEAD"}))
        << "the tag came with the fetch";
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "git's merge" : "the model's merge");
        auto model = reopen(*b);
        kvo::GitRepo plainRepo(b->Files().c_str(), true);
        kvo::GitRepo& repo = plain ? plainRepo : *model;
        EXPECT_TRUE(repo.Merge(L"origin/master", nullptr)) << reason(repo);
        EXPECT_EQ(ymrtest::runGit(files(*b), {"rev-parse", "HEAD"}).toStdString(), head.toStdString());
        EXPECT_FALSE(QFileInfo(files(*b) + "/notes").isSymLink());
    }
}
