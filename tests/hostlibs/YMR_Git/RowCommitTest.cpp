// A commit of changed rows alone runs no git: the index's entry of the rows' folder and the branch
// are written here, and the files beside the rows are taken as unchanged from a record kept with
// the last commit. git itself judges the result (fsck, status, reflog, a clone rebuilt), and every
// way the record could be stale makes the commit ask git again.
#include "support/ModelCopy.h"

#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using ymrtest::ModelCopy;

namespace {

std::string reasonOf(kvo::GitRepo& repo)
{
    return repo.LastError().toStdString();
}

class RowCommitTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkdir("a");
        a = std::make_unique<ModelCopy>(dir.filePath("a"));
        ASSERT_TRUE(a->Create());
        base = a->AddBuildings(20, "Base");
        files = kvo::toQ(a->Files());
        QDir().mkpath(files + "/Resources");
        write("Resources/style.json", "{\"width\": 7}\n");
        ASSERT_TRUE(a->Repo().Commit(L"Model")) << reasonOf(a->Repo());
    }

    void write(const QString& name, const QByteArray& content)
    {
        QFile file(files + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QString git(const QStringList& args) { return ymrtest::runGit(files, args); }

    // Commits with git's runs counted (git writes one trace file per process into the folder).
    int commitCountingGit(const wchar_t* message)
    {
        QTemporaryDir trace;
        qputenv("GIT_TRACE2_EVENT", trace.path().toUtf8());
        EXPECT_TRUE(a->Repo().Commit(message)) << reasonOf(a->Repo());
        qunsetenv("GIT_TRACE2_EVENT");
        return static_cast<int>(QDir(trace.path()).entryList(QDir::Files).size());
    }

    // What git says of the repository: sound, nothing staged or changed, and a clone rebuilt from
    // HEAD holds the database's rows.
    void expectSound()
    {
        EXPECT_EQ(git({"fsck", "--strict", "--no-progress"}), "");
        EXPECT_EQ(git({"status", "--porcelain"}), "");
        EXPECT_EQ(git({"diff-index", "--cached", "HEAD"}), "");
        // The index's cached trees hold nothing stale: git's own next commit writes HEAD's tree.
        EXPECT_EQ(git({"write-tree"}), git({"rev-parse", "HEAD^{tree}"}));
        const QString clone = dir.filePath(QStringLiteral("clone%1").arg(++clones));
        ymrtest::runGit(dir.path(), {"clone", "-q", files, clone});
        const std::wstring db = kvo::fromQ(clone + ".sqlite");
        ASSERT_TRUE(kvo::DeserializeDatabase(db, kvo::fromQ(clone + "/exploded")));
        EXPECT_EQ(ymrtest::rowsByGuid(db, "Buildings"), a->Buildings());
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelCopy> a;
    std::vector<std::string> base;
    QString files;
    int clones = 0;
};

} // namespace

TEST_F(RowCommitTest, ChangedRowsAreCommittedWithoutGitAndGitFindsItSound)
{
    const QString first = git({"rev-parse", "HEAD"});
    // The object of a process that opens the model: its first commit learns the repository.
    a->Rename(base[0], "Warm up");
    ASSERT_TRUE(a->Repo().Commit(L"Warm up"));
    const QString before = git({"rev-parse", "HEAD"});
    // A ref in packed-refs only is written as a loose one, which git reads first.
    git({"pack-refs", "--all"});
    ASSERT_FALSE(QFile::exists(files + "/.git/refs/heads/master"));
    for (int i = 1; i <= 3; ++i) {
        a->Rename(base[i], "Changed " + std::to_string(i));
        a->Remove(base[10 + i]);
        // The first asks git for the packed branch's commit, nothing more.
        EXPECT_EQ(commitCountingGit(L"Rows"), i == 1 ? 1 : 0) << "commit " << i;
    }
    EXPECT_TRUE(QFile::exists(files + "/.git/refs/heads/master"));
    EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "5");
    EXPECT_EQ(git({"rev-parse", "HEAD~3"}), before);
    EXPECT_EQ(git({"rev-parse", "HEAD~4"}), first);
    EXPECT_EQ(git({"log", "-1", "--format=%s"}), "Rows");
    // Both reflogs go on from git's own lines with ours.
    const QString log = git({"reflog", "--format=%H %gs", "master"});
    EXPECT_EQ(log.count('\n') + 1, 5) << log.toStdString();
    EXPECT_TRUE(log.startsWith(git({"rev-parse", "HEAD"}) + " commit")) << log.toStdString();
    EXPECT_EQ(git({"reflog", "--format=%H", "HEAD"}), git({"reflog", "--format=%H", "master"}));
    expectSound();
    EXPECT_FALSE(a->Repo().IsDirty());
}

// A commit reads a changed row by the row id it last saw with the row's key, and by the key
// wherever that id holds another row or none: a row moved to another id, a row gone whose id went to
// another one, a key changed, a row gone and back under a new id. Every row is committed as it is.
TEST_F(RowCommitTest, RowsWhoseIdsChangedAreReadByTheirKeys)
{
    const std::string renamed = ymrtest::newGuid();
    ymrtest::execSql(a->path, "BEGIN;"
                              "UPDATE Buildings SET ID = ID + 1000 WHERE GUID = '" +
                                  base[0] +
                                  "';"
                                  "CREATE TEMP TABLE freed AS SELECT ID FROM Buildings WHERE GUID = '" +
                                  base[2] + "';DELETE FROM Buildings WHERE GUID = '" + base[2] +
                                  "';"
                                  "UPDATE Buildings SET ID = (SELECT ID FROM freed), Name = 'Took an id' "
                                  "WHERE GUID = '" +
                                  base[3] + "';UPDATE Buildings SET GUID = '" + renamed + "' WHERE GUID = '" +
                                  base[4] + "';COMMIT;");
    a->Rename(base[5], "Renamed in place");
    ASSERT_TRUE(a->Repo().Commit(L"Ids moved")) << reasonOf(a->Repo());
    expectSound();
    EXPECT_EQ(git({"ls-tree", "-r", "--name-only", "HEAD", "exploded/Buildings"})
                  .count(QString::fromStdString(base[2])),
              0);

    // The ids learnt then serve; a row gone and back under its key has a new one.
    for (const std::string& guid : {base[0], base[3], renamed, base[5]}) {
        a->Rename(guid, "Again");
    }
    ymrtest::execSql(a->path, "BEGIN;CREATE TEMP TABLE gone AS SELECT * FROM Buildings WHERE GUID = '" +
                                  base[6] + "';DELETE FROM Buildings WHERE GUID = '" + base[6] +
                                  "';UPDATE gone SET ID = NULL, Name = 'Back';"
                                  "INSERT INTO Buildings SELECT * FROM gone;COMMIT;");
    ASSERT_TRUE(a->Repo().Commit(L"Again")) << reasonOf(a->Repo());
    expectSound();
    EXPECT_FALSE(a->Repo().IsDirty());
}

// Enough changed rows that their files are made beside their reading, batch by batch: rows
// renamed, rows gone, rows read by their keys after their ids moved and rows added, in one commit
// and then in a second one right after; git finds both sound and a clone holds every row.
TEST_F(RowCommitTest, ManyChangedRowsAreCommittedAsFewAre)
{
    std::vector<std::string> rows = a->AddBuildings(500, "Many");
    ASSERT_TRUE(a->Repo().Commit(L"Many")) << reasonOf(a->Repo());
    for (int round = 0; round < 2; ++round) {
        std::string sql = "BEGIN;";
        for (size_t i = static_cast<size_t>(round); i < rows.size(); i += 2) {
            if (i % 50 == 0) {
                sql += "DELETE FROM Buildings WHERE GUID = '" + rows[i] + "';";
            } else if (i % 30 == 1) {
                sql +=
                    "UPDATE Buildings SET ID = ID + 100000, Name = 'Moved' WHERE GUID = '" + rows[i] + "';";
            } else {
                sql += "UPDATE Buildings SET Name = 'Round " + std::to_string(round) + "' WHERE GUID = '" +
                       rows[i] + "';";
            }
        }
        ymrtest::execSql(a->path, sql + "COMMIT;");
        a->AddBuildings(40, "Added " + std::to_string(round));
        ASSERT_TRUE(a->Repo().Commit(L"Rows")) << reasonOf(a->Repo());
        expectSound();
        EXPECT_FALSE(a->Repo().IsDirty());
    }
    EXPECT_EQ(git({"ls-tree", "-r", "--name-only", "HEAD", "exploded/Buildings"}).count('\n') + 1,
              static_cast<int>(a->Buildings().size()) + 1);
}

// A flow commits before each of its steps: a commit with nothing to commit changes nothing in
// the database file (SQLite's own count of commits by others says so), and the next change is
// committed as before.
TEST_F(RowCommitTest, ACommitWithNothingToCommitWritesNothingToTheDatabase)
{
    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(dir.filePath("a/Town.sqlite").toUtf8().constData(), &reader,
                                         SQLITE_OPEN_READONLY, nullptr));
    const auto commitsByOthers = [reader] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(reader, "PRAGMA data_version", -1, &stmt, nullptr);
        const int64_t version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return version;
    };
    const QString head = git({"rev-parse", "HEAD"});
    const int64_t before = commitsByOthers();
    ASSERT_TRUE(a->Repo().Commit(L"Nothing")) << reasonOf(a->Repo());
    ASSERT_TRUE(a->Repo().Commit(L"Nothing again")) << reasonOf(a->Repo());
    EXPECT_EQ(commitsByOthers(), before);
    EXPECT_EQ(git({"rev-parse", "HEAD"}), head);

    a->Rename(base[0], "Changed");
    ASSERT_TRUE(a->Repo().Commit(L"Rows")) << reasonOf(a->Repo());
    EXPECT_NE(commitsByOthers(), before);
    EXPECT_EQ(git({"rev-parse", "HEAD~1"}), head);
    sqlite3_close(reader);
    expectSound();
    EXPECT_FALSE(a->Repo().IsDirty());
}

TEST_F(RowCommitTest, FilesBesideTheRowsAreCommittedWhenTheRecordNoLongerHolds)
{
    a->Rename(base[0], "Warm up");
    ASSERT_TRUE(a->Repo().Commit(L"Warm up"));
    const struct Case
    {
        const char* name;
        std::function<void(RowCommitTest&)> change;
        const char* file;
        const char* content; // null: gone
    } cases[] = {
        {"a new file", [](RowCommitTest& t) { t.write("Resources/new.json", "{}\n"); }, "Resources/new.json",
         "{}\n"},
        {"a file rewritten at its size and with its old times",
         [](RowCommitTest& t) {
             const QByteArray path = QFile::encodeName(t.files + "/Resources/style.json");
             struct stat old;
             ASSERT_EQ(::stat(path.constData(), &old), 0);
             t.write("Resources/style.json", "{\"width\": 9}\n");
             const timespec times[2] = {old.st_atim, old.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
         },
         "Resources/style.json", "{\"width\": 9}\n"},
        {"a file removed", [](RowCommitTest& t) { QFile::remove(t.files + "/Resources/new.json"); },
         "Resources/new.json", nullptr},
        // The index changed beside us: git's add puts the file back.
        {"a file taken out of the index by git",
         [](RowCommitTest& t) {
             t.git({"rm", "-q", "--cached", "Resources/style.json"});
         },
         "Resources/style.json", "{\"width\": 9}\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        a->Rename(base[++n], c.name);
        EXPECT_GT(commitCountingGit(L"Rows and files"), 0);
        const QString shown = git({"ls-tree", "--name-only", "HEAD", c.file});
        if (c.content) {
            EXPECT_EQ(git({"show", QStringLiteral("HEAD:") + c.file}).toUtf8() + '\n', QByteArray(c.content));
        } else {
            EXPECT_EQ(shown, "");
        }
        expectSound();
        // Rows alone again: no git once the files' times are older than the file system's time
        // step (a commit right after a change cannot tell a second change at the same times).
        a->Rename(base[++n], "rows alone");
        ASSERT_TRUE(a->Repo().Commit(L"Rows"));
        a->Rename(base[++n], "rows alone again");
        EXPECT_EQ(commitCountingGit(L"Rows"), 0);
    }
    // A record left by another commit (the branch moved beside us) is not trusted.
    git({"-c", "user.name=t", "-c", "user.email=t@x", "commit", "-q", "--allow-empty", "-m", "beside"});
    write("Resources/after.json", "[]\n");
    a->Rename(base[0], "After a commit by git");
    ASSERT_TRUE(a->Repo().Commit(L"After")) << reasonOf(a->Repo());
    EXPECT_EQ(git({"show", "HEAD:Resources/after.json"}), "[]");
    expectSound();
}

// The commit edits the last commit's trees in place: new entries land where git's order puts
// them, where a folder sorts as its name with a slash ("Resources-a" and "Resources.json" before
// the folder "Resources", "Resources0" after it), and a file may take a folder's name.
TEST_F(RowCommitTest, EntriesAddedBesideAFolderKeepGitsOrder)
{
    a->Rename(base[0], "Warm up");
    ASSERT_TRUE(a->Repo().Commit(L"Warm up"));
    const struct Case
    {
        const char* name;
        std::function<void(RowCommitTest&)> change;
    } cases[] = {
        {"files named like the folder",
         [](RowCommitTest& t) {
             t.write("Resources.json", "1\n");
             t.write("Resources0", "2\n");
             QDir().mkpath(t.files + "/Resources-a");
             t.write("Resources-a/x.json", "3\n");
             t.write("Resources/style.jsonx", "4\n");
         }},
        {"a file that takes the name of the folder",
         [](RowCommitTest& t) {
             QDir(t.files + "/Resources").removeRecursively();
             t.write("Resources", "5\n");
         }},
        {"the folder back in place of the file",
         [](RowCommitTest& t) {
             QFile::remove(t.files + "/Resources");
             QDir().mkpath(t.files + "/Resources");
             t.write("Resources/style.json", "6\n");
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        a->Rename(base[++n], c.name);
        ASSERT_TRUE(a->Repo().Commit(L"Rows and files")) << reasonOf(a->Repo());
        expectSound();
    }
    EXPECT_EQ(git({"ls-tree", "--name-only", "HEAD"}).split('\n').filter("Resources"),
              QStringList({"Resources-a", "Resources.json", "Resources", "Resources0"}));
}

TEST_F(RowCommitTest, ABranchLockedByGitFailsTheCommitAndTheNextOneKeepsItsRows)
{
    a->Rename(base[0], "Warm up");
    ASSERT_TRUE(a->Repo().Commit(L"Warm up"));
    const QString head = git({"rev-parse", "HEAD"});
    for (const char* lock : {"/.git/refs/heads/master.lock", "/.git/HEAD.lock"}) {
        SCOPED_TRACE(lock);
        QFile held(files + lock);
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        held.close();
        a->Rename(base[1], std::string("While ") + lock);
        EXPECT_FALSE(a->Repo().Commit(L"Locked"));
        EXPECT_NE(a->Repo().LastError().indexOf("lock"), -1) << reasonOf(a->Repo());
        EXPECT_EQ(git({"rev-parse", "HEAD"}), head) << "git's lock is left to git";
        EXPECT_TRUE(QFile::exists(files + lock));
        QFile::remove(files + lock);
    }
    // A new object (as after a restart) moves the branch to the commit the database recorded.
    const auto rows = a->Buildings();
    ModelCopy again(dir.filePath("a"));
    ASSERT_TRUE(again.Open());
    ASSERT_TRUE(again.Repo().Commit(L"After the lock")) << reasonOf(again.Repo());
    EXPECT_NE(git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(again.Buildings(), rows);
    expectSound();
}

TEST_F(RowCommitTest, TheReflogNamesEachCommitAsGitsOwnCommitDoes)
{
    // The same messages committed by git in a repository of its own: its reflog lines are the
    // ones ours must match.
    const QString plain = dir.filePath("plain");
    ymrtest::runGit(dir.path(), {"init", "-q", "-b", "master", plain});
    const auto gitCommits = [&](const QString& message) {
        ymrtest::runGit(plain, {"-c", "user.name=t", "-c", "user.email=t@x", "commit", "-q", "--allow-empty",
                                "--cleanup=verbatim", "-m", message});
        return ymrtest::runGit(plain, {"reflog", "-1", "--format=%gs", "master"});
    };
    // The repository's first commit (made by git's update-ref here).
    EXPECT_EQ(git({"reflog", "--format=%gs", "master"}).split('\n').last(), gitCommits("Model database"));
    int n = 0;
    for (const QString& message :
         {QStringLiteral("Rows"), QStringLiteral("Subject\n\nBody of the message"),
          QStringLiteral("  Runs  of\tspace  \nsecond line"), QStringLiteral("\n\nA blank first line"),
          // git takes neither for white space.
          QStringLiteral("Vertical\vtab and form\ffeed")}) {
        SCOPED_TRACE(message.toStdString());
        a->Rename(base[n], "Changed " + std::to_string(n));
        ++n;
        ASSERT_TRUE(a->Repo().Commit(message.toStdWString().c_str())) << reasonOf(a->Repo());
        const QString expected = gitCommits(message);
        EXPECT_EQ(git({"reflog", "-1", "--format=%gs", "master"}), expected);
        EXPECT_EQ(git({"reflog", "-1", "--format=%gs", "HEAD"}), expected);
    }
}
