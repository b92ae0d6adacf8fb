// Serialises and commits a model database of N rows (default 100,000 buildings), changes 1 % of
// the rows and commits again (five times, each time other rows; the median is given: one commit
// of 1 % of 10,000 rows takes about 0.01 s and moves with every other process on the machine),
// then merges two copies that each changed another 1 % of the rows;
// beside it, the same steps done the plain way on the same database: "sqlite3 .dump" into a
// repository, "git add" and "git commit" of the dump, and "git merge" of two such dumps. Prints
// the times and their ratios.
//
// Usage: bench_model_repository [rows=100000] [changed=1 % of rows]
// Goals: the first commit within 2x of the dump's; a commit of 1 % of the rows under 2.5 % of the
// first commit's time.

#include "bench/BenchGoal.h"
#include "bench/BenchSql.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DeserializeDatabase.h"
#include "YMR_Git/GitRepo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// CPU seconds of this process and of its children that ended: on a shared machine the wall times
// move with the load, these much less.
double cpu()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage r{};
        getrusage(who, &r);
        total += static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                 static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// The plain tools are started without a copy of this process (posix_spawn, as the git layer
// starts git): a fork would copy the page tables of the bench's memory for every run and make the
// next step of ours pay for each page it writes.
bool run(const QString& program, const QStringList& args, const QString& dir,
         const QString& outFile = QString())
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray folder = QFile::encodeName(dir);
    const QByteArray out = QFile::encodeName(outFile);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    if (!outFile.isEmpty()) {
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : args) {
        words.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ok =
        started == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program + " " + args.join(' ')));
    }
    return ok;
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

const int kSmallCommits = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    double c = cpu();
    if (!repo.Commit(L"First") && failed(repo, "Commit")) {
        return 1;
    }
    const double first = now() - t;
    const double firstCpu = cpu() - c;
    t = now();
    c = cpu();
    dumpAndCommit(path, plain, "First");
    const double plainFirst = now() - t;
    const double plainFirstCpu = cpu() - c;

    std::vector<double> seconds, secondCpus, plainSeconds, plainSecondCpus;
    for (int i = 0; i < kSmallCommits; ++i) {
        if (!ymrbench::execSql(path, changeRows(rows, changed, i, "changed"))) {
            return 1;
        }
        t = now();
        c = cpu();
        if (!repo.Commit(L"Second") && failed(repo, "Commit")) {
            return 1;
        }
        seconds.push_back(now() - t);
        secondCpus.push_back(cpu() - c);
        t = now();
        c = cpu();
        dumpAndCommit(path, plain, "Second");
        plainSeconds.push_back(now() - t);
        plainSecondCpus.push_back(cpu() - c);
    }
    const double second = median(seconds);
    const double secondCpu = median(secondCpus);
    const double plainSecond = median(plainSeconds);
    const double plainSecondCpu = median(plainSecondCpus);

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
    c = cpu();
    if (!repoB.Merge(L"a/master", nullptr) && failed(repoB, "Merge")) {
        return 1;
    }
    const double merge = now() - t;
    const double mergeCpu = cpu() - c;
    t = now();
    c = cpu();
    const bool plainMerged = run("git",
                                 {"-c", "user.name=bench", "-c", "user.email=bench@ymr.invalid", "merge",
                                  "-q", "--no-edit", "a/master"},
                                 plainB);
    const double plainMerge = now() - t;
    const double plainMergeCpu = cpu() - c;

    std::printf("model repository: %d rows, %d changed per step\n", rows, changed);
    std::printf("  %-32s %10s %10s %8s\n", "step", "ours", ".dump+git", "ratio");
    const auto line = [](const char* step, double ours, double theirs) {
        std::printf("  %-32s %8.3f s %8.3f s %7.2fx\n", step, ours, theirs, ours / theirs);
    };
    line("first commit", first, plainFirst);
    line("commit of 1 % changed (median)", second, plainSecond);
    line(plainMerged ? "merge of two 1 % changes" : "merge (plain one conflicted)", merge, plainMerge);
    std::printf("  CPU seconds (this process and its children):\n");
    line("first commit", firstCpu, plainFirstCpu);
    line("commit of 1 % changed (median)", secondCpu, plainSecondCpu);
    line("merge of two 1 % changes", mergeCpu, plainMergeCpu);
    const std::string size = ymrbench::countText(rows) + " rows";
    ymrbench::reportGoal("model_repository", "commit of 1 % changed, share of the first", size,
                         ymrbench::secondsText(second) + " (median of " + std::to_string(kSmallCommits) + ")",
                         "first commit " + ymrbench::secondsText(first), 100.0 * second / first, "<", 2.5,
                         " %");
    ymrbench::reportGoal("model_repository", "first commit", size, ymrbench::secondsText(first),
                         ".dump + git add + commit " + ymrbench::secondsText(plainFirst), first / plainFirst,
                         "<=", 2, "x");
    return 0;
}
