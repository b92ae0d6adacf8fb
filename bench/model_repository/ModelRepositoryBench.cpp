// Serialises and commits a model database of N rows (default 100,000 buildings), changes 1 % of
// the rows and commits again, then merges two copies that each changed another 1 % of the rows;
// beside it, the same steps done the plain way on the same database: "sqlite3 .dump" into a
// repository, "git add" and "git commit" of the dump, and "git merge" of two such dumps. Prints
// the times and their ratios.
//
// Usage: bench_model_repository [rows=100000] [changed=1 % of rows]
// Targets: the first commit within 2x of the dump's; a commit of 1 % of the rows under 5 % of the
// first commit's time.

#include "bench/BenchSql.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool run(const QString& program, const QStringList& args, const QString& dir,
         const QString& outFile = QString())
{
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!outFile.isEmpty()) {
        p.setStandardOutputFile(outFile);
    }
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program + " " + args.join(' ')),
                     p.readAllStandardError().constData());
    }
    return p.exitCode() == 0;
}

// The plain way: dump the database into the repository and commit the dump.
bool dumpAndCommit(const std::wstring& database, const QString& repo, const QString& message)
{
    return run("sqlite3", {kvo::toQ(database), ".dump"}, repo, repo + "/dump.sql") &&
           run("git", {"add", "dump.sql"}, repo) &&
           run("git",
               {"-c", "user.name=bench", "-c", "user.email=bench@ymr.invalid", "commit", "-q", "-m", message},
               repo);
}

// "UPDATE" of every n-th building (by row id, from offset), 'changed' rows in all.
std::string changeRows(int rows, int changed, int offset, const char* tag)
{
    return "UPDATE Buildings SET Name = Name || ' " + std::string(tag) + "' WHERE (ID + " +
           std::to_string(offset) + ") % " + std::to_string(std::max(1, rows / changed)) + " = 0;";
}

bool failed(kvo::GitRepo& repo, const char* what)
{
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(repo.LastError()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int changed = argc > 2 ? std::atoi(argv[2]) : std::max(1, rows / 100);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("a"));
    const std::wstring path = kvo::fromQ(dir.filePath("a/Bench.sqlite"));
    kvo::Database db;
    if (!db.Create(path, kvo::SRSCoordSys::Create(L"LL84"), L"")) {
        std::fprintf(stderr, "Cannot make the model database\n");
        return 1;
    }
    const std::string sql = "BEGIN;" + ymrbench::buildingRows(rows);
    if (!ymrbench::execSql(path, sql + "COMMIT;")) {
        return 1;
    }

    const QString plain = dir.filePath("plain");
    QDir().mkpath(plain);
    run("git", {"init", "-q", "-b", "master"}, plain);

    kvo::DbVersions& repo = *db.FeatureRepo();
    double t = now();
    if (!repo.Commit(L"First") && failed(repo, "Commit")) {
        return 1;
    }
    const double first = now() - t;
    t = now();
    dumpAndCommit(path, plain, "First");
    const double plainFirst = now() - t;

    if (!ymrbench::execSql(path, changeRows(rows, changed, 0, "changed"))) {
        return 1;
    }
    t = now();
    if (!repo.Commit(L"Second") && failed(repo, "Commit")) {
        return 1;
    }
    const double second = now() - t;
    t = now();
    dumpAndCommit(path, plain, "Second");
    const double plainSecond = now() - t;

    // A second copy (cloned and rebuilt the way a download makes it, outside the timing); each
    // copy changes its own 1 % and the second merges the first's.
    QDir().mkpath(dir.filePath("b"));
    const std::wstring pathB = kvo::fromQ(dir.filePath("b/Bench.sqlite"));
    const QString filesB = dir.filePath("b/Bench.files");
    kvo::GitRepo clone(kvo::fromQ(filesB), false);
    if (clone.Clone(repo.Path().c_str(), nullptr) != 0 ||
        !kvo::DeserializeDatabase(pathB, kvo::fromQ(filesB + "/exploded"))) {
        std::fprintf(stderr, "Cannot make the second copy\n");
        return 1;
    }
    kvo::Database dbB;
    if (!dbB.Open(pathB, nullptr)) {
        return 1;
    }
    kvo::DbVersions& repoB = *dbB.FeatureRepo();
    const QString plainB = dir.filePath("plainB");
    run("git", {"clone", "-q", plain, plainB}, dir.path());
    // Rows far apart in the dump, so that its text merge is clean too.
    const int step = std::max(1, rows / changed);
    if (!ymrbench::execSql(path, changeRows(rows, changed, step / 4, "by A")) ||
        !ymrbench::execSql(pathB, changeRows(rows, changed, 3 * step / 4, "by B"))) {
        return 1;
    }
    if ((!repo.Commit(L"A") && failed(repo, "Commit")) || (!repoB.Commit(L"B") && failed(repoB, "Commit"))) {
        return 1;
    }
    dumpAndCommit(path, plain, "A");
    dumpAndCommit(pathB, plainB, "B");
    std::vector<std::wstring> updated;
    const std::wstring remoteA = repo.Path();
    if (repoB.AddRemote(remoteA.c_str(), L"a") != 0 || repoB.Fetch(L"a", nullptr, updated) != 0) {
        failed(repoB, "Fetch");
        return 1;
    }
    run("git", {"remote", "add", "a", plain}, plainB);
    run("git", {"fetch", "-q", "a"}, plainB);
    t = now();
    if (!repoB.Merge(L"a/master", nullptr) && failed(repoB, "Merge")) {
        return 1;
    }
    const double merge = now() - t;
    t = now();
    const bool plainMerged = run("git",
                                 {"-c", "user.name=bench", "-c", "user.email=bench@ymr.invalid", "merge",
                                  "-q", "--no-edit", "a/master"},
                                 plainB);
    const double plainMerge = now() - t;

    std::printf("model repository: %d rows, %d changed per step\n", rows, changed);
    std::printf("  %-26s %10s %10s %8s\n", "step", "ours", ".dump+git", "ratio");
    const auto line = [](const char* step, double ours, double theirs) {
        std::printf("  %-26s %8.2f s %8.2f s %7.2fx\n", step, ours, theirs, ours / theirs);
    };
    line("first commit", first, plainFirst);
    line("commit of 1 % changed", second, plainSecond);
    line(plainMerged ? "merge of two 1 % changes" : "merge (plain one conflicted)", merge, plainMerge);
    std::printf("  1 %% commit / first commit: %.1f %% (target under 5 %%: %s)\n", 100.0 * second / first,
                second < 0.05 * first ? "met" : "NOT met");
    std::printf("  first commit against the dump's: %.2fx (target within 2x: %s)\n", first / plainFirst,
                first <= 2 * plainFirst ? "met" : "NOT met");
    return 0;
}
