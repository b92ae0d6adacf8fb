// The fetch without git against git's own upload-pack (run per request, as git's HTTP backend runs
// it): it ends with the refs and objects git's fetch ends with, asks for no pack when nothing
// moved, and an answer that is not sound (bad or missing objects, refs to objects not sent, a
// redirect, an answer cut short, an error) leaves every ref as it was and says why.
#include "support/ModelCopy.h"

#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitRepo.h"
#include "YMR_Git/QuickFetch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using ymrtest::runGit;

namespace {

// git's output as bytes; the exit code is not checked.
QByteArray gitBytes(const QString& dir, const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start("git", QStringList{"-C", dir} + args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QByteArray pkt(const QByteArray& text)
{
    return QByteArray::number(text.size() + 4, 16).rightJustified(4, '0') + text;
}

// An upload-pack answer carrying pack on side band 1.
QByteArray answerWith(const QByteArray& pack)
{
    QByteArray answer = pkt("NAK\n");
    for (int at = 0; at < pack.size(); at += 60000) {
        answer += pkt('\1' + pack.mid(at, 60000));
    }
    return answer + "0000";
}

// The pack's trailing checksum made right again after its bytes were changed.
QByteArray resealed(QByteArray pack)
{
    pack.chop(20);
    return pack + QCryptographicHash::hash(pack, QCryptographicHash::Sha1);
}

class QuickFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bare = dir.filePath("remote.git");
        work = dir.filePath("work");
        runGit(dir.path(), {"init", "-q", "--bare", "-b", "master", bare});
        runGit(dir.path(), {"clone", "-q", bare, work});
        commit("a.txt", "one");
        commit("b/c.txt", "two");
        runGit(work, {"tag", "-a", "-m", "First", "v1"});
        runGit(work, {"branch", "old"});
        runGit(work, {"push", "-q", "--follow-tags", "origin", "master", "old"});
        for (const char* copy : {"quick", "plain"}) {
            runGit(dir.path(), {"clone", "-q", bare, dir.filePath(copy)});
        }
        // The quick copy's remote is an https address nothing answers at: only the transfer below
        // reaches the service, and a fetch left to git fails.
        runGit(dir.filePath("quick"), {"remote", "set-url", "origin", "https://127.0.0.1:9/remote.git"});
        kvo::GitEnvironment::Set("WRGAPUN", "user");
        kvo::GitEnvironment::Set("WRGAPPW", "secret");
        kvo::quickfetch::SetTransfer([this](kvo::GitHttpExchange& exchange) { serve(exchange); });
    }

    void TearDown() override
    {
        kvo::quickfetch::SetTransfer(nullptr);
        kvo::GitEnvironment::Remove("WRGAPUN");
        kvo::GitEnvironment::Remove("WRGAPPW");
    }

    void commit(const QString& path, const QByteArray& text)
    {
        QDir(work).mkpath(QFileInfo(work + "/" + path).path());
        QFile file(work + "/" + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        runGit(work, {"add", "-A"});
        runGit(work, {"commit", "-q", "-m", "Change " + path});
    }

    // The service as git's HTTP backend answers, with the case's changes.
    void serve(kvo::GitHttpExchange& exchange)
    {
        EXPECT_EQ(exchange.authorization, "Basic " + QByteArray("user:secret").toBase64());
        const bool post = !exchange.body.isEmpty();
        (post ? posts : gets) += 1;
        exchange.status = 200;
        if (!post) {
            EXPECT_TRUE(exchange.url.endsWith("/remote.git/info/refs?service=git-upload-pack"));
            exchange.answerType = "application/x-git-upload-pack-advertisement";
            exchange.answer = pkt("# service=git-upload-pack\n") + "0000" +
                              gitBytes(bare, {"upload-pack", "--stateless-rpc", "--advertise-refs", "."});
        } else {
            EXPECT_TRUE(exchange.url.endsWith("/remote.git/git-upload-pack"));
            EXPECT_EQ(exchange.contentType, "application/x-git-upload-pack-request");
            exchange.answerType = "application/x-git-upload-pack-result";
            exchange.answer = gitBytes(bare, {"upload-pack", "--stateless-rpc", "."}, exchange.body);
        }
        if (change) {
            change(exchange);
        }
    }

    // Refs and every object they reach.
    QString state(const QString& copy) const
    {
        const QString at = dir.filePath(copy);
        QStringList objects = runGit(at, {"rev-list", "--objects", "--all"}).split('\n');
        objects.sort();
        return runGit(at,
                      {"for-each-ref", "--format=%(refname) %(objectname)", "refs/remotes", "refs/tags"}) +
               "\n" + objects.join('\n');
    }

    int fetchQuick(std::vector<std::wstring>& updated, QString& error)
    {
        kvo::GitRepo repo(kvo::fromQ(dir.filePath("quick")).c_str(), true);
        const int code = repo.Fetch(nullptr, nullptr, updated);
        error = repo.LastError();
        return code;
    }

    QTemporaryDir dir;
    QString bare;
    QString work;
    int gets = 0;
    int posts = 0;
    std::function<void(kvo::GitHttpExchange&)> change;
};

} // namespace

TEST_F(QuickFetchTest, EndsWithTheRefsAndObjectsOfGitsFetch)
{
    commit("a.txt", "three");
    commit("d/e.txt", "four");
    runGit(work, {"tag", "-a", "-m", "Second", "v2"});
    runGit(work, {"checkout", "-q", "-b", "P1"});
    commit("p.txt", "proposal");
    runGit(work, {"tag", "light", "master~2"}); // a tag on what both copies hold already
    runGit(work, {"checkout", "-q", "-b", "gone"});
    commit("g.txt", "gone");
    runGit(work, {"tag", "-a", "-m", "Dropped", "on-gone"}); // on a branch deleted below
    runGit(work, {"push", "-q", "--follow-tags", "origin", "master", "P1", "gone", "light", "on-gone"});
    runGit(work, {"push", "-q", "origin", ":old", ":gone"});

    std::vector<std::wstring> updated;
    QString error;
    ASSERT_EQ(fetchQuick(updated, error), 0) << error.toStdString();
    EXPECT_EQ(posts, 1);
    std::sort(updated.begin(), updated.end());
    EXPECT_EQ(updated, (std::vector<std::wstring>{L"P1", L"master"}));
    runGit(dir.filePath("plain"), {"-c", "protocol.version=0", "fetch", "-q", "--prune", "origin"});
    EXPECT_EQ(state("quick"), state("plain"));
    EXPECT_EQ(runGit(dir.filePath("quick"), {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");
    EXPECT_TRUE(runGit(dir.filePath("quick"), {"reflog", "-1", "--format=%gs", "origin/master"})
                    .startsWith("update by fetch"));

    // Nothing new: the refs alone are asked for.
    posts = gets = 0;
    ASSERT_EQ(fetchQuick(updated, error), 0) << error.toStdString();
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(updated.empty());
    // A branch deleted there and nothing else: pruned without a pack.
    runGit(work, {"push", "-q", "origin", ":P1"});
    runGit(dir.filePath("plain"), {"-c", "protocol.version=0", "fetch", "-q", "--prune", "origin"});
    ASSERT_EQ(fetchQuick(updated, error), 0) << error.toStdString();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(state("quick"), state("plain"));
}

TEST_F(QuickFetchTest, AnUnsoundAnswerLeavesEveryRefAsItWasAndSaysWhy)
{
    commit("a.txt", "three");
    commit("d/e.txt", "four");
    runGit(work, {"push", "-q", "origin", "master"});
    const QString tip = runGit(work, {"rev-parse", "master"});
    const auto packOf = [this](const QStringList& revListArgs, const QString& drop) {
        QByteArray objects;
        for (const QByteArray& line :
             gitBytes(work, QStringList{"rev-list", "--objects"} + revListArgs).split('\n')) {
            if (!line.isEmpty() && !(!drop.isEmpty() && line.startsWith(drop.toLatin1()))) {
                objects += line.left(40) + '\n';
            }
        }
        return gitBytes(work, {"pack-objects", "-q", "--stdout"}, objects);
    };
    const QString missingBlob = runGit(work, {"rev-parse", "master:d/e.txt"});
    // A commit git's strict check refuses (its tree line names no object id).
    const QString badCommit =
        QString::fromLatin1(gitBytes(work, {"hash-object", "-t", "commit", "--literally", "-w", "--stdin"},
                                     "tree nothing\nauthor A <a@b> 1 +0000\ncommitter A <a@b> 1 +0000\n\nx\n")
                                .trimmed());

    const struct
    {
        const char* name;
        std::function<void(kvo::GitHttpExchange&)> change;
        const char* why;
    } cases[] = {
        {"an object that is not sound",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.answer = answerWith(
                     gitBytes(work, {"pack-objects", "-q", "--stdout"}, badCommit.toLatin1() + '\n'));
             } else {
                 x.answer.replace(tip.toLatin1(), badCommit.toLatin1());
             }
         },
         "not sound"},
        {"a pack with a byte changed",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 QByteArray pack = packOf({tip, "^master~2"}, QString());
                 pack[pack.size() / 2] = static_cast<char>(pack[pack.size() / 2] ^ 0x55);
                 x.answer = answerWith(resealed(pack));
             }
         },
         "not sound"},
        {"a missing object",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.answer = answerWith(packOf({tip, "^master~2"}, missingBlob));
             }
         },
         "not sound"},
        {"a ref to an object it did not send",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.answer = answerWith(packOf({"master~1", "^master~2"}, QString()));
             }
         },
         "did not send every object"},
        {"a redirect of the refs",
         [&](kvo::GitHttpExchange& x) {
             if (x.body.isEmpty()) {
                 x.status = 302;
                 x.answer.clear();
                 x.error = "Found";
             }
         },
         "unable to access"}, // left to git, which follows no redirect
        {"a redirect of the pack",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.status = 302;
                 x.answer.clear();
                 x.error = "Found";
             }
         },
         "Found"},
        {"an answer cut short",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.answer.chop(x.answer.size() / 2);
             }
         },
         "ended early"},
        {"an error of the service",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.answer = pkt("NAK\n") + pkt("\3out of memory\n") + "0000";
             }
         },
         "out of memory"},
        {"an error that would write lines and escapes of its own",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.answer = pkt("NAK\n") + pkt("\3no\x1b[2J room\nERROR forged line\n") + "0000";
             }
         },
         "no?[2J room?ERROR forged line"},
        {"a reason for the status that would write lines and escapes of its own",
         [&](kvo::GitHttpExchange& x) {
             if (!x.body.isEmpty()) {
                 x.status = 502;
                 x.answer.clear();
                 x.error = "server replied: Bad\x1b[2J\nERROR forged line";
             }
         },
         "Bad?[2J?ERROR forged line"},
    };
    const QString before =
        runGit(dir.filePath("quick"), {"for-each-ref", "--format=%(refname) %(objectname)"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        change = c.change;
        std::vector<std::wstring> updated;
        QString error;
        EXPECT_NE(fetchQuick(updated, error), 0);
        EXPECT_TRUE(error.contains(c.why)) << error.toStdString();
        EXPECT_TRUE(updated.empty());
        EXPECT_EQ(runGit(dir.filePath("quick"), {"for-each-ref", "--format=%(refname) %(objectname)"}),
                  before);
        EXPECT_EQ(runGit(dir.filePath("quick"), {"fsck", "--no-dangling", "--no-progress"}), "");
    }
    // The sound answer after all that.
    change = nullptr;
    std::vector<std::wstring> updated;
    QString error;
    ASSERT_EQ(fetchQuick(updated, error), 0) << error.toStdString();
    EXPECT_EQ(runGit(dir.filePath("quick"), {"rev-parse", "origin/master"}), tip);
}

// Names inside each other's folders: a branch deleted there and one made inside its name (or the
// reverse) is pruned first, as git's fetch prunes. A new tag inside the name of a tag kept only in
// packed-refs here is refused as git refuses it, never made beside it, and the fetch that fails
// leaves no branch moved (none was checked).
TEST_F(QuickFetchTest, RefsInsideTheNameOfAnotherEndAsGitsFetchLeavesThem)
{
    const QString quick = dir.filePath("quick");
    const QString plain = dir.filePath("plain");
    const struct
    {
        const char* name;
        QStringList deleted;
        QString made;
        bool fetched;
    } cases[] = {
        {"a branch made inside a deleted one's name", {":old"}, "refs/heads/old/new", true},
        {"a branch made where a deleted folder of branches was", {":old/new"}, "refs/heads/old", true},
        {"a tag inside a packed tag's name", {}, "refs/tags/rel/one", false},
    };
    for (const QString& copy : {quick, plain}) {
        runGit(copy, {"tag", "rel", "origin/master"});
        runGit(copy, {"pack-refs", "--all"});
    }
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commit("n.txt", QByteArray::number(++n));
        if (!c.deleted.isEmpty()) {
            runGit(work, QStringList{"push", "-q", "origin"} + c.deleted);
        }
        runGit(work, {"push", "-q", "origin", "master", "HEAD:" + c.made});
        const QString before = runGit(quick, {"for-each-ref", "--format=%(refname) %(objectname)"});
        std::vector<std::wstring> updated;
        QString error;
        EXPECT_EQ(fetchQuick(updated, error) == 0, c.fetched) << error.toStdString();
        if (c.fetched) {
            runGit(plain, {"-c", "protocol.version=0", "fetch", "-q", "--prune", "origin"});
            EXPECT_EQ(state("quick"), state("plain"));
        } else {
            EXPECT_EQ(runGit(quick, {"for-each-ref", "--format=%(refname) %(objectname)"}), before);
        }
        EXPECT_EQ(runGit(quick, {"fsck", "--no-dangling", "--no-progress"}), "");
    }
}

// Within a flow the branches a quick fetch left are known without asking git again: each fetch
// that follows must still see exactly what moved, and the remote's branches are the service's.
TEST_F(QuickFetchTest, AFlowSeesEveryBranchEachFetchMoved)
{
    kvo::GitRepo repo(kvo::fromQ(dir.filePath("quick")).c_str(), true);
    const kvo::GitRepo::FlowScope flow(&repo);
    const auto fetch = [&repo](bool begun) {
        if (begun) {
            repo.BeginFetch(nullptr);
        }
        std::vector<std::wstring> updated;
        EXPECT_EQ(repo.Fetch(nullptr, nullptr, updated), 0) << repo.LastError().toStdString();
        std::sort(updated.begin(), updated.end());
        return updated;
    };
    const auto remoteBranches = [&repo] {
        std::vector<std::wstring> names;
        EXPECT_EQ(repo.ListRemoteBranches(names), 0);
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(remoteBranches(), (std::vector<std::wstring>{L"origin/master", L"origin/old"}));

    commit("a.txt", "three");
    runGit(work, {"checkout", "-q", "-b", "P1"});
    commit("p.txt", "proposal");
    runGit(work, {"push", "-q", "origin", "master", "P1", ":old"});
    EXPECT_EQ(fetch(true), (std::vector<std::wstring>{L"P1", L"master"}));
    EXPECT_EQ(remoteBranches(), (std::vector<std::wstring>{L"origin/P1", L"origin/master"}));
    EXPECT_TRUE(fetch(true).empty());

    // One branch moves: only it is reported, begun beside the flow or not.
    commit("p.txt", "proposal again");
    runGit(work, {"push", "-q", "origin", "P1"});
    EXPECT_EQ(fetch(true), (std::vector<std::wstring>{L"P1"}));
    runGit(work, {"checkout", "-q", "master"});
    commit("a.txt", "four");
    runGit(work, {"push", "-q", "origin", "master"});
    EXPECT_EQ(fetch(false), (std::vector<std::wstring>{L"master"}));
    for (const char* branch : {"master", "P1"}) {
        EXPECT_EQ(runGit(dir.filePath("quick"), {"rev-parse", QStringLiteral("origin/") + branch}),
                  runGit(work, {"rev-parse", branch}));
    }
    EXPECT_TRUE(fetch(true).empty());
}

// git takes branch names that are not UTF-8. Such a branch whose content the incoming check
// refuses goes back to where it was under the service's own name, byte for byte, whether git's
// fetch moved it or the quick fetch left it to git; no branch by another name is touched.
TEST_F(QuickFetchTest, ABranchNamedByBytesThatAreNotUtf8IsPutBackByThatName)
{
    const QByteArray name = "p\xff";
    const QByteArray plainTip = runGit(work, {"rev-parse", "master"}).toLatin1();
    runGit(work, {"checkout", "-q", "-b", "evil"});
    ASSERT_TRUE(QFile::link("/etc/passwd", work + "/notes"));
    runGit(work, {"add", "-A"});
    runGit(work, {"commit", "-q", "-m", "A link"});
    // The link's objects reach the service by a branch of a plain name, deleted again.
    runGit(work, {"push", "-q", "origin", "evil:refs/heads/carrier"});
    runGit(bare, {"update-ref", "-d", "refs/heads/carrier"});
    const QByteArray evilTip = runGit(work, {"rev-parse", "evil"}).toLatin1();
    // The service's branch named by those bytes moves to commit.
    const auto serviceBranch = [&](const QByteArray& commit) {
        gitBytes(bare, {"update-ref", "--stdin"}, "update refs/heads/" + name + ' ' + commit + '\n');
        ASSERT_TRUE(gitBytes(bare, {"for-each-ref"}).contains(commit + " commit\trefs/heads/" + name + '\n'));
    };
    const auto refs = [this](const QString& copy) {
        return gitBytes(dir.filePath(copy), {"for-each-ref", "--format=%(refname) %(objectname)"});
    };
    const auto fetch = [this](const QString& copy, QString& error) {
        kvo::GitRepo repo(kvo::fromQ(dir.filePath(copy)).c_str(), true);
        std::vector<std::wstring> updated;
        const int code = repo.Fetch(nullptr, nullptr, updated);
        error = repo.LastError();
        EXPECT_TRUE(code == 0 || updated.empty());
        return code;
    };

    // A new branch refused: it is not made (git's fetch), or not fetched at all (the quick fetch
    // leaves it to git, which cannot reach the service here).
    serviceBranch(evilTip);
    for (const char* copy : {"plain", "quick"}) {
        SCOPED_TRACE(copy);
        const QByteArray before = refs(copy);
        QString error;
        EXPECT_NE(fetch(copy, error), 0);
        EXPECT_TRUE(error.contains(QString(copy) == "plain" ? "is a symbolic link" : "unable to access"))
            << error.toStdString();
        EXPECT_EQ(refs(copy), before);
    }

    // A branch fetched while it was plain, then moved onto the link: it stays at the plain commit.
    serviceBranch(plainTip);
    QString error;
    ASSERT_EQ(fetch("plain", error), 0) << error.toStdString();
    const QByteArray fetched = refs("plain");
    ASSERT_TRUE(fetched.contains("refs/remotes/origin/" + name + ' ' + plainTip + '\n'));
    serviceBranch(evilTip);
    EXPECT_NE(fetch("plain", error), 0);
    EXPECT_TRUE(error.contains("is a symbolic link")) << error.toStdString();
    EXPECT_EQ(refs("plain"), fetched);
    // Files of such names are beyond the temporary folder's removal.
    gitBytes(bare, {"update-ref", "--stdin"}, "delete refs/heads/" + name + '\n');
    gitBytes(dir.filePath("plain"), {"update-ref", "--stdin"}, "delete refs/remotes/origin/" + name + '\n');
}
