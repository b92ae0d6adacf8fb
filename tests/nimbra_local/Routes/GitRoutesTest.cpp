// Models' repositories served by nimbra-local over git smart HTTP: two copies of one model kept in
// step over HTTPS the way users do (git's transport, the askpass program and the test certificate
// given to the git children only, the credentials sent with the first request or after the
// server's Basic challenge), with roles checked.
#include "support/ModelCopy.h"
#include "support/NimbraLocal.h"

#include "YMR_Git/DiffStat.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

using ymrtest::ModelCopy;
using ymrtest::NimbraLocal;

namespace {

const char* const kAccount = "0123456789abcdef0123456789abcdef";

class GitRoutesTest : public ::testing::Test
{
protected:
    // The administration fixture: account "Test Town", group 7 with a Reader (rob), an Author (abe)
    // and a Publisher (pia); olga belongs to no group of it.
    static void SetUpTestSuite() { s_server = new NimbraLocal(NimbraLocal::AdministrationFixture()); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        kvo::GitEnvironment::Clear();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->IsRunning()) << s_server->Error().toStdString();
        ASSERT_TRUE(dir.isValid());
        // What the plug-in gives every git child: the askpass program and the test certificate.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        kvo::GitEnvironment::Set("GIT_SSL_CAINFO", NimbraLocal::CertificatePath());
    }

    // The git credentials of a signed-in user, where the askpass program finds them.
    static void actAs(const QString& login)
    {
        const NimbraLocal::Session session = s_server->SignIn(login, login + "!");
        ASSERT_TRUE(session.IsValid()) << login.toStdString();
        kvo::GitEnvironment::Set("WRGAPUN", login + "." + QString::fromUtf8(session.token));
        kvo::GitEnvironment::Set("WRGAPPW", QString::fromUtf8(session.secret));
    }

    // A new model in group 7, made by its publisher through the service; its repository URL.
    static QString createModel(const QString& name)
    {
        const NimbraLocal::Session pia = s_server->SignIn("publisher.pia", "publisher.pia!");
        const QJsonObject item{{"ModelName", name}};
        const QByteArray body = QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{item}}}).toJson();
        const NimbraLocal::Reply reply =
            s_server->Call("POST", QString("/api/account/%1/group/7/model").arg(kAccount), body,
                           {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia, "addgroupmodels")},
                            {"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        QJsonArray created = reply.Json().array();
        if (created.isEmpty()) {
            created = reply.Json().object().value("ModelInfos").toArray();
        }
        const QString path =
            created.isEmpty() ? QString() : created[0].toObject().value("ModelUrlPath").toString();
        // A publish ends with the publisher's update of the model; until then the group does not see it.
        const QJsonObject done{{"ModelId", created.isEmpty() ? 0 : created[0].toObject().value("ModelId")}};
        const NimbraLocal::Reply finished = s_server->Call(
            "POST", QString("/api/account/%1/model").arg(kAccount), QJsonDocument(QJsonArray{done}).toJson(),
            {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia, "updateaccountmodels")},
             {"Content-Type", "application/json"}});
        EXPECT_EQ(finished.status, 200) << finished.body.toStdString();
        EXPECT_TRUE(path.startsWith("/git/a/" + QString(kAccount) + "/7/")) << reply.body.toStdString();
        return "https://" + s_server->Host() + path;
    }

    // A new model of the service (createModel) in a copy at the test's folder with buildings
    // "Base 0", ..., the author acting and the service as its remote "origin"; the repository
    // URL, empty (with a failure) when a step failed.
    static QString copyWithRemote(ModelCopy& copy, const QString& name, int buildings)
    {
        const QString url = createModel(name);
        const bool made = copy.Create();
        EXPECT_TRUE(made);
        copy.AddBuildings(buildings, "Base");
        actAs("author.abe");
        const int added = copy.Repo().AddRemote(kvo::fromQ(url).c_str(), L"origin");
        EXPECT_EQ(added, 0);
        return made && added == 0 ? url : QString();
    }

    // What the publish flow does per branch: an empty commit by the user, tagged, pushed with it.
    static bool publish(ModelCopy& copy, const wchar_t* branch)
    {
        kvo::DbVersions& repo = copy.Repo();
        if (!repo.Commit(L"Changes") || !repo.SwitchBranch(branch, nullptr) ||
            repo.EmptyCommit(L"\"Abe Author <abe@nimbra.test>\"", L"published") != 0) {
            return false;
        }
        kvo::GitCommitId id;
        repo.LastCommitId(id);
        repo.Tag((L"Nimbra." + kvo::U2W(id)).c_str(), L"published");
        return repo.PushWithTag(nullptr, branch);
    }

    static bool sync(ModelCopy& copy, kvo::DiffStat* diff = nullptr)
    {
        std::vector<std::wstring> updated;
        kvo::DbVersions& repo = copy.Repo();
        const bool ok = repo.Commit(L"Changes") && repo.Fetch(nullptr, nullptr, updated) == 0 &&
                        repo.Merge(L"origin/master", diff);
        EXPECT_TRUE(ok) << repo.LastError().toStdString();
        return ok;
    }

    // The service's refs of that kind, read with the credentials and certificate of the git children.
    static QString remoteRefs(const QString& workTree, const QString& kind)
    {
        // The askpass program answers only for the origin the command names.
        QProcessEnvironment origin;
        origin.insert("WRGAPORIGIN", "https://" + s_server->Host());
        const kvo::GitResult r =
            kvo::GitProcess::Run(workTree, {"ls-remote", kind, "origin"}, QByteArray(), origin);
        EXPECT_TRUE(r.Ok()) << r.ErrorText().toStdString();
        return QString::fromUtf8(r.out);
    }

    static NimbraLocal* s_server;
    QTemporaryDir dir;
};

NimbraLocal* GitRoutesTest::s_server = nullptr;

} // namespace

TEST_F(GitRoutesTest, TwoClonesMergeTheirWorkThroughTheService)
{
    const QString url = createModel("Git town");
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    ModelCopy a(dir.filePath("a"));
    ASSERT_TRUE(a.Create());
    const auto base = a.AddBuildings(20, "Base");
    actAs("author.abe");
    ASSERT_EQ(a.Repo().AddRemote(kvo::fromQ(url).c_str(), L"origin"), 0)
        << a.Repo().LastError().toStdString();
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();

    actAs("publisher.pia");
    ModelCopy b(dir.filePath("b"));
    ASSERT_TRUE(b.CloneFrom(url));
    ASSERT_EQ(b.Buildings(), a.Buildings());

    a.AddBuildings(100, "From A");
    for (int i = 0; i < 10; ++i) {
        a.Rename(base[i], "Changed by A " + std::to_string(i));
    }
    b.AddBuildings(100, "From B");
    for (int i = 15; i < 20; ++i) {
        b.Remove(base[i]);
    }
    actAs("author.abe");
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    actAs("publisher.pia");
    EXPECT_FALSE(publish(b, L"master")) << "b is behind: the service refuses";
    kvo::DiffStat diff;
    ASSERT_TRUE(sync(b, &diff));
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Added), 100u);
    EXPECT_EQ(diff.RowCount(kvo::RowChange::Changed), 10u);
    ASSERT_TRUE(publish(b, L"master")) << b.Repo().LastError().toStdString();
    actAs("author.abe");
    ASSERT_TRUE(sync(a));

    const auto rows = a.Buildings();
    EXPECT_EQ(rows.size(), 215u);
    EXPECT_EQ(rows, b.Buildings());
    for (ModelCopy* copy : {&a, &b}) {
        const std::wstring rebuilt = copy->path + L".rebuilt.sqlite";
        ASSERT_TRUE(kvo::DeserializeDatabase(rebuilt, copy->Files() + L"exploded"));
        EXPECT_EQ(ymrtest::rowsByGuid(rebuilt, "Buildings"), rows);
    }
    // Each publish left its tag on the service, b's refused one too: its commit came with b's merge.
    const QString tags = remoteRefs(dir.filePath("a/Town.files"), "--tags");
    EXPECT_EQ(tags.count(QRegularExpression("refs/tags/Nimbra\\.[0-9a-f]{40}\n")), 4) << tags.toStdString();
}

// The credentials reach git through the helper role of the plug-in's program: no askpass prompt,
// whose text names the user with the session token on a command line, is ever shown.
TEST_F(GitRoutesTest, CredentialsReachGitWithoutAnAskpassPrompt)
{
    const QString prompts = dir.filePath("prompts.txt");
    const QString wrapper = dir.filePath("ask pass's wrapper");
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\ncase \"$1\" in get|store|erase) exec '%1' \"$@\";; esac\n"
                         "printf '%s\\n' \"$1\" >> '%2'\nexit 1\n")
                     .arg(kvo::GitProcess::DefaultAskPass(), prompts)
                     .toUtf8());
    script.close();
    ASSERT_TRUE(
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    kvo::GitEnvironment::Set("GIT_ASKPASS", wrapper);

    const QString url = createModel("Quiet town");
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    ModelCopy a(dir.filePath("a"));
    ASSERT_TRUE(a.Create());
    a.AddBuildings(2, "Base");
    actAs("author.abe");
    ASSERT_EQ(a.Repo().AddRemote(kvo::fromQ(url).c_str(), L"origin"), 0);
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    ModelCopy b(dir.filePath("b"));
    ASSERT_TRUE(b.CloneFrom(url));
    EXPECT_EQ(b.Buildings(), a.Buildings());
    EXPECT_FALSE(QFileInfo::exists(prompts)) << "askpass was asked";
}

// With the plug-in's askpass program, git gives the credentials with its first request: the
// service refuses none of a publish's and a fetch's requests for want of them. A fetch that finds
// nothing new costs one request: the refs come with the first answer.
TEST_F(GitRoutesTest, GitSendsTheCredentialsWithItsFirstRequest)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Eager town", 2);
    ASSERT_FALSE(url.isEmpty());
    // The paths of the service's git requests since the log was cleared, each checked.
    const auto gitRequests = [] {
        QStringList paths;
        for (const QJsonValue& value : s_server->RequestLog()) {
            const QJsonObject entry = value.toObject();
            const QString path = entry.value("Path").toString();
            if (path.startsWith("/git/")) {
                paths << path;
                EXPECT_EQ(entry.value("Status").toInt(), 200) << path.toStdString();
                EXPECT_EQ(entry.value("Via").toString(), "Basic") << path.toStdString();
            }
        }
        s_server->ClearLog();
        return paths;
    };
    s_server->ClearLog();
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    EXPECT_EQ(gitRequests().size(), 2) << "the push's advertisement and its pack";
    std::vector<std::wstring> updated;
    ASSERT_EQ(a.Repo().Fetch(nullptr, nullptr, updated), 0) << a.Repo().LastError().toStdString();
    EXPECT_TRUE(updated.empty());
    const QStringList fetched = gitRequests();
    EXPECT_EQ(fetched.size(), 1) << fetched.join(' ').toStdString();
}

TEST_F(GitRoutesTest, ProposalsArePushedAndReadersCannotPush)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Proposal town", 3);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    ASSERT_TRUE(a.Repo().CreateBranch(L"Night_view", true));
    a.AddBuildings(1, "Lamp");
    ASSERT_TRUE(publish(a, L"Night_view")) << a.Repo().LastError().toStdString();
    const QString heads = remoteRefs(dir.filePath("Town.files"), "--heads");
    EXPECT_TRUE(heads.contains("refs/heads/Night_view")) << heads.toStdString();
    EXPECT_TRUE(heads.contains("refs/heads/master"));

    // A reader may fetch but not push; the service says why.
    actAs("reader.rob");
    std::vector<std::wstring> updated;
    EXPECT_EQ(a.Repo().Fetch(nullptr, nullptr, updated), 0) << a.Repo().LastError().toStdString();
    a.AddBuildings(1, "By the reader");
    EXPECT_FALSE(publish(a, L"Night_view"));
    EXPECT_NE(a.Repo().LastError().indexOf("403"), -1) << a.Repo().LastError().toStdString();

    // Someone outside the account gets nothing; wrong credentials neither.
    actAs("outsider.olga");
    EXPECT_NE(a.Repo().Fetch(nullptr, nullptr, updated), 0);
    kvo::GitEnvironment::Set("WRGAPPW", "wrong");
    EXPECT_NE(a.Repo().Fetch(nullptr, nullptr, updated), 0);
    EXPECT_EQ(a.Repo().LastError().indexOf("wrong"), -1) << "no password in messages";
}

namespace {

// Runs git in the work tree; commits carry a fixed author. The askpass program answers only for the
// origin a command names: the one of the remote "origin".
kvo::GitResult gitIn(const QString& workTree, const QStringList& args)
{
    const QUrl remote(
        QString::fromUtf8(kvo::GitProcess::Run(workTree, {"remote", "get-url", "origin"}).out.trimmed()));
    QProcessEnvironment env;
    env.insert("WRGAPORIGIN",
               QString("%1://%2:%3").arg(remote.scheme(), remote.host()).arg(remote.port(443)));
    return kvo::GitProcess::Run(
        workTree, QStringList{"-c", "user.name=Abe Author", "-c", "user.email=abe@nimbra.test"} + args,
        QByteArray(), env, true);
}

QString modelIdOf(const QString& url)
{
    return url.section('/', -1);
}

} // namespace

TEST_F(GitRoutesTest, AnAuthorNeitherDeletesProposalsByPushNorPushesUnderAnotherUsersLock)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Guarded town", 3);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    ASSERT_TRUE(a.Repo().CreateBranch(L"Night_view", true));
    ASSERT_TRUE(publish(a, L"Night_view")) << a.Repo().LastError().toStdString();
    const QString workTree = dir.filePath("Town.files");

    const kvo::GitResult deleted = gitIn(workTree, {"push", "origin", "--delete", "Night_view"});
    EXPECT_FALSE(deleted.Ok());
    EXPECT_TRUE(remoteRefs(workTree, "--heads").contains("refs/heads/Night_view"));
    const NimbraLocal::Session pia = s_server->SignIn("publisher.pia", "publisher.pia!");
    const NimbraLocal::Headers headers{{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia)},
                                       {"Content-Type", "application/json"}};
    const NimbraLocal::Reply proposals = s_server->Call(
        "POST", QString("/api/account/%1/group/7/model/%2/proposal").arg(kAccount, modelIdOf(url)), "{}",
        headers);
    ASSERT_EQ(proposals.status, 200) << proposals.body.toStdString();
    EXPECT_TRUE(proposals.body.contains("Night_view")) << proposals.body.toStdString();

    // The publisher's write lock keeps the author's push out, as it keeps out the REST changes.
    const QString lockPath = QString("/api/account/%1/model/%2/lock").arg(kAccount, modelIdOf(url));
    const QString expires =
        QDateTime::currentDateTimeUtc().addSecs(120).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const NimbraLocal::Reply lock = s_server->Call(
        "POST", lockPath, QJsonDocument(QJsonObject{{"ExpirationDate", expires}, {"LockType", "W"}}).toJson(),
        headers);
    ASSERT_EQ(lock.status, 200) << lock.body.toStdString();
    a.AddBuildings(1, "Under the lock");
    EXPECT_FALSE(publish(a, L"Night_view"));
    EXPECT_NE(a.Repo().LastError().indexOf("409"), -1) << a.Repo().LastError().toStdString();
    const QString lockId = QString::number(lock.Json().object().value("LockId").toVariant().toLongLong());
    ASSERT_EQ(s_server->Call("DELETE", lockPath + "/" + lockId, {}, headers).status, 200);
    EXPECT_TRUE(publish(a, L"Night_view")) << a.Repo().LastError().toStdString();
}

// Another member's push can never plant a link or texture-root content in the clones of others.
TEST_F(GitRoutesTest, PushesHoldingLinksOrTextureRootPathsAreRefused)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Linked town", 2);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    const QString workTree = dir.filePath("Town.files");
    const QString published = remoteRefs(workTree, "--heads");
    const QString head = QString::fromUtf8(gitIn(workTree, {"rev-parse", "HEAD"}).out.trimmed());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());

    const struct
    {
        const char* name;
        QString link;   // made as a symbolic link to the folder outside
        QString file;   // made as a small file
        bool dropAgain; // removed again by a second commit: only the history holds it
    } cases[] = {
        {"texture root as a link", "Resources/TerrainTextures", QString(), false},
        {"a link elsewhere", "Unversioned2/home", QString(), false},
        {"a link in an older commit", "Exploded-link", QString(), true},
        {"a file under the texture root", QString(), "Resources/TerrainTextures/f1/a.dds", false},
        {"the texture root in another case", QString(), "resources/terraintextures/f1/b.dds", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.link.isEmpty() ? c.file : c.link;
        QDir(workTree).mkpath(QFileInfo(workTree + "/" + path).path());
        if (!c.link.isEmpty()) {
            ASSERT_TRUE(QFile::link(outside.path(), workTree + "/" + path));
        } else {
            QFile file(workTree + "/" + path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("texture");
        }
        // --sparse: a planted folder lies outside the folders the model's sparse checkout keeps.
        ASSERT_TRUE(gitIn(workTree, {"add", "-f", "--sparse", "--", path}).Ok());
        ASSERT_TRUE(gitIn(workTree, {"commit", "-q", "-m", "planted"}).Ok());
        if (c.dropAgain) {
            ASSERT_TRUE(gitIn(workTree, {"rm", "-q", "--sparse", "--", path}).Ok());
            ASSERT_TRUE(gitIn(workTree, {"commit", "-q", "-m", "hidden"}).Ok());
        }
        const kvo::GitResult pushed = gitIn(workTree, {"push", "origin", "HEAD:refs/heads/master"});
        EXPECT_FALSE(pushed.Ok());
        EXPECT_TRUE(pushed.err.contains("Resources/TerrainTextures")) << pushed.err.toStdString();
        EXPECT_EQ(remoteRefs(workTree, "--heads"), published);
        ASSERT_TRUE(gitIn(workTree, {"reset", "-q", "--hard", head}).Ok());
        QFile::remove(workTree + "/" + path);
    }
    // Several refs in one push are checked together: a clean head that comes with a tag of a
    // planted commit is refused with it, and the message names the tag.
    QDir(workTree).mkpath("Resources/TerrainTextures/f1");
    {
        QFile file(workTree + "/Resources/TerrainTextures/f1/c.dds");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("texture");
    }
    ASSERT_TRUE(gitIn(workTree, {"add", "-f", "--sparse", "--", "Resources/TerrainTextures/f1/c.dds"}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"commit", "-q", "-m", "planted"}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"tag", "-a", "-m", "planted", "Trap-tag"}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"reset", "-q", "--hard", head}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"commit", "-q", "--allow-empty", "-m", "clean"}).Ok());
    const kvo::GitResult both =
        gitIn(workTree, {"push", "origin", "HEAD:refs/heads/master", "refs/tags/Trap-tag"});
    EXPECT_FALSE(both.Ok());
    EXPECT_TRUE(both.err.contains("refuses refs/tags/Trap-tag")) << both.err.toStdString();
    EXPECT_FALSE(both.err.contains("refuses refs/heads/master")) << both.err.toStdString();
    EXPECT_EQ(remoteRefs(workTree, "--heads"), published);
    EXPECT_FALSE(remoteRefs(workTree, "--tags").contains("Trap-tag"));
    ASSERT_TRUE(gitIn(workTree, {"reset", "-q", "--hard", head}).Ok());
    // A tag of a bare tree names no commit to walk: the tree is looked at whole.
    QDir(workTree).mkpath("Resources/TerrainTextures/f1");
    {
        QFile file(workTree + "/Resources/TerrainTextures/f1/c.dds");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("texture");
    }
    ASSERT_TRUE(gitIn(workTree, {"add", "-f", "--sparse", "--", "Resources/TerrainTextures/f1/c.dds"}).Ok());
    const QString tree = QString::fromUtf8(gitIn(workTree, {"write-tree"}).out.trimmed());
    ASSERT_EQ(tree.size(), 40);
    ASSERT_TRUE(gitIn(workTree, {"tag", "-a", "-m", "tree", "Tree-tag", tree}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"reset", "-q", "--hard", head}).Ok());
    const kvo::GitResult treeTag = gitIn(workTree, {"push", "origin", "refs/tags/Tree-tag"});
    EXPECT_FALSE(treeTag.Ok());
    EXPECT_TRUE(treeTag.err.contains("refuses refs/tags/Tree-tag")) << treeTag.err.toStdString();
    EXPECT_FALSE(remoteRefs(workTree, "--tags").contains("Tree-tag"));
    // A tag of a blob (here one of the model's own files) has nothing to list: refused, not
    // taken as clean.
    const QString blob = QString::fromUtf8(gitIn(workTree, {"ls-tree", "-r", "HEAD"}).out)
                             .section('\n', 0, 0)
                             .section('\t', 0, 0)
                             .section(' ', 2, 2);
    ASSERT_EQ(blob.size(), 40);
    ASSERT_TRUE(gitIn(workTree, {"tag", "-a", "-m", "blob", "Blob-tag", blob}).Ok());
    const kvo::GitResult blobTag = gitIn(workTree, {"push", "origin", "refs/tags/Blob-tag"});
    EXPECT_FALSE(blobTag.Ok());
    EXPECT_TRUE(blobTag.err.contains("refuses refs/tags/Blob-tag")) << blobTag.err.toStdString();
    EXPECT_FALSE(remoteRefs(workTree, "--tags").contains("Blob-tag"));
    // A proposal branch is checked the same way.
    QDir(workTree + "/Resources").removeRecursively();
    QDir(workTree).mkpath("Resources");
    ASSERT_TRUE(QFile::link(outside.path(), workTree + "/Resources/TerrainTextures"));
    ASSERT_TRUE(gitIn(workTree, {"add", "-f", "--", "Resources/TerrainTextures"}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"commit", "-q", "-m", "planted"}).Ok());
    EXPECT_FALSE(gitIn(workTree, {"push", "origin", "HEAD:refs/heads/Trap"}).Ok());
    EXPECT_FALSE(remoteRefs(workTree, "--heads").contains("Trap"));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// The service's push check takes nothing it could not look at as clean: where the listing of the
// pushed paths cannot be read (no awk to run), a clean push is refused as a bad one is, in a
// repository marked as checked at every push and in one that is not.
TEST_F(GitRoutesTest, ThePushCheckRefusesWhatItCannotLookAt)
{
    const QString hook = s_server->StateDir() + "/git/.hooks/pre-receive";
    ASSERT_TRUE(QFileInfo(hook).isFile()) << hook.toStdString();
    // Two commits that no ref names yet, as a push's quarantine holds them: a clean one and one
    // that holds a symbolic link.
    const QString repo = dir.filePath("checked");
    const auto git = [&repo](const QStringList& args, const QByteArray& input = QByteArray()) {
        QProcess p;
        p.setWorkingDirectory(repo);
        p.start(kvo::GitProcess::Program(), QStringList{"-c", "user.name=T", "-c", "user.email=t@x"} + args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput().trimmed());
    };
    ASSERT_TRUE(QDir().mkpath(repo));
    git({"init", "-q"});
    const QString text = git({"hash-object", "-w", "--stdin"}, "text\n");
    ASSERT_TRUE(git({"update-index", "--add", "--cacheinfo", "100644," + text + ",a.txt"}).isEmpty());
    const QString clean = git({"commit-tree", git({"write-tree"}), "-m", "clean"});
    ASSERT_TRUE(git({"update-index", "--add", "--cacheinfo", "120000," + text + ",link"}).isEmpty());
    const QString linked = git({"commit-tree", git({"write-tree"}), "-m", "link"});
    ASSERT_EQ(clean.size(), 40);
    ASSERT_EQ(linked.size(), 40);
    // A folder of programs that holds git alone.
    QTemporaryDir gitOnly;
    ASSERT_TRUE(gitOnly.isValid());
    ASSERT_TRUE(QFile::link(kvo::GitProcess::Program(), gitOnly.filePath("git")));

    const struct
    {
        const char* name;
        const QString& commit;
        bool awk;
        bool accepted;
    } cases[] = {
        {"clean", clean, true, true},
        {"a link", linked, true, false},
        {"clean, no awk", clean, false, false},
        {"a link, no awk", linked, false, false},
    };
    for (const auto& c : cases) {
        for (const bool marked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (marked ? ", marked" : ", unmarked"));
            QProcessEnvironment env;
            env.insert("PATH", gitOnly.path() + (c.awk ? ":/usr/bin:/bin" : ""));
            env.insert("HOME", "/nonexistent");
            env.insert("GIT_DIR", repo + "/.git");
            if (marked) {
                env.insert("NIMBRA_EVERY_PUSH_CHECKED", "1");
            }
            QProcess run;
            run.setProcessEnvironment(env);
            run.setWorkingDirectory(repo);
            run.start("/bin/sh", {hook});
            run.write((QString(40, '0') + ' ' + c.commit + " refs/heads/pushed\n").toUtf8());
            run.closeWriteChannel();
            ASSERT_TRUE(run.waitForFinished(60000));
            const QByteArray err = run.readAllStandardError();
            EXPECT_EQ(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, c.accepted)
                << err.toStdString();
            if (!c.accepted) {
                EXPECT_TRUE(err.contains("refuses refs/heads/pushed")) << err.toStdString();
            }
        }
    }
}

// A repository that may hold history no check has seen (one made before the service marked the
// repositories it makes, here one whose mark is gone) has each head's whole tree checked: a link
// planted earlier behind the service's back refuses a clean push on top of it; the marked
// repository next to it, whose history passed the check, takes pushes that add clean rows.
TEST_F(GitRoutesTest, AnUnmarkedRepositoryHasEachHeadsWholeTreeChecked)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Old town", 2);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    const QString workTree = dir.filePath("Town.files");
    const QString bare = s_server->StateDir() + "/git/" + kAccount + "/7/" + url.section('/', -1) + ".git";
    ASSERT_TRUE(QFileInfo(bare + "/HEAD").isFile()) << bare.toStdString();
    a.AddBuildings(1, "Clean");
    ASSERT_TRUE(publish(a, L"master")) << "a marked repository takes a clean push";

    // Planted straight into the repository (a local push runs no service hook), then the mark
    // removed as if the repository were older than it.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QFile::link(outside.path(), workTree + "/Unversioned2-link"));
    ASSERT_TRUE(gitIn(workTree, {"add", "-f", "--sparse", "--", "Unversioned2-link"}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"commit", "-q", "-m", "planted"}).Ok());
    ASSERT_TRUE(gitIn(workTree, {"push", "-q", bare, "HEAD:refs/heads/master"}).Ok());
    ASSERT_TRUE(kvo::GitProcess::Run(bare, {"config", "--unset", "nimbra.everyPushChecked"}).Ok());
    const QString planted = remoteRefs(workTree, "--heads");

    a.AddBuildings(1, "On top");
    ASSERT_TRUE(a.Repo().Commit(L"Changes"));
    const kvo::GitResult pushed = gitIn(workTree, {"push", "origin", "HEAD:refs/heads/master"});
    EXPECT_FALSE(pushed.Ok());
    EXPECT_TRUE(pushed.err.contains("Unversioned2-link is a symbolic link")) << pushed.err.toStdString();
    EXPECT_EQ(remoteRefs(workTree, "--heads"), planted);
}

namespace {

// What the synchronisation flow pushes when the user describes it: the branch's new head carries
// the percent-encoded checksum and description.
bool pushDescribed(ModelCopy& copy, const wchar_t* branch, const QString& description)
{
    kvo::DbVersions& repo = copy.Repo();
    const QString text =
        QString::fromLatin1(QUrl::toPercentEncoding(QString(40, QLatin1Char('c')) + description));
    return repo.Commit(L"Changes") && repo.SwitchBranch(branch, nullptr) &&
           repo.EmptyCommit(L"\"Abe Author <abe@nimbra.test>\"", kvo::fromQ(text).c_str()) == 0 &&
           repo.PushWithTag(nullptr, branch);
}

} // namespace

TEST_F(GitRoutesTest, DescribedPushesBecomeHistoryEntriesOfTheirProposal)
{
    const QString url = createModel("History town");
    ModelCopy a(dir.path());
    ASSERT_TRUE(a.Create());
    actAs("author.abe");
    ASSERT_EQ(a.Repo().AddRemote(kvo::fromQ(url).c_str(), L"origin"), 0);
    ASSERT_TRUE(pushDescribed(a, L"master", "Roads")) << a.Repo().LastError().toStdString();
    ASSERT_TRUE(a.Repo().CreateBranch(L"Night_view", true));
    a.AddBuildings(1, "Lamp");
    ASSERT_TRUE(pushDescribed(a, L"Night_view", "Lamps"));
    a.AddBuildings(1, "Another lamp");
    ASSERT_TRUE(pushDescribed(a, L"Night_view", "More lamps"));
    ASSERT_TRUE(publish(a, L"Night_view")) << "an undescribed push adds no entry";

    const NimbraLocal::Session abe = s_server->SignIn("author.abe", "author.abe!");
    const auto history = [&](const QString& proposal, int* status = nullptr) {
        const NimbraLocal::Reply reply = s_server->Call(
            "POST", QString("/api/account/%1/group/7/model/%2/history").arg(kAccount, modelIdOf(url)),
            QJsonDocument(QJsonObject{{"ProposalName", proposal}}).toJson(),
            {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(abe, "getmodelhistory")},
             {"Content-Type", "application/json"}});
        if (status) {
            *status = reply.status;
        }
        QStringList entries;
        QSet<QString> authorSlots;
        for (const QJsonValue& entry : reply.Json().array()) {
            const QJsonArray author = entry.toArray().at(2).toArray();
            // Descriptions come encoded once more than the reply.
            const QString described = QUrl::fromPercentEncoding(entry.toArray().at(1).toString().toUtf8());
            entries << QUrl::fromPercentEncoding(described.toUtf8()) + " by " +
                           QUrl::fromPercentEncoding(author.at(1).toString().toUtf8());
            authorSlots.insert(author.at(0).toString());
        }
        EXPECT_EQ(authorSlots.size(), entries.size()) << "each entry's author slot is its own";
        return entries;
    };
    // Newest first; the creation by the publisher stands first in time, the proposal's entries
    // follow the main line it was branched from.
    EXPECT_EQ(history(""), QStringList({"More lamps by author.abe", "Lamps by author.abe",
                                        "Roads by author.abe", " by publisher.pia"}));
    EXPECT_EQ(history("master"), QStringList({"Roads by author.abe", " by publisher.pia"}));
    EXPECT_EQ(history("Night_view"), QStringList({"More lamps by author.abe", "Lamps by author.abe",
                                                  "Roads by author.abe", " by publisher.pia"}));
    int status = 0;
    history("Day_view", &status);
    EXPECT_EQ(status, 404);
}

// The service lists the main line with the proposals, as clients compare theirs with it.
TEST_F(GitRoutesTest, MasterIsListedAmongTheProposalsOnceItIsPushedAndCannotBeDeleted)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Listed town", 1);
    ASSERT_FALSE(url.isEmpty());
    const NimbraLocal::Session abe = s_server->SignIn("author.abe", "author.abe!");
    const QString path = QString("/api/account/%1/group/7/model/%2/proposal").arg(kAccount, modelIdOf(url));
    const auto call = [&](const QByteArray& verb, const QByteArray& body, const char* op) {
        return s_server->Call(
            verb, path, body,
            {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(abe, op)}, {"Content-Type", "application/json"}});
    };
    const auto listed = [&] {
        QStringList names;
        for (const QJsonValue& proposal : call("POST", QByteArray(), "listmodelproposals").Json().array()) {
            names << proposal.toObject().value("ProposalName").toString();
        }
        return names;
    };
    EXPECT_EQ(listed(), QStringList()) << "nothing pushed, nothing listed";

    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    ASSERT_TRUE(a.Repo().CreateBranch(L"Night_view", true));
    ASSERT_TRUE(publish(a, L"Night_view")) << a.Repo().LastError().toStdString();
    // By name as the store orders them: capitals first.
    EXPECT_EQ(listed(), QStringList({"Night_view", "master"}));

    const NimbraLocal::Reply refused =
        call("DELETE", QJsonDocument(QJsonArray{QJsonObject{{"ProposalName", "master"}}}).toJson(),
             "deletemodelproposals");
    EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
    EXPECT_EQ(listed(), QStringList({"Night_view", "master"}));
}

// git gzips a fetch's negotiation once it is over 1 KB; the answer must be the one the same
// request gets sent plain, also when a few bytes inflate to far more (long repeats).
TEST_F(GitRoutesTest, AGzipFetchRequestThatInflatesFarBeyondItsSizeIsAnswered)
{
    const QString url = createModel("Gzip quay");
    const auto pkt = [](const QByteArray& line) {
        return QByteArray::number(line.size() + 4, 16).rightJustified(4, '0') + line;
    };
    QByteArray plain = pkt("command=ls-refs\n") + "0001";
    for (int i = 0; i < 4000; ++i) {
        plain += pkt("ref-prefix refs/heads/master\n");
    }
    plain += "0000";
    QProcess gzip;
    gzip.start("gzip", {"-c", "-n"});
    ASSERT_TRUE(gzip.waitForStarted());
    gzip.write(plain);
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished());
    const QByteArray body = gzip.readAllStandardOutput();
    ASSERT_LT(body.size(), plain.size() / 50) << "the request must inflate far beyond its size";

    const NimbraLocal::Session pia = s_server->SignIn("publisher.pia", "publisher.pia!");
    const QByteArray basic = "Basic " + ("publisher.pia." + pia.token + ":" + pia.secret).toBase64();
    const QString path = QUrl(url).path() + "/git-upload-pack";
    const NimbraLocal::Headers headers = {{"Authorization", basic},
                                          {"Content-Type", "application/x-git-upload-pack-request"},
                                          {"Git-Protocol", "version=2"}};
    NimbraLocal::Headers gzipped = headers;
    gzipped.push_back({"Content-Encoding", "gzip"});
    const NimbraLocal::Reply reply = s_server->Call("POST", path, body, gzipped, 15000);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_TRUE(reply.body.endsWith("0000")) << reply.body.toStdString();

    // The same request sent plain gets the same answer.
    const NimbraLocal::Reply direct = s_server->Call("POST", path, plain, headers, 15000);
    EXPECT_EQ(direct.status, 200);
    EXPECT_EQ(direct.body, reply.body);
}

// The service answers a repository's smart HTTP requests as git's own HTTP backend would: the ref
// advertisement of either service in each protocol version byte for byte (asked twice: the push's
// is made without git once git's taught the capabilities), for an empty repository, one with
// branches and tags and one whose refs git packed; a request body of another type is refused
// before git reads it.
TEST_F(GitRoutesTest, AnswersAreThoseOfGitsOwnHttpBackend)
{
    const QString url = createModel("Backend bay");
    const QString root = QDir(s_server->StateDir()).filePath(QString("git/%1/7").arg(kAccount));
    const QString repository = root + "/" + modelIdOf(url) + ".git";
    ASSERT_TRUE(QFileInfo::exists(repository + "/HEAD"));
    // git's backend run as a CGI program on the service's repository: its body after the headers.
    const auto backend = [&](const QString& service, const QByteArray& protocol) {
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", "/nonexistent");
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        env.insert("GIT_HTTP_EXPORT_ALL", "1");
        env.insert("GIT_PROJECT_ROOT", root);
        env.insert("PATH_INFO", "/" + modelIdOf(url) + ".git/info/refs");
        env.insert("REQUEST_METHOD", "GET");
        env.insert("QUERY_STRING", "service=" + service);
        env.insert("REMOTE_USER", "author.abe");
        env.insert("REMOTE_ADDR", "127.0.0.1");
        if (!protocol.isEmpty()) {
            env.insert("GIT_PROTOCOL", QString::fromLatin1(protocol));
        }
        QProcess git;
        git.setProcessEnvironment(env);
        git.start("git", {"http-backend"});
        EXPECT_TRUE(git.waitForFinished(30000));
        const QByteArray out = git.readAllStandardOutput();
        const int split = out.indexOf("\r\n\r\n");
        return split < 0 ? QByteArray() : out.mid(split + 4);
    };
    const NimbraLocal::Session abe = s_server->SignIn("author.abe", "author.abe!");
    const QByteArray basic = "Basic " + ("author.abe." + abe.token + ":" + abe.secret).toBase64();
    const QString path = QUrl(url).path();
    const auto compare = [&](const char* state, const QByteArray& mustHold) {
        for (const char* const name : {"git-upload-pack", "git-receive-pack"}) {
            const QString service = QString::fromLatin1(name);
            for (const char* const version : {"", "version=1", "version=2", ""}) {
                const QByteArray protocol(version);
                SCOPED_TRACE((state + (" " + service) + " " + protocol).toStdString());
                NimbraLocal::Headers headers{{"Authorization", basic}};
                if (!protocol.isEmpty()) {
                    headers.push_back({"Git-Protocol", protocol});
                }
                const NimbraLocal::Reply reply =
                    s_server->Call("GET", path + "/info/refs?service=" + service, {}, headers);
                const QByteArray expected = backend(service, protocol);
                EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
                EXPECT_EQ(reply.Header("Content-Type"),
                          "application/x-" + service.toLatin1() + "-advertisement");
                EXPECT_TRUE(expected.contains(mustHold) || protocol == "version=2") << expected.toStdString();
                EXPECT_EQ(reply.body, expected);
            }
        }
    };
    compare("empty", "0000");

    ModelCopy a(dir.path());
    ASSERT_TRUE(a.Create());
    a.AddBuildings(2, "Quay");
    actAs("author.abe");
    ASSERT_EQ(a.Repo().AddRemote(kvo::fromQ(url).c_str(), L"origin"), 0);
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    ASSERT_TRUE(a.Repo().CreateBranch(L"Night_view", true));
    ASSERT_TRUE(publish(a, L"Night_view")) << a.Repo().LastError().toStdString();
    compare("published", "refs/heads/Night_view");

    QProcess pack;
    pack.start("git", {"-C", repository, "pack-refs", "--all"});
    ASSERT_TRUE(pack.waitForFinished(30000) && pack.exitCode() == 0);
    ASSERT_TRUE(QFileInfo::exists(repository + "/packed-refs"));
    ASSERT_TRUE(a.Repo().CreateBranch(L"Day_view", true));
    ASSERT_TRUE(publish(a, L"Day_view")) << a.Repo().LastError().toStdString();
    compare("packed", "refs/heads/Day_view");

    const NimbraLocal::Reply wrongType =
        s_server->Call("POST", path + "/git-receive-pack", "0000",
                       {{"Authorization", basic}, {"Content-Type", "application/x-git-upload-pack-request"}});
    EXPECT_EQ(wrongType.status, 415) << wrongType.body.toStdString();
}

// A request with the method its path does not take (GET of a service's answer, POST of the ref
// advertisement) is refused as git's own HTTP backend refuses it: 405 with the method it takes,
// and no git run behind it.
TEST_F(GitRoutesTest, TheWrongMethodIsRefusedAsGitsOwnHttpBackendRefusesIt)
{
    const QString url = createModel("Method mews");
    const QString root = QDir(s_server->StateDir()).filePath(QString("git/%1/7").arg(kAccount));
    // git's backend as a CGI program: its status and Allow header lines.
    const auto backend = [&](const QByteArray& method, const QString& action, const QString& query) {
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", "/nonexistent");
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        env.insert("GIT_HTTP_EXPORT_ALL", "1");
        env.insert("GIT_PROJECT_ROOT", root);
        env.insert("PATH_INFO", "/" + modelIdOf(url) + ".git" + action);
        env.insert("REQUEST_METHOD", QString::fromLatin1(method));
        env.insert("QUERY_STRING", query);
        env.insert("REMOTE_USER", "author.abe");
        env.insert("REMOTE_ADDR", "127.0.0.1");
        env.insert("SERVER_PROTOCOL", "HTTP/1.1");
        QProcess git;
        git.setProcessEnvironment(env);
        git.start("git", {"http-backend"});
        git.closeWriteChannel();
        EXPECT_TRUE(git.waitForFinished(30000));
        QByteArrayList lines;
        for (const QByteArray& line : git.readAllStandardOutput().split('\n')) {
            if (line.startsWith("Status:") || line.startsWith("Allow:")) {
                lines.append(line.trimmed());
            }
        }
        return lines;
    };
    const NimbraLocal::Session abe = s_server->SignIn("author.abe", "author.abe!");
    const QByteArray basic = "Basic " + ("author.abe." + abe.token + ":" + abe.secret).toBase64();
    const QString path = QUrl(url).path();
    const struct
    {
        const char* method;
        const char* action;
        const char* query;
        const char* type;
    } cases[] = {
        {"GET", "/git-upload-pack", "", "application/x-git-upload-pack-request"},
        {"GET", "/git-receive-pack", "", "application/x-git-receive-pack-request"},
        {"POST", "/info/refs", "service=git-upload-pack", ""},
        {"POST", "/info/refs", "service=git-receive-pack", ""},
    };
    for (const auto& c : cases) {
        const QString query = QString::fromLatin1(c.query);
        SCOPED_TRACE(std::string(c.method) + " " + c.action + " " + c.query);
        const QByteArrayList expected = backend(c.method, c.action, query);
        ASSERT_EQ(expected.size(), 2) << expected.join('\n').toStdString();
        ASSERT_TRUE(expected[0].startsWith("Status: 405")) << expected[0].toStdString();
        NimbraLocal::Headers headers{{"Authorization", basic}};
        if (*c.type) {
            headers.push_back({"Content-Type", c.type});
        }
        const NimbraLocal::Reply reply =
            s_server->Call(c.method, path + c.action + (query.isEmpty() ? QString() : "?" + query),
                           QByteArray(c.method) == "POST" ? QByteArray("0000") : QByteArray(), headers);
        EXPECT_EQ(reply.status, 405) << reply.body.toStdString();
        EXPECT_EQ("Allow: " + reply.Header("Allow"), expected[1]);
        EXPECT_EQ(reply.Header("Cache-Control"), "no-cache, max-age=0, must-revalidate");
    }
}

// A fetch's answer goes out as git writes it: four members cloning at once a model that holds a
// file far larger than anything the service may keep in memory get the whole model, and the
// service's memory grows by a fraction of that file.
TEST_F(GitRoutesTest, ClonesOfALargeModelAreStreamedNotHeldInMemory)
{
    const QString url = createModel("Large harbour");
    actAs("author.abe");
    const QString work = dir.filePath("large");
    ASSERT_TRUE(QDir().mkpath(work + "/Unversioned"));
    ASSERT_TRUE(kvo::GitProcess::Run(work, {"init", "-q", "-b", "master"}).Ok());
    ASSERT_TRUE(kvo::GitProcess::Run(work, {"remote", "add", "origin", url}).Ok());
    const qint64 size = 32 << 20;
    {
        // Random bytes: git cannot make them smaller.
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(71);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), static_cast<qsizetype>(size / 4));
        QFile file(work + "/Unversioned/large.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), size);
    }
    ASSERT_TRUE(gitIn(work, {"add", "Unversioned/large.bin"}).Ok());
    ASSERT_TRUE(gitIn(work, {"commit", "-q", "-m", "large"}).Ok());
    const kvo::GitResult pushed = gitIn(work, {"push", "-q", "origin", "HEAD:refs/heads/master"});
    ASSERT_TRUE(pushed.Ok()) << pushed.ErrorText().toStdString();

    const qint64 before = s_server->PeakMemoryKb();
    ASSERT_GT(before, 0);
    QProcessEnvironment env = kvo::GitProcess::ChildEnvironment();
    env.insert("WRGAPORIGIN", "https://" + s_server->Host());
    std::vector<std::unique_ptr<QProcess>> clones;
    for (int i = 0; i < 4; ++i) {
        auto clone = std::make_unique<QProcess>();
        clone->setProcessEnvironment(env);
        clone->setWorkingDirectory(dir.path());
        clone->start("git", {"clone", "-q", url, QString("clone%1").arg(i)});
        clones.push_back(std::move(clone));
    }
    for (size_t i = 0; i < clones.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(clones[i]->waitForFinished(120000));
        EXPECT_EQ(clones[i]->exitCode(), 0) << clones[i]->readAllStandardError().toStdString();
        EXPECT_EQ(QFileInfo(dir.filePath(QString("clone%1/Unversioned/large.bin").arg(i))).size(), size);
    }
    const qint64 after = s_server->PeakMemoryKb();
    EXPECT_LT(after - before, 48 * 1024)
        << "peak resident memory " << after << " kB, " << before << " kB before the clones";
}

// The push a synchronisation sends when it brings nothing up (an empty commit and its tag, as the
// client sends it: report-status alone, whole objects) is taken with its records as any push, and
// the repository stays whole for git. A push of the same form that adds a path goes through the
// check and is refused when it adds a symbolic link.
TEST_F(GitRoutesTest, APushOfAnEmptyCommitIsTakenAndOneThatAddsALinkIsStillChecked)
{
    ModelCopy a(dir.path());
    const QString url = copyWithRemote(a, "Quiet quay", 2);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(publish(a, L"master")) << a.Repo().LastError().toStdString();
    const QString workTree = dir.filePath("Town.files");
    // Its output as git wrote it: a pack's checksum may end in a byte that trimming would drop.
    const auto gitBytes = [&](const QStringList& args, const QByteArray& input = QByteArray()) {
        const kvo::GitResult r = kvo::GitProcess::Run(
            workTree, QStringList{"-c", "user.name=Abe Author", "-c", "user.email=abe@nimbra.test"} + args,
            input);
        EXPECT_TRUE(r.Ok()) << args.join(' ').toStdString() << ": " << r.ErrorText().toStdString();
        return r.out;
    };
    const auto git = [&](const QStringList& args, const QByteArray& input = QByteArray()) {
        return gitBytes(args, input).trimmed();
    };
    const NimbraLocal::Session abe = s_server->SignIn("author.abe", "author.abe!");
    const QByteArray basic = "Basic " + ("author.abe." + abe.token + ":" + abe.secret).toBase64();
    const auto pkt = [](const QByteArray& text) {
        return QByteArray::number(text.size() + 4, 16).rightJustified(4, '0') + text;
    };
    const auto push = [&](const QByteArray& body) {
        return s_server->Call(
            "POST", QUrl(url).path() + "/git-receive-pack", body,
            {{"Authorization", basic}, {"Content-Type", "application/x-git-receive-pack-request"}});
    };

    const QByteArray head = git({"rev-parse", "HEAD"});
    const QByteArray described = QUrl::toPercentEncoding(QString(40, QLatin1Char('c')) + "Quiet update");
    const QByteArray empty = git({"commit-tree", QString::fromLatin1(git({"rev-parse", "HEAD^{tree}"})), "-p",
                                  QString::fromLatin1(head), "-m", QString::fromLatin1(described)});
    git({"tag", "-a", "-m", "synchronised", "Nimbra.quiet", QString::fromLatin1(empty)});
    const QByteArray tag = git({"rev-parse", "refs/tags/Nimbra.quiet"});
    const QByteArray taken =
        push(pkt(head + " " + empty + " refs/heads/master" + '\0' + "report-status\n") +
             pkt(QByteArray(40, '0') + " " + tag + " refs/tags/Nimbra.quiet\n") + "0000" +
             gitBytes({"pack-objects", "-q", "--stdout"}, empty + "\n" + tag + "\n"))
            .body;
    EXPECT_EQ(taken, pkt("unpack ok\n") + pkt("ok refs/heads/master\n") + pkt("ok refs/tags/Nimbra.quiet\n") +
                         "0000");
    EXPECT_TRUE(remoteRefs(workTree, "--heads").startsWith(QString::fromLatin1(empty)));
    EXPECT_TRUE(remoteRefs(workTree, "--tags").contains("refs/tags/Nimbra.quiet"));
    const NimbraLocal::Reply history = s_server->Call(
        "POST", QString("/api/account/%1/group/7/model/%2/history").arg(kAccount, modelIdOf(url)),
        QJsonDocument(QJsonObject{{"ProposalName", "master"}}).toJson(),
        {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(abe, "getmodelhistory")},
         {"Content-Type", "application/json"}});
    const QJsonArray entries = history.Json().array();
    ASSERT_FALSE(entries.isEmpty()) << history.body.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(
                  QUrl::fromPercentEncoding(entries.at(0).toArray().at(1).toString().toUtf8()).toUtf8()),
              "Quiet update");
    const QString repository =
        QDir(s_server->StateDir()).filePath(QString("git/%1/7/%2.git").arg(kAccount, modelIdOf(url)));
    QProcess fsck;
    fsck.start("git", {"-C", repository, "fsck", "--strict", "--no-progress", "--no-dangling"});
    ASSERT_TRUE(fsck.waitForFinished(60000));
    EXPECT_EQ(fsck.exitCode(), 0) << fsck.readAllStandardError().toStdString();

    // The next commit adds a symbolic link beside the model's folders.
    const QByteArray link = git({"hash-object", "-w", "--stdin"}, "/etc");
    const QByteArray listing =
        git({"ls-tree", QString::fromLatin1(empty)}) + "\n120000 blob " + link + "\thome\n";
    const QByteArray linked = git({"commit-tree", QString::fromLatin1(git({"mktree"}, listing)), "-p",
                                   QString::fromLatin1(empty), "-m", "linked"});
    const QByteArray refused =
        push(pkt(empty + " " + linked + " refs/heads/master" + '\0' + "report-status\n") + "0000" +
             gitBytes({"pack-objects", "-q", "--revs", "--stdout"}, linked + "\n^" + empty + "\n"))
            .body;
    EXPECT_TRUE(refused.contains("ng refs/heads/master pre-receive hook declined")) << refused.toStdString();
    EXPECT_TRUE(remoteRefs(workTree, "--heads").startsWith(QString::fromLatin1(empty)));
}
