// A model's repository between two copies of one model and a shared remote: commits, pushes,
// fetches and merges that keep every row, a conflict that loses nothing, branch switches, empty
// tagged commits, the branch diff, and names that must not reach git as options.
#include "support/LogCapture.h"
#include "support/ModelCopy.h"

#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/DiffCallbacks.h"
#include "YMR_Git/DiffStat.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/GitQueryCache.h"
#include "YMR_Git/GitRepo.h"
#include "YMR_Git/TreeDiff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using ymrtest::ModelCopy;

namespace {

std::string why(kvo::GitRepo& repo)
{
    return repo.LastError().toStdString();
}

// Counts the git processes started while it lives: git writes one trace file per process into
// the folder that GIT_TRACE2_EVENT names.
class GitRunCounter
{
public:
    GitRunCounter()
    {
        EXPECT_TRUE(m_trace.isValid());
        qputenv("GIT_TRACE2_EVENT", m_trace.path().toUtf8());
    }
    ~GitRunCounter() { Stop(); }
    GitRunCounter(const GitRunCounter&) = delete;
    GitRunCounter& operator=(const GitRunCounter&) = delete;

    // Later git processes are not counted.
    void Stop() { qunsetenv("GIT_TRACE2_EVENT"); }
    int Runs() const { return QDir(m_trace.path()).entryList(QDir::Files).size(); }
    // Whether a git process named the word (a command such as "add") in its arguments.
    bool Ran(const char* word) const
    {
        const QByteArray quoted = QByteArray("\"") + word + '"';
        for (const QString& name : QDir(m_trace.path()).entryList(QDir::Files)) {
            QFile event(m_trace.path() + "/" + name);
            if (event.open(QIODevice::ReadOnly) && event.readAll().contains(quoted)) {
                return true;
            }
        }
        return false;
    }

private:
    QTemporaryDir m_trace;
};

// Every row of a table as "value|value|..." in column order, sorted: an independent reading that
// shows each copy of a row (a table without a GUID has no other name for them).
std::vector<std::string> tableRows(const std::wstring& path, const std::string& table)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(kvo::W2U(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &stmt, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row += (i ? "|" : "") + (text ? std::string(text) : std::string("NULL"));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
}

class ModelRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        remote = dir.filePath("remote.git");
        ymrtest::runGit(dir.path(), {"init", "-q", "--bare", "-b", "master", remote});
        QDir(dir.path()).mkdir("a");
        QDir(dir.path()).mkdir("b");
        a = std::make_unique<ModelCopy>(dir.filePath("a"));
        ASSERT_TRUE(a->Create());
        base = a->AddBuildings(20, "Base");
        ASSERT_TRUE(a->Repo().Commit(L"Model")) << why(a->Repo());
        ASSERT_EQ(a->Repo().AddRemote(kvo::fromQ(remote).c_str(), L"origin"), 0) << why(a->Repo());
        ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());

        // The second copy the way a download makes it: clone, rebuild the database, open it.
        b = std::make_unique<ModelCopy>(dir.filePath("b"));
        kvo::GitRepo clone(kvo::fromQ(dir.filePath("b/Town.files")), false);
        ASSERT_EQ(clone.Clone(kvo::fromQ(remote).c_str(), nullptr), 0) << why(clone);
        ASSERT_TRUE(kvo::DeserializeDatabase(b->path, kvo::fromQ(dir.filePath("b/Town.files/exploded"))));
        ASSERT_TRUE(b->Open());
        ASSERT_EQ(b->Buildings(), a->Buildings());
    }

    // Fetches origin and merges origin/master into the current branch.
    bool sync(ModelCopy& copy, kvo::DiffStat* diff = nullptr)
    {
        std::vector<std::wstring> updated;
        return copy.Repo().Fetch(nullptr, nullptr, updated) == 0 && copy.Repo().Merge(L"origin/master", diff);
    }

    QTemporaryDir dir;
    QString remote;
    std::unique_ptr<ModelCopy> a;
    std::unique_ptr<ModelCopy> b;
    std::vector<std::string> base;
};

} // namespace

TEST_F(ModelRepositoryTest, TwoCopiesThatChangeDifferentRowsMergeWithoutLosingAny)
{
    a->AddBuildings(100, "From A");
    for (int i = 0; i < 10; ++i) {
        a->Rename(base[i], "Changed by A " + std::to_string(i));
    }
    b->AddBuildings(100, "From B");
    for (int i = 15; i < 20; ++i) {
        b->Remove(base[i]);
    }
    ASSERT_TRUE(a->Repo().Commit(L"A's work")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    ASSERT_TRUE(b->Repo().Commit(L"B's work")) << why(b->Repo());
    EXPECT_FALSE(b->Repo().PushWithTag(nullptr, L"master")) << "B is behind: the remote refuses";

    kvo::DiffStat diff;
    ASSERT_TRUE(sync(*b, &diff)) << why(b->Repo());
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Added), 100u);
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Changed), 10u);
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Removed), 0u);
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << why(b->Repo());
    ASSERT_TRUE(sync(*a, &diff)) << why(a->Repo());

    const auto rowsA = a->Buildings();
    EXPECT_EQ(rowsA.size(), 215u);
    EXPECT_EQ(rowsA, b->Buildings());
    EXPECT_EQ(rowsA.count(base[17]), 0u);
    EXPECT_NE(rowsA.at(base[3]).find("Changed by A 3"), std::string::npos);

    // Each copy's committed form rebuilds the same rows, and row ids stay unique in each.
    for (ModelCopy* copy : {a.get(), b.get()}) {
        ASSERT_TRUE(copy->Repo().Commit(L"After merge"));
        const std::wstring rebuilt = copy->path + L".rebuilt.sqlite";
        ASSERT_TRUE(kvo::DeserializeDatabase(rebuilt, copy->Files() + L"exploded"));
        EXPECT_EQ(ymrtest::rowsByGuid(rebuilt, "Buildings"), rowsA);
    }
    EXPECT_EQ(ymrtest::runGit(dir.filePath("a/Town.files"), {"rev-parse", "HEAD^{tree}"}),
              ymrtest::runGit(dir.filePath("b/Town.files"), {"rev-parse", "HEAD^{tree}"}));
}

// A fetch begun before a commit (the synchronisation commits while the transfer runs) ends in the
// fetch that follows: it names the moved branch and the merge keeps both sides' rows. One that
// nobody finishes leaves the remote-tracking branch where it was, so the next fetch names it.
TEST_F(ModelRepositoryTest, AFetchBegunBeforeACommitIsFinishedByTheFetchThatFollows)
{
    a->AddBuildings(30, "From A");
    ASSERT_TRUE(a->Repo().Commit(L"A's work")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    const QString remoteHead = ymrtest::runGit(dir.path(), {"--git-dir", remote, "rev-parse", "master"});
    const QString tracking = dir.filePath("b/Town.files");
    const QString before = ymrtest::runGit(tracking, {"rev-parse", "origin/master"});

    std::vector<std::wstring> updated;
    {
        const kvo::GitRepo::FlowScope scope(&b->Repo());
        b->Repo().BeginFetch(nullptr);
    }
    EXPECT_EQ(ymrtest::runGit(tracking, {"rev-parse", "origin/master"}), before);

    b->Rename(base[2], "Changed by B");
    {
        const kvo::GitRepo::FlowScope scope(&b->Repo());
        b->Repo().BeginFetch(nullptr);
        ASSERT_TRUE(b->Repo().Commit(L"B's work")) << why(b->Repo());
        ASSERT_EQ(b->Repo().Fetch(nullptr, nullptr, updated), 0) << why(b->Repo());
        EXPECT_EQ(updated, std::vector<std::wstring>{L"master"});
        EXPECT_EQ(ymrtest::runGit(tracking, {"rev-parse", "origin/master"}), remoteHead);
        ASSERT_TRUE(b->Repo().Merge(L"origin/master", nullptr)) << why(b->Repo());
    }
    const auto rows = b->Buildings();
    EXPECT_EQ(rows.size(), 50u);
    EXPECT_NE(rows.at(base[2]).find("Changed by B"), std::string::npos);
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << why(b->Repo());
    ASSERT_TRUE(sync(*a)) << why(a->Repo());
    EXPECT_EQ(a->Buildings(), rows);
}

TEST_F(ModelRepositoryTest, CopiesInEarlierLayoutsOpenAndMergeLosingNothing)
{
    struct Layout
    {
        const char* name;
        // The sparse checkout's patterns (none: no sparse checkout) before the clone's checkout.
        const char* sparse;
        bool rowFiles;
    } layouts[] = {
        {"every row checked out as a file, no sparse checkout", nullptr, true},
        {"every row an entry of the index, kept out of the work tree", "/*\n!/exploded/\n", false},
    };
    int n = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString copy = dir.filePath("c" + QString::number(n++));
        const QString files = copy + "/Town.files";
        QDir().mkpath(copy);
        ymrtest::runGit(dir.path(), {"clone", "-q", "--no-checkout", remote, files});
        for (const char* setting : {"merge.renames=false", "diff.renames=false", "index.version=4"}) {
            const QStringList pair = QString(setting).split('=');
            ymrtest::runGit(files, {"config", pair[0], pair[1]});
        }
        if (layout.sparse) {
            ymrtest::runGit(files, {"config", "core.sparseCheckout", "true"});
            QFile patterns(files + "/.git/info/sparse-checkout");
            ASSERT_TRUE(patterns.open(QIODevice::WriteOnly));
            patterns.write(layout.sparse);
            patterns.close();
        }
        ymrtest::runGit(files, {"checkout", "-q", "master"});
        ASSERT_EQ(QFileInfo(files + "/exploded/Buildings/table.json").isFile(), layout.rowFiles);
        ASSERT_GT(ymrtest::runGit(files, {"ls-files", "--", "exploded"}).count('\n'), 20);
        ModelCopy c(copy);
        ASSERT_TRUE(kvo::DeserializeDatabase(c.path, kvo::fromQ(files + "/exploded")));
        ASSERT_TRUE(c.Open());

        const auto fromC = c.AddBuildings(30, "From C");
        c.Rename(base[2], "Changed by C " + std::to_string(n));
        ASSERT_TRUE(c.Repo().Commit(L"C")) << why(c.Repo());
        EXPECT_FALSE(QFileInfo::exists(files + "/exploded")) << "the row files left the work tree";
        EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "");
        EXPECT_EQ(ymrtest::runGit(files, {"ls-files", "--sparse", "--", "exploded"}), "exploded/")
            << "the index holds the rows' folder as one entry";
        ASSERT_TRUE(sync(c)) << why(c.Repo());
        ASSERT_TRUE(c.Repo().PushWithTag(nullptr, L"master")) << why(c.Repo());

        a->AddBuildings(30, "From A");
        ASSERT_TRUE(a->Repo().Commit(L"A"));
        ASSERT_TRUE(sync(*a)) << why(a->Repo());
        ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
        ASSERT_TRUE(sync(c)) << why(c.Repo());

        const auto rows = a->Buildings();
        EXPECT_EQ(c.Buildings(), rows);
        EXPECT_NE(rows.at(base[2]).find("Changed by C " + std::to_string(n)), std::string::npos);
        EXPECT_EQ(rows.count(fromC[29]), 1u);
        // Both write the same form: the same rows give the same tree.
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD^{tree}"}),
                  ymrtest::runGit(dir.filePath("a/Town.files"), {"rev-parse", "HEAD^{tree}"}));
    }
    EXPECT_EQ(a->Buildings().size(), 20u + 2 * 60u);
}

TEST_F(ModelRepositoryTest, FoldersBesideTheRowsReachTheOtherCopysWorkTree)
{
    // The work tree keeps every folder but the rows': a folder that only one copy had before
    // arrives in the other's work tree with a merge, and a file removed there goes here too.
    const QString filesA = dir.filePath("a/Town.files");
    const QString filesB = dir.filePath("b/Town.files");
    QDir().mkpath(filesA + "/Styles/Roads");
    QFile style(filesA + "/Styles/Roads/main road.json");
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.write("{\"width\": 7}\n");
    style.close();
    a->Rename(base[3], "With a style");
    ASSERT_TRUE(a->Repo().Commit(L"Styles")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());

    ASSERT_TRUE(sync(*b)) << why(b->Repo());
    QFile arrived(filesB + "/Styles/Roads/main road.json");
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), "{\"width\": 7}\n");
    arrived.close();
    EXPECT_EQ(b->Buildings(), a->Buildings());

    ASSERT_TRUE(QFile::remove(filesB + "/Styles/Roads/main road.json"));
    ASSERT_TRUE(b->Repo().Commit(L"No style")) << why(b->Repo());
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << why(b->Repo());
    ASSERT_TRUE(sync(*a)) << why(a->Repo());
    EXPECT_FALSE(QFileInfo::exists(filesA + "/Styles/Roads/main road.json"));
    EXPECT_EQ(ymrtest::runGit(filesA, {"status", "--porcelain"}), "");
}

TEST_F(ModelRepositoryTest, AFlowAsksGitOnceButSeesEveryChange)
{
    kvo::DbVersions& repo = a->Repo();
    const QString files = dir.filePath("a/Town.files");
    std::vector<std::wstring> branches;
    std::wstring current;
    {
        const kvo::GitRepo::FlowScope flow(&repo);
        GitRunCounter git;
        ASSERT_TRUE(repo.Commit(L"Nothing new")) << why(repo);
        ASSERT_TRUE(repo.ListBranches(branches, current));
        EXPECT_FALSE(repo.IsDirty());
        const int asked = git.Runs();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(repo.Commit(L"Still nothing")) << why(repo);
            ASSERT_TRUE(repo.ListBranches(branches, current));
            EXPECT_FALSE(repo.IsDirty());
        }
        EXPECT_EQ(git.Runs(), asked) << "the same questions are not asked again";
        git.Stop();
        EXPECT_EQ(current, L"master");

        // What changes meanwhile is committed: a row, a new file, a file rewritten at its size.
        const QString head = ymrtest::runGit(files, {"rev-parse", "HEAD"});
        a->Rename(base[0], "Renamed in the flow");
        ASSERT_TRUE(repo.Commit(L"Row")) << why(repo);
        const QString moved = ymrtest::runGit(files, {"rev-parse", "HEAD"});
        EXPECT_NE(moved, head);
        // The branch moved without git: the flow's kept answers must not name the old commit.
        kvo::GitCommitId last{};
        ASSERT_EQ(repo.LastCommitId(last), 0);
        EXPECT_EQ(QString::fromLatin1(last), moved);
        EXPECT_FALSE(repo.IsDirty());
        const struct
        {
            const char* name;
            QByteArray content;
        } writes[] = {{"a new file", "{\"width\": 7}\n"}, {"the same size", "{\"width\": 9}\n"}};
        for (const auto& w : writes) {
            SCOPED_TRACE(w.name);
            QDir().mkpath(files + "/Styles");
            QFile style(files + "/Styles/road.json");
            ASSERT_TRUE(style.open(QIODevice::WriteOnly));
            style.write(w.content);
            style.close();
            ASSERT_TRUE(repo.Commit(L"Style")) << why(repo);
            EXPECT_EQ(ymrtest::runGit(files, {"show", "HEAD:Styles/road.json"}).toUtf8() + '\n', w.content);
        }
        ASSERT_TRUE(repo.CreateBranch(L"Proposal_1", false)) << why(repo);
        ASSERT_TRUE(repo.ListBranches(branches, current));
        EXPECT_EQ(branches, (std::vector<std::wstring>{L"Proposal_1", L"master"}));
    }
    // After the flow, git is asked again: a branch made beside the repository is seen.
    ymrtest::runGit(files, {"branch", "Made_outside"});
    ASSERT_TRUE(repo.ListBranches(branches, current));
    EXPECT_EQ(branches, (std::vector<std::wstring>{L"Made_outside", L"Proposal_1", L"master"}));
    const auto rows = a->Buildings();
    EXPECT_NE(rows.at(base[0]).find("Renamed in the flow"), std::string::npos);
}

// A flow that merges rows only keeps its look at the files beside the rows and the tables'
// layouts: the commit after the merge runs neither "git add" nor "git diff" nor lists the
// layouts, yet commits a file changed after the merge, and the merged rows stay.
TEST_F(ModelRepositoryTest, AMergeOfRowsOnlyKeepsTheFlowsLookAtTheFiles)
{
    a->Rename(base[0], "Changed by A");
    ASSERT_TRUE(a->Repo().Commit(L"A's row")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    const QString files = dir.filePath("b/Town.files");
    kvo::DbVersions& repo = b->Repo();
    const kvo::GitRepo::FlowScope flow(&repo);
    ASSERT_TRUE(repo.Commit(L"Nothing new")) << why(repo);
    {
        const QTemporaryDir trace;
        ASSERT_TRUE(trace.isValid());
        qputenv("GIT_TRACE2_EVENT", trace.path().toUtf8());
        const bool synced = sync(*b);
        qunsetenv("GIT_TRACE2_EVENT");
        ASSERT_TRUE(synced) << why(repo);
        // The fast-forward of rows alone needs no git run of its own.
        for (const QString& name : QDir(trace.path()).entryList(QDir::Files)) {
            QFile event(trace.path() + "/" + name);
            ASSERT_TRUE(event.open(QIODevice::ReadOnly));
            EXPECT_FALSE(event.readAll().contains("\"merge\"")) << "git merge ran";
        }
    }
    const QString merged = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    EXPECT_EQ(merged, ymrtest::runGit(dir.filePath("a/Town.files"), {"rev-parse", "HEAD"}));
    // The fast-forward left what git's own would: index and work tree at the merged commit, no
    // row in the work tree, and git's reflog line.
    EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "");
    EXPECT_EQ(ymrtest::runGit(files, {"diff-index", "--cached", "--name-only", "HEAD"}), "");
    EXPECT_FALSE(QFileInfo::exists(files + "/exploded"));
    EXPECT_EQ(ymrtest::runGit(files, {"reflog", "-1", "--format=%gs"}), "merge " + merged + ": Fast-forward");
    {
        const QTemporaryDir trace;
        ASSERT_TRUE(trace.isValid());
        qputenv("GIT_TRACE2_EVENT", trace.path().toUtf8());
        const bool committed = repo.Commit(L"Commit after merge");
        qunsetenv("GIT_TRACE2_EVENT");
        ASSERT_TRUE(committed) << why(repo);
        for (const QString& name : QDir(trace.path()).entryList(QDir::Files)) {
            QFile event(trace.path() + "/" + name);
            ASSERT_TRUE(event.open(QIODevice::ReadOnly));
            const QByteArray text = event.readAll();
            for (const char* command : {"\"add\"", "\"diff\"", "\"ls-tree\""}) {
                EXPECT_FALSE(text.contains(command)) << command << " ran: " << text.left(400).constData();
            }
        }
    }
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}), merged) << "nothing to commit";
    {
        // The merge moved the branch alone: the flow's listing of branches follows it, and a
        // switch to the current branch and the next commit's id know where HEAD is.
        GitRunCounter git;
        std::vector<std::wstring> branches;
        std::wstring current;
        ASSERT_TRUE(repo.ListBranches(branches, current));
        ASSERT_TRUE(repo.SwitchBranch(L"master", nullptr)) << why(repo);
        kvo::GitCommitId id{};
        ASSERT_EQ(repo.LastCommitId(id), 0);
        EXPECT_EQ(QString::fromLatin1(id), merged);
        EXPECT_EQ(git.Runs(), 0);
        EXPECT_EQ(branches, std::vector<std::wstring>{L"master"});
        EXPECT_EQ(current, L"master");
    }

    QDir().mkpath(files + "/Styles");
    QFile style(files + "/Styles/road.json");
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.write("{\"width\": 7}\n");
    style.close();
    ASSERT_TRUE(repo.Commit(L"Style")) << why(repo);
    EXPECT_EQ(ymrtest::runGit(files, {"show", "HEAD:Styles/road.json"}), "{\"width\": 7}");
    EXPECT_NE(b->Buildings().at(base[0]).find("Changed by A"), std::string::npos);
}

// The record of the files beside the rows that a commit leaves holds for the next one, in this
// process or another, while what git would find to commit stays: a remote added or removed and a
// branch's upstream set (a publish, a download) leave it; a setting of git's own, a settings file
// whose sections cannot be told apart line by line and a changed file make git look again.
TEST_F(ModelRepositoryTest, RemotesAndUpstreamsLeaveTheRecordOfTheFiles)
{
    kvo::DbVersions& repo = a->Repo();
    const QString files = dir.filePath("a/Town.files");
    const auto appendSettings = [&files](const QByteArray& text) {
        QFile config(files + "/.git/config");
        return config.open(QIODevice::Append) && config.write(text) == text.size();
    };
    const struct
    {
        const char* name;
        std::function<bool()> change;
        bool looksAgain;
    } cases[] = {
        {"a remote added", [&] { return repo.AddRemote(kvo::fromQ(remote).c_str(), L"mirror") == 0; }, false},
        {"an upstream set",
         [&] {
             ymrtest::runGit(files, {"config", "branch.master.remote", "origin"});
             ymrtest::runGit(files, {"config", "branch.master.merge", "refs/heads/master"});
             return true;
         },
         false},
        {"a remote removed", [&] { return repo.RemoveRemote(L"mirror") == 0; }, false},
        {"nothing", [] { return true; }, false},
        {"a setting of git's own",
         [&] {
             ymrtest::runGit(files, {"config", "core.excludesFile", dir.filePath("ignored")});
             return true;
         },
         true},
        {"a remote's line continued", [&] { return appendSettings("[remote \"x\"]\n\turl = a\\\n\tb\n"); },
         true},
        {"a file written",
         [&] {
             QFile style(files + "/road.json");
             return style.open(QIODevice::WriteOnly) && style.write("{}\n") == 3;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is written by a commit whose look is not within the files' time step.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(repo.Commit(L"Recorded")) << why(repo);
        ASSERT_TRUE(c.change());
        GitRunCounter git;
        ASSERT_TRUE(repo.Commit(L"After the change")) << why(repo);
        git.Stop();
        EXPECT_EQ(git.Ran("add"), c.looksAgain);
        EXPECT_EQ(git.Ran("diff"), c.looksAgain);
        EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "");
    }
    EXPECT_EQ(ymrtest::runGit(files, {"show", "HEAD:road.json"}), "{}");
}

// A push sent without git moves the remote-tracking branch as git's push would: a clone's has no
// reflog yet, and git starts one where core.logAllRefUpdates is true (a model repository's
// setting), so the move starts it too, with git's line, and runs no git; where the setting is
// false git starts none, and none is made.
TEST_F(ModelRepositoryTest, AQuickPushStartsTheReflogGitWouldStart)
{
    const QString files = dir.filePath("b/Town.files");
    const QString log = files + "/.git/logs/refs/remotes/origin/master";
    b->Rename(base[0], "Pushed by B");
    ASSERT_TRUE(b->Repo().Commit(L"B's row")) << why(b->Repo());
    const QString old = ymrtest::runGit(files, {"rev-parse", "origin/master"});
    const QString made = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    ASSERT_NE(old, made);
    ASSERT_FALSE(QFileInfo::exists(log)) << "a clone starts no reflog of its remote-tracking branches";
    kvo::GitRepo::QuickPush push;
    push.branchRef = "refs/heads/master";
    push.old = old.toLatin1();
    push.commit = made.toLatin1();
    for (const char* setting : {"true", "false"}) {
        SCOPED_TRACE(setting);
        ymrtest::runGit(files, {"config", "core.logAllRefUpdates", setting});
        ymrtest::runGit(files, {"update-ref", "refs/remotes/origin/master", old});
        QFile::remove(log);
        kvo::GitRepo repo(kvo::fromQ(files), true);
        GitRunCounter git;
        ASSERT_TRUE(repo.QuickPushDone(push)) << why(repo);
        git.Stop();
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "origin/master"}), made);
        if (QByteArray(setting) == "true") {
            EXPECT_FALSE(git.Ran("update-ref"));
            EXPECT_EQ(ymrtest::runGit(files, {"reflog", "--format=%H %gs", "origin/master"}),
                      made + " update by push");
            QFile line(log);
            ASSERT_TRUE(line.open(QIODevice::ReadOnly));
            EXPECT_TRUE(line.readAll().startsWith((old + " " + made + " ").toLatin1()));
        } else {
            EXPECT_FALSE(QFileInfo::exists(log));
        }
    }
    EXPECT_EQ(ymrtest::runGit(files, {"fsck", "--no-dangling", "--no-progress"}), "");
}

// A file whose times are not older than the flow's look at the files could be rewritten at the
// same size within the file system's time step and keep every time the look saw; git is asked
// again each time, as git itself does for such a file. (Its future time stands in for a change
// within the time step, which a test cannot hit on purpose.)
TEST_F(ModelRepositoryTest, AFlowLooksAgainAtFilesChangedWithinTheTimeStep)
{
    kvo::DbVersions& repo = a->Repo();
    const QString files = dir.filePath("a/Town.files");
    QDir().mkpath(files + "/Styles");
    const QByteArray path = QFile::encodeName(files + "/Styles/road.json");
    QFile style(QFile::decodeName(path));
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.write("{\"width\": 7}\n");
    style.close();
    ASSERT_TRUE(repo.Commit(L"Style")) << why(repo);
    struct stat now;
    ASSERT_EQ(::stat(path.constData(), &now), 0);
    const timespec later[2] = {now.st_atim, {now.st_mtim.tv_sec + 3600, now.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), later, 0), 0);

    const kvo::GitRepo::FlowScope flow(&repo);
    GitRunCounter git;
    ASSERT_TRUE(repo.Commit(L"Nothing new")) << why(repo);
    const int first = git.Runs();
    ASSERT_TRUE(repo.Commit(L"Still nothing")) << why(repo);
    git.Stop();
    EXPECT_GT(first, 0);
    EXPECT_GT(git.Runs(), first) << "the second check asked git again";
    EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "");
}

TEST_F(ModelRepositoryTest, AKeptDiffAnswersALimitedRequestAsGitDoes)
{
    const QString files = dir.filePath("a/Town.files");
    QDir().mkpath(files + "/Styles");
    QFile style(files + "/Styles/road.json");
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.write("{}\n");
    style.close();
    a->Rename(base[4], "Diffed");
    a->Remove(base[5]);
    ASSERT_TRUE(a->Repo().Commit(L"Rows and a style")) << why(a->Repo());
    const QString from = ymrtest::runGit(files, {"rev-parse", "HEAD~1"});
    const QString to = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    const auto text = [](const std::vector<kvo::TreeChange>& changes) {
        std::string all;
        for (const kvo::TreeChange& c : changes) {
            all += c.status + (" " + c.path + " " + c.oldId + " " + c.newId + " " + c.newMode + "\n");
        }
        return all;
    };
    std::vector<kvo::TreeChange> byGit;
    std::vector<kvo::TreeChange> whole;
    std::vector<kvo::TreeChange> kept;
    QString error;
    ASSERT_TRUE(kvo::TreeDiff::Changes(files, from, to, {"exploded"}, byGit, error)) << error.toStdString();
    ASSERT_TRUE(kvo::TreeDiff::Changes(files, from, to, {}, whole, error)) << error.toStdString();
    ASSERT_TRUE(kvo::TreeDiff::Changes(files, from, to, {"exploded"}, kept, error)) << error.toStdString();
    EXPECT_EQ(text(kept), text(byGit));
    EXPECT_EQ(whole.size(), byGit.size() + 1);
    EXPECT_NE(text(whole).find("A Styles/road.json"), std::string::npos) << text(whole);
    EXPECT_NE(text(byGit).find(" 000000\n"), std::string::npos) << "a removed row has no mode";
    // Paths git normalises answer as git does, not as the kept diff's plain comparison would.
    for (const char* odd : {".", "./Styles", "Styles//road.json", "exploded/../Styles"}) {
        SCOPED_TRACE(odd);
        std::vector<kvo::TreeChange> answer;
        ASSERT_TRUE(kvo::TreeDiff::Changes(files, from, to, {odd}, answer, error)) << error.toStdString();
        QString names;
        for (const kvo::TreeChange& c : answer) {
            names += QString::fromStdString(c.path) + "\n";
        }
        EXPECT_EQ(names.trimmed(),
                  ymrtest::runGit(files, {"diff-tree", "-r", "--name-only", from, to, "--", odd}));
        EXPECT_FALSE(answer.empty());
    }
    // The diff never reads the index (a sparse one would first be expanded to every row of the
    // model): a damaged one does not stop it, nor a file where the missing one is named.
    for (const char* damaged : {"/.git/index.none", "/.git/index"}) {
        SCOPED_TRACE(damaged);
        QFile index(files + damaged);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write("not an index");
        index.close();
        std::vector<kvo::TreeChange> styles;
        ASSERT_TRUE(kvo::TreeDiff::Changes(files, from, to, {"./Styles"}, styles, error))
            << error.toStdString();
        ASSERT_EQ(styles.size(), 1u);
        EXPECT_EQ(styles[0].path, "Styles/road.json");
    }
}

TEST_F(ModelRepositoryTest, AConflictFailsAndKeepsBothSides)
{
    a->Rename(base[0], "Name of A");
    b->Rename(base[0], "Name of B");
    ASSERT_TRUE(a->Repo().Commit(L"A"));
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master"));
    ASSERT_TRUE(b->Repo().Commit(L"B"));
    const QString files = dir.filePath("b/Town.files");
    const QString headB = ymrtest::runGit(files, {"rev-parse", "HEAD"});

    EXPECT_FALSE(sync(*b));
    EXPECT_NE(b->Repo().LastError().indexOf("origin/master"), -1) << why(b->Repo());
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}), headB) << "B's commit stays current";
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "origin/master"}),
              ymrtest::runGit(dir.filePath("a/Town.files"), {"rev-parse", "HEAD"}));
    EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "") << "no half-done merge is left";
    EXPECT_NE(b->Buildings().at(base[0]).find("Name of B"), std::string::npos);
    EXPECT_FALSE(b->Repo().IsDirty());
}

TEST_F(ModelRepositoryTest, SwitchingBranchesBringsTheDatabaseAlong)
{
    kvo::DbVersions& repo = a->Repo();
    ASSERT_TRUE(repo.CreateBranch(L"Proposal_1", true)) << why(repo);
    a->Rename(base[1], "Proposed");
    const auto added = a->AddBuildings(2, "Proposed new");
    ASSERT_TRUE(repo.Commit(L"Proposal"));

    kvo::DiffStat diff;
    ASSERT_TRUE(repo.SwitchVersion(L"master", &diff)) << why(repo);
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Changed), 1u);
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Removed), 2u);
    EXPECT_EQ(a->Buildings().size(), 20u);
    EXPECT_NE(a->Buildings().at(base[1]).find("Base 1"), std::string::npos);

    // Uncommitted work goes with the branch it was made on.
    a->Rename(base[2], "Pending on master");
    ASSERT_TRUE(repo.SwitchBranch(L"Proposal_1", nullptr)) << why(repo);
    EXPECT_EQ(a->Buildings().size(), 22u);
    EXPECT_NE(a->Buildings().at(base[2]).find("Base 2"), std::string::npos);
    ASSERT_TRUE(repo.SwitchBranch(L"master", nullptr));
    EXPECT_NE(a->Buildings().at(base[2]).find("Pending on master"), std::string::npos);

    std::vector<std::wstring> branches;
    std::wstring current;
    ASSERT_TRUE(repo.ListBranches(branches, current));
    EXPECT_EQ(current, L"master");
    EXPECT_EQ(branches, (std::vector<std::wstring>{L"Proposal_1", L"master"}));
}

TEST_F(ModelRepositoryTest, PushLeavesAnEmptyTaggedCommitByTheUser)
{
    kvo::DbVersions& repo = a->Repo();
    const QString files = dir.filePath("a/Town.files");
    const QString before = ymrtest::runGit(files, {"rev-parse", "HEAD^{tree}"});
    // The author arrives wrapped in double quotes; git gets the name and address alone.
    ASSERT_EQ(repo.EmptyCommit(L"\"Ann Lee <ann@example.com>\"", L"2f1c%20publish"), 0) << why(repo);
    kvo::GitCommitId id;
    ASSERT_EQ(repo.LastCommitId(id), 0);
    EXPECT_EQ(std::string(id), ymrtest::runGit(files, {"rev-parse", "HEAD"}).toStdString());
    const std::wstring tag = L"Nimbra." + kvo::U2W(id);
    ASSERT_EQ(repo.Tag(tag.c_str(), L"2f1c%20publish"), 0) << why(repo);
    ASSERT_TRUE(repo.PushWithTag(nullptr, L"master")) << why(repo);

    EXPECT_EQ(ymrtest::runGit(remote, {"log", "-1", "--format=%an|%ae|%s", "master"}),
              "Ann Lee|ann@example.com|2f1c%20publish");
    EXPECT_EQ(ymrtest::runGit(remote, {"rev-parse", "master^{tree}"}), before)
        << "the commit changes nothing";
    EXPECT_EQ(ymrtest::runGit(remote, {"rev-parse", "Nimbra." + QString(id) + "^{commit}"}), QString(id));
    EXPECT_FALSE(repo.IsDirty()) << "the database follows the empty commit";

    for (const wchar_t* author : {L"<ann@example.com>", L"Ann\nLee <a@b>", L"\"\""}) {
        EXPECT_NE(repo.EmptyCommit(author, L"x"), 0) << kvo::W2U(author);
    }
}

// The empty commit and its tag are written without git where git would write the same bytes:
// git itself, given the same parts and dates, makes objects of the same ids; the repository is
// whole by git's strictest check, the branch's reflog has its line and a second tag of that name
// is refused. Identities and messages that git would rewrite are left to git, with the same result.
TEST_F(ModelRepositoryTest, EmptyCommitsAndTagsAreTheObjectsGitWouldMake)
{
    kvo::DbVersions& repo = a->Repo();
    const QString files = dir.filePath("a/Town.files");
    const QString other = dir.filePath("other");
    const struct
    {
        const wchar_t* author;
        const wchar_t* message;
        const char* shownAuthor;
        bool withoutGit;
    } cases[] = {
        {L"\"Ann Lee <ann@example.com>\"", L"2f1c%20publish", "Ann Lee|ann@example.com", true},
        {L"Zoë Ñandú <zoe@example.com>", L"Ünïcode message", "Zoë Ñandú|zoe@example.com", true},
        // git drops the trailing dot and the blanks and cleans the message up.
        {L"Ann Lee. <ann@example.com>", L"  two\n\n\nlines  \n# comment", "Ann Lee|ann@example.com", false},
    };
    // git's trace names every git program the library starts.
    const QString trace = dir.filePath("trace2");
    kvo::GitEnvironment::Set("GIT_TRACE2", trace);
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.message));
        const QString parent = ymrtest::runGit(files, {"rev-parse", "HEAD"});
        const kvo::GitRepo::FlowScope scope(&repo);
        QFile::remove(trace);
        ASSERT_EQ(repo.EmptyCommit(c.author, c.message), 0) << why(repo);
        const QString commit = ymrtest::runGit(files, {"rev-parse", "HEAD"});
        const QString tag = "Nimbra." + commit;
        ASSERT_EQ(repo.Tag(tag.toStdWString().c_str(), c.message), 0) << why(repo);
        QFile traced(trace);
        traced.open(QIODevice::ReadOnly);
        const QByteArray started = traced.readAll();
        for (const char* command : {" commit-tree ", " update-ref ", " tag "}) {
            EXPECT_EQ(started.contains(command), !c.withoutGit) << command;
        }
        EXPECT_NE(repo.Tag(tag.toStdWString().c_str(), c.message), 0) << "the tag is there already";

        EXPECT_EQ(ymrtest::runGit(files, {"log", "-1", "--format=%an|%ae", commit}), c.shownAuthor);
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", commit + "^"}), parent);
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "refs/tags/" + tag + "^{}"}), commit);
        EXPECT_TRUE(ymrtest::runGit(files, {"reflog", "-1", "--format=%H %gs", "master"})
                        .startsWith(commit + " commit: "));
        EXPECT_EQ(ymrtest::runGit(files, {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");

        // The same commit and tag made by git in a clone, with the dates and identities read back.
        QDir(other).removeRecursively();
        ymrtest::runGit(dir.path(), {"clone", "-q", "--no-checkout", "--no-tags", files, other});
        const QStringList made =
            ymrtest::runGit(files, {"log", "-1", "--format=%an%n%ae%n%ad", "--date=raw", commit}).split('\n');
        const QStringList tagger =
            ymrtest::runGit(files, {"for-each-ref",
                                    "--format=%(taggername)%0a%(taggeremail:trim)%0a%(taggerdate:raw)",
                                    "refs/tags/" + tag})
                .split('\n');
        ASSERT_EQ(made.size(), 3);
        ASSERT_EQ(tagger.size(), 3);
        QProcess git;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GIT_AUTHOR_NAME", made[0]);
        env.insert("GIT_AUTHOR_EMAIL", made[1]);
        env.insert("GIT_AUTHOR_DATE", made[2]);
        env.insert("GIT_COMMITTER_NAME", made[0]);
        env.insert("GIT_COMMITTER_EMAIL", made[1]);
        env.insert("GIT_COMMITTER_DATE", made[2]);
        git.setProcessEnvironment(env);
        git.start("git", {"-C", other, "commit-tree", parent + "^{tree}", "-p", parent});
        git.write(QString::fromStdWString(c.message).toUtf8());
        git.closeWriteChannel();
        ASSERT_TRUE(git.waitForFinished(60000));
        EXPECT_EQ(QString::fromLatin1(git.readAllStandardOutput()).trimmed(), commit);
        env.insert("GIT_COMMITTER_NAME", tagger[0]);
        env.insert("GIT_COMMITTER_EMAIL", tagger[1]);
        env.insert("GIT_COMMITTER_DATE", tagger[2]);
        git.setProcessEnvironment(env);
        git.start("git", {"-C", other, "tag", "-a", "-F", "-", "--", tag, commit});
        git.write(QString::fromStdWString(c.message).toUtf8());
        git.closeWriteChannel();
        ASSERT_TRUE(git.waitForFinished(60000));
        EXPECT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
        EXPECT_EQ(ymrtest::runGit(other, {"rev-parse", "refs/tags/" + tag}),
                  ymrtest::runGit(files, {"rev-parse", "refs/tags/" + tag}));
    }
    kvo::GitEnvironment::Remove("GIT_TRACE2");
    EXPECT_FALSE(repo.IsDirty()) << "the database follows the empty commits";
}

// git's automatic maintenance after a fetch or merge would start a gc that outlives the flow with
// the flow's credentials in its environment: the repository's maintenance runs when git's rule
// says it is due (loose objects, packs) and sees none of them. Its "pre-auto-gc" hook writes down
// the environment the maintenance got; gc runs in the foreground, so its work can be looked at.
TEST_F(ModelRepositoryTest, MaintenanceRunsWhenDueWithoutTheFlowsCredentials)
{
    const QString files = dir.filePath("b/Town.files");
    const QString seen = dir.filePath("maintenance-env.txt");
    const QString hook = files + "/.git/hooks/pre-auto-gc";
    QDir().mkpath(QFileInfo(hook).absolutePath());
    {
        QFile script(hook);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nenv >> '%1'\necho ---- >> '%1'\n").arg(seen).toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ymrtest::runGit(files, {"config", "gc.autoDetach", "false"});
    kvo::GitEnvironment::Set("WRGAPPW", "secret-of-the-flow");
    const auto packs = [&files] {
        return QDir(files + "/.git/objects/pack").entryList({"pack-*.pack"}, QDir::Files).size();
    };
    const auto runs = [&seen] {
        QFile file(seen);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("----\n") : 0;
    };

    // Below git's limits nothing runs.
    a->Rename(base[0], "First");
    ASSERT_TRUE(a->Repo().Commit(L"First")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    ASSERT_TRUE(sync(*b)) << why(b->Repo());
    EXPECT_EQ(runs(), 0);

    // More packs than gc.autoPackLimit (each commit of rows writes one): the next fetch packs them.
    for (int i = 0; i < 3; ++i) {
        b->Rename(base[1], "Pack " + std::to_string(i));
        ASSERT_TRUE(b->Repo().Commit(L"B's row")) << why(b->Repo());
    }
    ymrtest::runGit(files, {"config", "gc.autoPackLimit", "2"});
    kvo::GitRepo reopened(kvo::fromQ(files), true);
    ASSERT_GT(packs(), 2);
    std::vector<std::wstring> updated;
    ASSERT_EQ(reopened.Fetch(nullptr, nullptr, updated), 0) << why(reopened);
    // The hook runs for the maintenance's check and again for its gc's.
    const int afterPacks = runs();
    EXPECT_GT(afterPacks, 0);
    EXPECT_EQ(packs(), 1) << "git's gc made one pack of them";

    // Loose objects over a 256th of gc.auto in git's sample folder "objects/17".
    QStringList blobs;
    for (int n = 0; blobs.size() < 3; ++n) {
        const QByteArray content = "loose " + QByteArray::number(n) + '\n';
        const QByteArray object = "blob " + QByteArray::number(content.size()) + '\0' + content;
        if (QCryptographicHash::hash(object, QCryptographicHash::Sha1).startsWith('\x17')) {
            const QString path = dir.filePath("blob" + QString::number(blobs.size()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
            blobs << path;
        }
    }
    ymrtest::runGit(files, QStringList{"hash-object", "-w", "--"} + blobs);
    ymrtest::runGit(files, {"config", "gc.autoPackLimit", "0"});
    ymrtest::runGit(files, {"config", "gc.auto", "256"});
    kvo::GitRepo loose(kvo::fromQ(files), true);
    ASSERT_EQ(loose.Fetch(nullptr, nullptr, updated), 0) << why(loose);
    EXPECT_GT(runs(), afterPacks);
    kvo::GitEnvironment::Remove("WRGAPPW");

    QFile env(seen);
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    const QByteArray text = env.readAll();
    EXPECT_FALSE(text.contains("secret-of-the-flow"));
    EXPECT_FALSE(text.contains("GIT_CONFIG_VALUE_")) << "no header of the service's origin";
    EXPECT_FALSE(text.contains("GIT_ASKPASS="));
}

// git's system settings live where its build put them, not always in /etc/gitconfig: a git whose
// system file is elsewhere (here a git on the PATH that names another file, as a git built with
// another prefix does) and says gc.autoPackLimit = 2 gets its maintenance after a fetch with more
// packs. The program that git names is found once per process: the test runs again as a child
// with that git first on its PATH.
TEST_F(ModelRepositoryTest, MaintenanceReadsTheSystemSettingsWhereGitKeepsThem)
{
    const QByteArray childOf = qgetenv("YMR_TEST_SYSTEM_SETTINGS");
    if (childOf.isEmpty()) {
        const QString bin = dir.filePath("bin");
        const QString system = dir.filePath("system-gitconfig");
        ASSERT_TRUE(QDir().mkpath(bin));
        {
            QFile settings(system);
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("[gc]\n\tautoDetach = false\n\tautoPackLimit = 2\n");
            QFile wrapper(bin + "/git");
            ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
            wrapper.write(QStringLiteral("#!/bin/sh\nGIT_CONFIG_SYSTEM='%1' exec '%2' \"$@\"\n")
                              .arg(system, kvo::GitProcess::Program())
                              .toUtf8());
        }
        ASSERT_TRUE(QFile::setPermissions(bin + "/git", QFile::ReadOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin + ":" + env.value("PATH"));
        env.insert("YMR_TEST_SYSTEM_SETTINGS", system);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QFileInfo("/proc/self/exe").canonicalFilePath(),
            {"--gtest_filter=ModelRepositoryTest.MaintenanceReadsTheSystemSettingsWhereGitKeepsThem"});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    ASSERT_EQ(QFileInfo(kvo::GitProcess::Program()).absolutePath(),
              QFileInfo(QString::fromLocal8Bit(childOf)).absolutePath() + "/bin");
    const QString files = dir.filePath("b/Town.files");
    const QString seen = dir.filePath("maintenance-ran.txt");
    const QString hook = files + "/.git/hooks/pre-auto-gc";
    QDir().mkpath(QFileInfo(hook).absolutePath());
    {
        QFile script(hook);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho ran >> '%1'\n").arg(seen).toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto packs = [&files] {
        return QDir(files + "/.git/objects/pack").entryList({"pack-*.pack"}, QDir::Files).size();
    };
    for (int i = 0; i < 3; ++i) {
        b->Rename(base[1], "Pack " + std::to_string(i));
        ASSERT_TRUE(b->Repo().Commit(L"B's row")) << why(b->Repo());
    }
    ASSERT_GT(packs(), 2);
    kvo::GitRepo reopened(kvo::fromQ(files), true);
    std::vector<std::wstring> updated;
    ASSERT_EQ(reopened.Fetch(nullptr, nullptr, updated), 0) << why(reopened);
    EXPECT_TRUE(QFile::exists(seen)) << "the maintenance ran";
    EXPECT_EQ(packs(), 1) << "git's gc made one pack of them";
}

// A copy of an older version committed a table under a name that newer copies keep to the file
// alone ("ymr_local_..."): they neither take it in a merge nor remove it from the repository.
TEST_F(ModelRepositoryTest, AnOlderCopysLocalNamedTableStaysAsItWroteIt)
{
    ASSERT_TRUE(ymrtest::execSql(a->path, "CREATE TABLE Extra(Key TEXT PRIMARY KEY, Value TEXT);"
                                          "INSERT INTO Extra VALUES ('k', 'kept');"));
    ASSERT_TRUE(a->Repo().Commit(L"Extra")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    // The older copy's commit, made by hand: this layer never writes such a table.
    const QString old = dir.filePath("old");
    ymrtest::runGit(dir.path(), {"clone", "-q", remote, old});
    ASSERT_TRUE(ymrtest::renameSerialisedTable(old + "/exploded", "Extra", "ymr_local_notes"));
    ymrtest::runGit(old, {"add", "-A"});
    ymrtest::runGit(old, {"-c", "user.name=t", "-c", "user.email=t@x", "commit", "-q", "-m", "older"});
    ymrtest::runGit(old, {"push", "-q", "origin", "master"});

    ASSERT_TRUE(sync(*b)) << why(b->Repo());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kvo::W2U(b->path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('Extra', 'ymr_local_notes')",
                       -1, &list, nullptr);
    ASSERT_EQ(sqlite3_step(list), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(list, 0), 0) << "the table went from Extra to a name the merge leaves out";
    sqlite3_finalize(list);
    sqlite3_close(db);
    b->AddBuildings(2, "From B");
    ASSERT_TRUE(b->Repo().Commit(L"B")) << why(b->Repo());
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << why(b->Repo());
    EXPECT_EQ(ymrtest::runGit(remote, {"rev-parse", "master:exploded/ymr_local_notes"}),
              ymrtest::runGit(old, {"rev-parse", "HEAD:exploded/ymr_local_notes"}))
        << "the table's folder is as the older copy wrote it";
}

TEST_F(ModelRepositoryTest, NamesThatGitCouldMisreadAreRefused)
{
    kvo::DbVersions& repo = a->Repo();
    const QString files = dir.filePath("a/Town.files");
    const QString head = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    for (const wchar_t* name : {L"", L"-f", L"--upload-pack=touch pwned", L"a..b", L"a\nb", L"a b", L"HEAD",
                                L"x/../y", L"tab\tname", L"end.lock", L".hidden", L"a~1", L"a^", L"a:b"}) {
        SCOPED_TRACE(kvo::W2U(name));
        EXPECT_FALSE(repo.CreateBranch(name, false));
        EXPECT_FALSE(repo.SwitchBranch(name, nullptr));
        EXPECT_FALSE(repo.Merge(name, nullptr));
        EXPECT_NE(repo.Tag(name, L"x"), 0);
        if (*name) {
            EXPECT_FALSE(repo.PushWithTag(name, L"master"));
        }
        EXPECT_FALSE(repo.PushWithTag(nullptr, name));
        std::vector<std::wstring> updated;
        if (*name) {
            EXPECT_NE(repo.Fetch(name, nullptr, updated), 0);
        }
        EXPECT_NE(repo.AddRemote(L"/tmp/x", name), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(files + "/pwned"));
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}), head);
    EXPECT_EQ(ymrtest::runGit(files, {"branch", "--format=%(refname:short)"}), "master");
    EXPECT_EQ(ymrtest::runGit(files, {"tag"}), "");

    // Removing the remote unpublishes the copy.
    EXPECT_TRUE(repo.HasOrigin());
    EXPECT_EQ(repo.RemoveRemote(L"origin"), 0);
    EXPECT_FALSE(repo.HasOrigin());
}

// SQLite lets a primary key other than the row id hold NULL. Such a row is one row in every copy:
// it comes once, follows its changes in place (also when its table's layout changes, which
// rewrites the whole table), goes when the other side removes it, and a download rebuilds it.
TEST_F(ModelRepositoryTest, RowsWithANullInTheirKeyStayOneRowInEveryCopy)
{
    const auto publish = [this](ModelCopy& from, ModelCopy& to, const std::string& sql) {
        ASSERT_TRUE(ymrtest::execSql(from.path, sql));
        ASSERT_TRUE(from.Repo().Commit(L"Change")) << why(from.Repo());
        ASSERT_TRUE(from.Repo().PushWithTag(nullptr, L"master")) << why(from.Repo());
        ASSERT_TRUE(sync(to)) << why(to.Repo());
        for (const char* table : {"Parts", "Labels"}) {
            EXPECT_EQ(tableRows(to.path, table), tableRows(from.path, table)) << table;
        }
    };
    {
        SCOPED_TRACE("new rows");
        publish(*a, *b,
                "CREATE TABLE Parts(Kind TEXT, Num INTEGER, Note TEXT, PRIMARY KEY(Kind, Num));"
                "INSERT INTO Parts VALUES ('roof', NULL, 'flat'), ('wall', 1, 'brick'), (NULL, NULL, 'bare'),"
                " ('door', NULL, 'oak');"
                "CREATE TABLE Labels(Name TEXT PRIMARY KEY, Text TEXT);"
                "INSERT INTO Labels VALUES (NULL, 'unnamed'), ('x', 'named');");
    }
    {
        SCOPED_TRACE("changed rows");
        publish(*a, *b,
                "UPDATE Parts SET Note = 'pitched' WHERE Kind = 'roof';"
                "UPDATE Labels SET Text = 'renamed' WHERE Name IS NULL;");
    }
    {
        SCOPED_TRACE("a changed layout");
        publish(*a, *b,
                "ALTER TABLE Parts ADD COLUMN Floor INTEGER; UPDATE Parts SET Floor = 2 WHERE Kind IS NULL;");
    }
    {
        SCOPED_TRACE("rows removed and added on the other side");
        publish(*b, *a,
                "DELETE FROM Parts WHERE Kind = 'door'; DELETE FROM Labels WHERE Name IS NULL;"
                "INSERT INTO Parts VALUES ('gate', NULL, 'iron', NULL);");
    }
    const std::vector<std::string> parts{"NULL|NULL|bare|2", "gate|NULL|iron|NULL", "roof|NULL|pitched|NULL",
                                         "wall|1|brick|NULL"};
    EXPECT_EQ(tableRows(a->path, "Parts"), parts);
    EXPECT_EQ(tableRows(a->path, "Labels"), std::vector<std::string>{"x|named"});
    EXPECT_FALSE(a->Repo().IsDirty());

    kvo::GitRepo clone(kvo::fromQ(dir.filePath("c/Town.files")), false);
    ASSERT_EQ(clone.Clone(kvo::fromQ(remote).c_str(), nullptr), 0) << why(clone);
    const std::wstring rebuilt = kvo::fromQ(dir.filePath("c/Town.sqlite"));
    ASSERT_TRUE(kvo::DeserializeDatabase(rebuilt, kvo::fromQ(dir.filePath("c/Town.files/exploded"))));
    EXPECT_EQ(tableRows(rebuilt, "Parts"), parts);
}

// Rows that share a key with a NULL in it cannot be told apart across copies: the oldest (lowest
// row id) is the one the repository holds and the others stay in their copy, so every commit and
// every pull picks the same row, and no pull adds a row or changes one the repository never held.
TEST_F(ModelRepositoryTest, RowsSharingAKeyWithANullShareTheOldestOnly)
{
    const auto labels = [](ModelCopy& copy) { return tableRows(copy.path, "Labels"); };
    ASSERT_TRUE(ymrtest::execSql(a->path,
                                 "CREATE TABLE Labels(Name TEXT PRIMARY KEY, Text TEXT);"
                                 "INSERT INTO Labels(rowid, Name, Text) VALUES (5, NULL, 'newer');"
                                 "INSERT INTO Labels(rowid, Name, Text) VALUES (3, NULL, 'older');"));
    ymrtest::LogCapture log;
    ASSERT_TRUE(a->Repo().Commit(L"Labels")) << why(a->Repo());
    EXPECT_TRUE(log.contains("Labels")) << "the rows left local are named in the log";
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    ASSERT_TRUE(sync(*b)) << why(b->Repo());
    EXPECT_EQ(labels(*b), std::vector<std::string>{"NULL|older"});

    // A change of the local one changes nothing shared; one of the shared one reaches the other copy
    // in place, there and when it comes back.
    ASSERT_TRUE(ymrtest::execSql(a->path, "UPDATE Labels SET Text = 'newer changed' WHERE rowid = 5;"));
    const QString files = dir.filePath("a/Town.files");
    const QString head = ymrtest::runGit(files, {"rev-parse", "HEAD"});
    ASSERT_TRUE(a->Repo().Commit(L"Local only")) << why(a->Repo());
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}), head);
    ASSERT_TRUE(ymrtest::execSql(b->path, "UPDATE Labels SET Text = 'older changed' WHERE Name IS NULL;"));
    ASSERT_TRUE(b->Repo().Commit(L"Shared")) << why(b->Repo());
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << why(b->Repo());
    ASSERT_TRUE(sync(*a)) << why(a->Repo());
    EXPECT_EQ(labels(*a), (std::vector<std::string>{"NULL|newer changed", "NULL|older changed"}));
    ASSERT_TRUE(sync(*b)) << why(b->Repo());
    EXPECT_EQ(labels(*b), std::vector<std::string>{"NULL|older changed"});

    // The shared one removed on the other side: the copy removes it alone, and its next commit
    // shares the one that is now oldest, as a commit that compares every row would.
    ASSERT_TRUE(ymrtest::execSql(b->path, "DELETE FROM Labels WHERE Name IS NULL;"));
    ASSERT_TRUE(b->Repo().Commit(L"Removed")) << why(b->Repo());
    ASSERT_TRUE(b->Repo().PushWithTag(nullptr, L"master")) << why(b->Repo());
    ASSERT_TRUE(sync(*a)) << why(a->Repo());
    EXPECT_EQ(labels(*a), std::vector<std::string>{"NULL|newer changed"});
    ASSERT_TRUE(a->Repo().Commit(L"Shared now")) << why(a->Repo());
    ASSERT_TRUE(a->Repo().PushWithTag(nullptr, L"master")) << why(a->Repo());
    ASSERT_TRUE(sync(*b)) << why(b->Repo());
    EXPECT_EQ(labels(*b), std::vector<std::string>{"NULL|newer changed"});
}

// A member may publish a tag with a branch's name. A switch takes the local branch, else the
// remote one (as a new local branch that tracks it), and fails on a name that only a tag has,
// leaving HEAD on its branch: a switch to a tag would leave the copy on no branch at all.
TEST_F(ModelRepositoryTest, ASwitchTakesABranchNeverATagOfItsName)
{
    kvo::DbVersions& repoA = a->Repo();
    ASSERT_TRUE(repoA.CreateBranch(L"Proposal_2", true)) << why(repoA);
    a->AddBuildings(2, "Proposed");
    ASSERT_TRUE(repoA.Commit(L"Proposal")) << why(repoA);
    ASSERT_TRUE(repoA.PushWithTag(nullptr, L"Proposal_2")) << why(repoA);
    ASSERT_TRUE(repoA.SwitchBranch(L"master", nullptr)) << why(repoA);
    const QString filesA = dir.filePath("a/Town.files");
    for (const char* tag : {"Proposal_2", "Only_a_tag", "master"}) {
        ymrtest::runGit(filesA, {"tag", tag, "master"});
    }
    ymrtest::runGit(filesA, {"push", "-q", "origin", "refs/tags/*:refs/tags/*"});

    // b's model through its database, and a plain clone of the repository.
    kvo::GitRepo plain(kvo::fromQ(dir.filePath("c")), false);
    ASSERT_EQ(plain.Clone(kvo::fromQ(remote).c_str(), nullptr), 0) << why(plain);
    std::vector<std::wstring> updated;
    ASSERT_EQ(b->Repo().Fetch(nullptr, nullptr, updated), 0) << why(b->Repo());
    for (kvo::GitRepo* repo : {static_cast<kvo::GitRepo*>(&b->Repo()), &plain}) {
        const QString files = kvo::toQ(repo->Path());
        SCOPED_TRACE(files.toStdString());
        ymrtest::runGit(files, {"fetch", "-q", "origin", "refs/tags/*:refs/tags/*"});
        ASSERT_TRUE(repo->SwitchBranch(L"Proposal_2", nullptr)) << why(*repo);
        EXPECT_EQ(ymrtest::runGit(files, {"symbolic-ref", "HEAD"}), "refs/heads/Proposal_2");
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "HEAD"}),
                  ymrtest::runGit(filesA, {"rev-parse", "refs/heads/Proposal_2"}));
        EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "--symbolic-full-name", "Proposal_2@{upstream}"}),
                  "refs/remotes/origin/Proposal_2");
        ASSERT_TRUE(repo->SwitchBranch(L"master", nullptr)) << why(*repo);
        EXPECT_TRUE(repo->SwitchBranch(L"Proposal_2", nullptr)) << "the local branch, beside a tag";
        EXPECT_EQ(ymrtest::runGit(files, {"symbolic-ref", "HEAD"}), "refs/heads/Proposal_2");
        for (const wchar_t* name : {L"Only_a_tag", L"No_such_branch"}) {
            EXPECT_FALSE(repo->SwitchBranch(name, nullptr)) << kvo::W2U(name);
            EXPECT_NE(repo->LastError().indexOf(kvo::toQ(name)), -1) << why(*repo);
            // The message says why: a tag is no branch to switch to.
            EXPECT_EQ(repo->LastError().contains("only a tag has that name"),
                      name == std::wstring(L"Only_a_tag"))
                << why(*repo);
            EXPECT_EQ(ymrtest::runGit(files, {"symbolic-ref", "HEAD"}), "refs/heads/Proposal_2");
        }
    }
    EXPECT_EQ(b->Buildings().size(), 22u) << "the database came along with the branch";
}

// A member may publish a branch named "origin/master". A local branch of that name would shadow
// the remote-tracking branch in every short name git reads, so none is made, by the tracking
// branches of a fetch nor by a switch; the others are.
TEST_F(ModelRepositoryTest, RemoteBranchesNamedLikeRemoteOnesGetNoLocalBranch)
{
    kvo::DbVersions& repoA = a->Repo();
    for (const wchar_t* name : {L"origin/master", L"Proposal_3"}) {
        ASSERT_TRUE(repoA.CreateBranch(name, false)) << why(repoA);
        ASSERT_TRUE(repoA.PushWithTag(nullptr, name)) << why(repoA);
    }
    std::vector<std::wstring> updated;
    ASSERT_EQ(b->Repo().Fetch(nullptr, nullptr, updated), 0) << why(b->Repo());
    std::vector<std::wstring> local;
    std::vector<std::wstring> remoteBranches;
    std::wstring current;
    ASSERT_TRUE(b->Repo().ListBranches(local, current));
    ASSERT_EQ(b->Repo().ListRemoteBranches(remoteBranches), 0);
    ymrtest::LogCapture log;
    EXPECT_EQ(b->Repo().CreateLocalTrackingBranches(local, remoteBranches), 0) << why(b->Repo());
    EXPECT_TRUE(log.contains("origin/master"));
    const QString files = dir.filePath("b/Town.files");
    EXPECT_FALSE(b->Repo().SwitchBranch(L"origin/master", nullptr)) << "nor does a switch make one";
    EXPECT_EQ(ymrtest::runGit(files, {"for-each-ref", "--format=%(refname)", "refs/heads/"}).toStdString(),
              "refs/heads/Proposal_3\nrefs/heads/master");
    EXPECT_EQ(ymrtest::runGit(files, {"symbolic-ref", "HEAD"}), "refs/heads/master");
}

// A member may push branches whose names git reads as other references: "heads/master" and
// "refs/heads/master" name master, "tags/v1" a tag, "remotes/origin/master" the remote-tracking
// master, "ORIG_HEAD" a file of git's own. A local branch of such a name would stand for another
// one wherever a short name is read (a branch diff, git's short names), so none is made.
TEST_F(ModelRepositoryTest, RemoteBranchesGitWouldReadAsOtherReferencesGetNoLocalBranch)
{
    kvo::DbVersions& repoA = a->Repo();
    ASSERT_TRUE(repoA.CreateBranch(L"Proposal_4", true)) << why(repoA);
    a->AddBuildings(2, "Proposed");
    ASSERT_TRUE(repoA.Commit(L"Proposal")) << why(repoA);
    ASSERT_TRUE(repoA.PushWithTag(nullptr, L"Proposal_4")) << why(repoA);
    const QString filesA = dir.filePath("a/Town.files");
    const char* const hostile[] = {"heads/master", "refs/heads/master", "tags/v1", "remotes/origin/master",
                                   "ORIG_HEAD"};
    for (const char* name : hostile) {
        ymrtest::runGit(filesA, {"push", "-q", "origin", QStringLiteral("Proposal_4:refs/heads/") + name});
    }
    ymrtest::runGit(filesA, {"push", "-q", "origin", "master:refs/tags/v1"});

    std::vector<std::wstring> updated;
    ASSERT_EQ(b->Repo().Fetch(nullptr, nullptr, updated), 0) << why(b->Repo());
    std::vector<std::wstring> local;
    std::vector<std::wstring> remoteBranches;
    std::wstring current;
    ASSERT_TRUE(b->Repo().ListBranches(local, current));
    ASSERT_EQ(b->Repo().ListRemoteBranches(remoteBranches), 0);
    for (const char* name : hostile) {
        EXPECT_NE(std::find(remoteBranches.begin(), remoteBranches.end(), L"origin/" + kvo::U2W(name)),
                  remoteBranches.end())
            << name << " was fetched";
    }
    ymrtest::LogCapture log;
    EXPECT_EQ(b->Repo().CreateLocalTrackingBranches(local, remoteBranches), 0) << why(b->Repo());
    const QString files = dir.filePath("b/Town.files");
    EXPECT_EQ(ymrtest::runGit(files, {"for-each-ref", "--format=%(refname)", "refs/heads/"}).toStdString(),
              "refs/heads/Proposal_4\nrefs/heads/master");
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(log.contains(name));
        EXPECT_FALSE(b->Repo().SwitchBranch(kvo::U2W(name).c_str(), nullptr)) << "nor does a switch make one";
        EXPECT_EQ(ymrtest::runGit(files, {"symbolic-ref", "HEAD"}).toStdString(), "refs/heads/master");
    }
    EXPECT_EQ(ymrtest::runGit(files, {"for-each-ref", "--format=%(refname)", "refs/heads/"}).toStdString(),
              "refs/heads/Proposal_4\nrefs/heads/master");
    EXPECT_EQ(b->Buildings().size(), 20u) << "the database stayed on master";
}

namespace {

// Collects what a branch diff tells: each table's name and its row lines.
class TableCollector : public kvo::IDbDiffReadCallback
{
public:
    void BeginTable(const wchar_t* name) override { tables.push_back({kvo::W2U(name), {}}); }
    void EndTable() override {}
    void TableRow(const char* line) override { tables.back().second.push_back(line); }
    void EndRows() override {}
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
};

} // namespace

TEST_F(ModelRepositoryTest, BranchDiffTellsTheChangedRowsOfEachTable)
{
    kvo::DbVersions& repo = a->Repo();
    ASSERT_TRUE(repo.CreateBranch(L"P1", true));
    a->Rename(base[4], "In P1");
    ASSERT_TRUE(ymrtest::execSql(a->path, "INSERT INTO DataSource(GUID, Name, TargetClassName) "
                                          "VALUES ('ds-9', 'Texture', 'TerrainTextures')"));
    ASSERT_TRUE(repo.Commit(L"P1 work"));

    TableCollector collector;
    ASSERT_EQ(repo.DiffBranches(L"master", L"P1", L"", &collector), 0) << why(repo);
    ASSERT_EQ(collector.tables.size(), 2u);
    EXPECT_EQ(collector.tables[0].first, "Buildings");
    ASSERT_EQ(collector.tables[0].second.size(), 2u) << "a changed row: its old line, then its new one";
    EXPECT_EQ(collector.tables[0].second[0][0], '-');
    EXPECT_NE(collector.tables[0].second[1].find("In P1"), std::string::npos);
    EXPECT_EQ(collector.tables[1].first, "DataSource");
    ASSERT_EQ(collector.tables[1].second.size(), 1u);
    EXPECT_EQ(collector.tables[1].second[0].substr(0, 2), "+{");

    TableCollector none;
    EXPECT_NE(repo.DiffBranches(L"master", L"--output=/tmp/x", L"", &none), 0);
    EXPECT_NE(repo.DiffBranches(L"master", L"P1", L"../outside", &none), 0);
    EXPECT_TRUE(none.tables.empty());
}

TEST(AskPassTest, AnswersGitsPromptsFromItsOwnEnvironmentForItsOriginOnly)
{
    const QString program = kvo::GitProcess::DefaultAskPass();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    struct Case
    {
        const char* prompt;
        int exitCode;
        const char* out;
        const char* origin = "https://127.0.0.1:8443";
    } cases[] = {
        {"Username for 'https://127.0.0.1:8443': ", 0, "ann\n"},
        {"Password for 'https://ann@127.0.0.1:8443': ", 0, "s3cret pass\n"},
        {"Username for 'https://LOCALHOST': ", 0, "ann\n", "https://localhost:443"},
        {"Are you sure you want to continue connecting?", 1, ""},
        {"Username for 'https://127.0.0.1:9443': ", 1, ""},
        {"Password for 'http://ann@127.0.0.1:8443': ", 1, ""},
        {"Password for 'https://ann@127.0.0.2:8443': ", 1, ""},
        // Another user named in the remote's URL gets no password (the helper refused him too).
        {"Password for 'https://eve@127.0.0.1:8443': ", 1, ""},
        {"Password for 'https://ann@eve@127.0.0.1:8443': ", 1, ""},
        {"Password for 'https://@127.0.0.1:8443': ", 1, ""},
        {"Password for 'https://ann@127.0.0.1:8443': ", 1, "", ""},
        {"Password for 'https://ann@127.0.0.1:8443': ", 1, "", nullptr},
    };
    for (const Case& c : cases) {
        QProcess p;
        QProcessEnvironment env;
        env.insert("WRGAPUN", "ann");
        env.insert("WRGAPPW", "s3cret pass");
        if (c.origin) {
            env.insert("WRGAPORIGIN", c.origin);
        }
        p.setProcessEnvironment(env);
        p.start(program, {c.prompt});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.prompt << " for " << (c.origin ? c.origin : "no origin");
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), c.out);
    }
}

// As git's credential helper the same program answers "get" with both values for its origin only,
// and keeps nothing on "store" or "erase".
TEST(AskPassTest, AsCredentialHelperAnswersItsOriginOnlyAndKeepsNothing)
{
    const QString program = kvo::GitProcess::DefaultAskPass();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    struct Case
    {
        const char* action;
        const char* request;
        const char* out;
        const char* user = "ann";
    } cases[] = {
        {"get", "protocol=https\nhost=127.0.0.1:8443\n\n", "username=ann\npassword=s3cret pass\n"},
        {"get", "protocol=https\nhost=127.0.0.1:8443\nusername=ann\n\n",
         "username=ann\npassword=s3cret pass\n"},
        {"get", "protocol=https\nhost=127.0.0.1:8443\nusername=bob\n\n", ""},
        {"get", "protocol=https\nhost=127.0.0.1:9443\n\n", ""},
        {"get", "protocol=http\nhost=127.0.0.1:8443\n\n", ""},
        {"get", "protocol=https\nhost=127.0.0.2:8443\n\n", ""},
        {"get", "host=127.0.0.1:8443\n\n", ""},
        {"get", "protocol=https\nhost=127.0.0.1:8443\n\n", "", "ann\nusername=eve"},
        {"store", "protocol=https\nhost=127.0.0.1:8443\nusername=ann\npassword=s3cret pass\n\n", ""},
        {"erase", "protocol=https\nhost=127.0.0.1:8443\n\n", ""},
    };
    for (const Case& c : cases) {
        QProcess p;
        QProcessEnvironment env;
        env.insert("WRGAPUN", c.user);
        env.insert("WRGAPPW", "s3cret pass");
        env.insert("WRGAPORIGIN", "https://127.0.0.1:8443");
        p.setProcessEnvironment(env);
        p.start(program, {c.action});
        p.write(c.request);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << c.action << " " << c.request;
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), c.out) << c.action << " " << c.request;
    }
}

// An HTTP server on a loopback address that asks every request for a password and notes the
// credentials each request brings.
class PasswordWall
{
public:
    explicit PasswordWall(bool v6)
    {
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t size = 0;
        if (v6) {
            auto* in = reinterpret_cast<sockaddr_in6*>(&address);
            in->sin6_family = AF_INET6;
            in->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(sockaddr_in);
        }
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PasswordWall()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_fd);
    }
    PasswordWall(const PasswordWall&) = delete;
    PasswordWall& operator=(const PasswordWall&) = delete;

    int Port() const { return m_port; }
    // The Authorization values of the requests so far.
    QStringList Credentials()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_credentials;
    }

private:
    void serve()
    {
        for (int client; (client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            QByteArray request;
            char buffer[4096];
            ssize_t n = 0;
            while (!request.contains("\r\n\r\n") && (n = ::read(client, buffer, sizeof buffer)) > 0) {
                request.append(buffer, int(n));
            }
            for (const QByteArray& line : request.split('\n')) {
                if (line.toLower().startsWith("authorization:")) {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_credentials << QString::fromLatin1(line.mid(14).trimmed());
                }
            }
            const char reply[] = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"m\"\r\n"
                                 "Content-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(client, reply, sizeof reply - 1);
            ::close(client);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    QStringList m_credentials;
};

// The service's credentials reach it at a host name, an IPv4 and an IPv6 address alike; git names
// an IPv6 address in brackets.
TEST(AskPassTest, CredentialsReachTheServiceAtAnyKindOfAddress)
{
    qputenv("WRGAPUN", "ann");
    qputenv("WRGAPPW", "s3cret pass");
    const QString expected = "Basic " + QByteArray("ann:s3cret pass").toBase64();
    const struct
    {
        const char* host;
        bool v6;
    } cases[] = {{"127.0.0.1", false}, {"localhost", false}, {"[::1]", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        PasswordWall server(c.v6);
        ASSERT_GT(server.Port(), 0);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        kvo::GitRepo clone(kvo::fromQ(dir.filePath("copy")), false);
        const QString url = QString("http://%1:%2/m.git").arg(c.host).arg(server.Port());
        EXPECT_NE(clone.Clone(kvo::fromQ(url).c_str(), nullptr), 0);
        EXPECT_TRUE(server.Credentials().contains(expected))
            << server.Credentials().join(", ").toStdString() << "; " << clone.LastError().toStdString();
    }
    qunsetenv("WRGAPUN");
    qunsetenv("WRGAPPW");
}

TEST(GitProcessTest, AChildThatStopsReadingEarlyEndsWithItsCodeAndTheHostGoesOn)
{
    QTemporaryDir dir;
    ymrtest::runGit(dir.path(), {"init", "-q"});
    // git fails before it reads its input: the rest of 16 MB meets a closed pipe.
    const QByteArray input(16 << 20, 'x');
    const kvo::GitResult r =
        kvo::GitProcess::Run(dir.path(), {"rev-parse", "--verify", "no-such-revision"}, input, {}, true);
    EXPECT_TRUE(r.started);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(r.err.isEmpty());
    // Large output on both pipes while input is still written.
    QByteArray ids;
    for (int i = 0; i < 20000; ++i) {
        ids += "0123456789012345678901234567890123456789\n";
    }
    const kvo::GitResult batch = kvo::GitProcess::Run(dir.path(), {"cat-file", "--batch-check"}, ids);
    EXPECT_TRUE(batch.Ok()) << batch.ErrorText().toStdString();
    EXPECT_EQ(batch.out.count('\n'), 20000);
}

// A flow's push asks for the remote's address after the commit and tag that only moved refs; a
// command that may change a remote or a setting drops that answer with the others. A push changes
// no remote, but may set its branch's upstream (with -u, and without it under
// push.autoSetupRemote): the settings' answers go.
TEST(GitQueryCacheTest, AnswersAboutRemotesOutliveCommandsThatOnlyMoveRefs)
{
    const QStringList remote{"remote", "-v"};
    const QStringList setting{"config", "--get", "user.name"};
    const QStringList upstream{"config", "--get", "branch.master.remote"};
    const QStringList head{"rev-parse", "HEAD"};
    const kvo::GitResult ok{true, 0, "answer\n", {}};
    const struct
    {
        QStringList command;
        bool remoteKept;
        bool settingsKept;
    } cases[] = {
        {{"update-ref", "-m", "commit", "HEAD", "b", "a"}, true, true},
        {{"tag", "-a", "-F", "-", "--", "Nimbra.b"}, true, true},
        {{"push", "-q", "--follow-tags", "--", "origin", "refs/heads/master:refs/heads/master"}, true, false},
        {{"push", "origin", "master"}, true, false},
        {{"-c", "protocol.version=0", "fetch", "-q", "--prune", "--", "origin"}, true, true},
        {{"-c", "merge.renames=false", "merge", "-q", "--", "origin/master"}, true, true},
        {{"push", "-u", "origin", "master"}, true, false},
        {{"push", "--set-upstream", "origin", "master"}, true, false},
        {{"-c", "push.autoSetupRemote=true", "push", "origin", "master"}, true, false},
        {{"remote", "set-url", "origin", "https://elsewhere/"}, false, false},
        {{"remote", "remove", "origin"}, false, false},
        {{"config", "remote.origin.url", "https://elsewhere/"}, false, false},
        {{"branch", "-q", "-D", "--", "Proposal"}, false, false},
        {{"checkout", "-q", "-b", "Proposal", "--track", "origin/Proposal"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        kvo::GitQueryCache cache;
        cache.Enter();
        for (const QStringList& query : {remote, setting, upstream, head}) {
            cache.Ran(query, ok, true);
            ASSERT_NE(cache.Find(query), nullptr);
        }
        cache.Ran(c.command, ok, false);
        EXPECT_EQ(cache.Find(remote) != nullptr, c.remoteKept);
        EXPECT_EQ(cache.Find(setting) != nullptr, c.settingsKept);
        EXPECT_EQ(cache.Find(upstream) != nullptr, c.settingsKept);
        EXPECT_EQ(cache.Find(head), nullptr) << "every command here may move a ref";
        cache.Leave();
        EXPECT_EQ(cache.Find(remote), nullptr);
    }
    // The settings file written without git (GitRepo::Config) drops every settings answer.
    kvo::GitQueryCache cache;
    cache.Enter();
    for (const QStringList& query : {remote, setting, head}) {
        cache.Ran(query, ok, true);
    }
    cache.ForgetSettings();
    EXPECT_EQ(cache.Find(remote), nullptr);
    EXPECT_EQ(cache.Find(setting), nullptr);
    EXPECT_NE(cache.Find(head), nullptr);
}

// A publish adds its remote between the flow's listing of branches and its push's: "git remote add"
// writes settings and no ref, so the answers about refs stay. Its options that fetch (-f) or set
// the remote's HEAD (-m) move refs: every answer goes.
TEST(GitQueryCacheTest, ARemoteAddedLeavesTheAnswersAboutRefs)
{
    const QStringList remote{"remote", "-v"};
    const QStringList refs{"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads/"};
    const kvo::GitResult ok{true, 0, "answer\n", {}};
    const struct
    {
        QStringList command;
        bool refsKept;
    } cases[] = {
        {{"remote", "add", "--", "origin", "https://service/model"}, true},
        {{"-c", "core.symlinks=false", "remote", "add", "origin", "https://service/model"}, true},
        {{"remote", "add", "-f", "--", "origin", "https://service/model"}, false},
        {{"remote", "add", "-m", "master", "origin", "https://service/model"}, false},
        {{"remote", "set-url", "origin", "https://service/model"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        kvo::GitQueryCache cache;
        cache.Enter();
        cache.Ran(remote, ok, true);
        cache.Ran(refs, ok, true);
        cache.Ran(c.command, ok, false);
        EXPECT_EQ(cache.Find(remote), nullptr) << "the remotes changed";
        EXPECT_EQ(cache.Find(refs) != nullptr, c.refsKept);
        cache.Leave();
    }
}

// A repository of an older copy gets its settings written inside a flow; the flow's next question
// about them sees them.
TEST(GitQueryCacheTest, SettingsWrittenInAFlowAreSeenByItsNextQuestion)
{
    struct Probed : kvo::GitRepo
    {
        using kvo::GitRepo::GitRepo;
        using kvo::GitRepo::run;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Probed repo(kvo::fromQ(dir.path()), false);
    ASSERT_EQ(repo.Init(), 0) << why(repo);
    ymrtest::runGit(dir.path(), {"config", "--unset", "merge.renames"});
    ASSERT_TRUE(QFile::remove(dir.filePath(".git/info/exclude")));

    const kvo::GitRepo::FlowScope flow(&repo);
    const QStringList ask{"config", "--get", "merge.renames"};
    EXPECT_EQ(repo.run(ask, {}, {}, true).out, QByteArray());
    ASSERT_EQ(repo.Config(), 0) << why(repo);
    EXPECT_EQ(repo.run(ask, {}, {}, true).out, QByteArray("false\n"));
}

TEST(GitQueryCacheTest, OnlyCommandsThatChangeNothingAreKeptAsQueries)
{
    const std::vector<std::pair<QStringList, bool>> cases{
        {{"rev-parse", "HEAD"}, true},
        {{"symbolic-ref", "--short", "HEAD"}, true},
        {{"symbolic-ref", "HEAD", "refs/heads/Proposal"}, false},
        {{"symbolic-ref", "--delete", "HEAD"}, false},
        {{"symbolic-ref", "-d", "HEAD"}, false},
        {{"config", "--get", "remote.origin.url"}, true},
        {{"config", "remote.origin.url", "x"}, false},
        {{"remote", "-v"}, true},
        {{"remote", "add", "other", "x"}, false},
        {{"update-ref", "refs/heads/master", "HEAD"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvo::GitQueryCache::IsQuery(c.first), c.second) << c.first.join(' ').toStdString();
    }
}
