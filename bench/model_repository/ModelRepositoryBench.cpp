// Serialises and commits a model database of N rows (default 100,000 buildings), changes 1,000
// rows and commits again; beside it, the same two steps done the plain way on the same database:
// "sqlite3 .dump" into a repository, "git add" and "git commit" of the dump. Prints the times and
// the ratio of the second commit to the first for both.
//
// Usage: bench_model_repository [rows=100000] [changed=1000]
// Target: the second commit costs time in proportion to the changed rows, not to the model size
// (under 10 % of the first).

#include "bench/BenchSql.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int changed = argc > 2 ? std::atoi(argv[2]) : 1000;
    QTemporaryDir dir;
    const std::wstring path = kvo::fromQ(dir.filePath("Bench.sqlite"));
    kvo::Database db;
    if (!db.Create(path, kvo::SRSCoordSys::Create(L"LL84"), L"")) {
        std::fprintf(stderr, "Cannot make the model database\n");
        return 1;
    }
    const std::string sql = "BEGIN;" + ymrbench::buildingRows(rows);
    if (!ymrbench::execSql(path, sql + "COMMIT;")) {
        return 1;
    }
    const std::string change = "UPDATE Buildings SET Name = Name || ' changed' WHERE ID % " +
                               std::to_string(rows / changed) + " = 0;";

    const QString plain = dir.filePath("plain");
    QDir().mkpath(plain);
    run("git", {"init", "-q"}, plain);

    kvo::DbVersions& repo = *db.FeatureRepo();
    double t = now();
    if (!repo.Commit(L"First")) {
        std::fprintf(stderr, "Commit failed: %s\n", qPrintable(repo.LastError()));
        return 1;
    }
    const double first = now() - t;
    t = now();
    dumpAndCommit(path, plain, "First");
    const double plainFirst = now() - t;

    if (!ymrbench::execSql(path, change)) {
        return 1;
    }
    t = now();
    if (!repo.Commit(L"Second")) {
        std::fprintf(stderr, "Commit failed: %s\n", qPrintable(repo.LastError()));
        return 1;
    }
    const double second = now() - t;
    t = now();
    dumpAndCommit(path, plain, "Second");
    const double plainSecond = now() - t;

    std::printf("model repository: %d rows, %d changed\n", rows, changed);
    std::printf("  serialised form   first commit %8.2f s   second commit %8.2f s   second/first %5.1f %%\n",
                first, second, 100.0 * second / first);
    std::printf("  sqlite3 .dump+git first commit %8.2f s   second commit %8.2f s   second/first %5.1f %%\n",
                plainFirst, plainSecond, 100.0 * plainSecond / plainFirst);
    std::printf("  second commit against the dump's: %.2fx\n", second / plainSecond);
    std::printf("  target: second/first under 10 %%: %s\n", second < 0.1 * first ? "met" : "NOT met");
    return 0;
}
