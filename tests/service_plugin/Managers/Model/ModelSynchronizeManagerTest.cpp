// The synchronisation of a published model against nimbra-local, through the loaded service with
// real sign-ins: two users change rows and texture folders and end equal, a reader only receives
// (and is refused when it asked to send local updates),
// a full account stops only what would upload, fetched proposals kept local are marked without
// moving the open model, and the failures found before the service is asked.

#include "support/ModelCopy.h"
#include "support/NimbraLocal.h"
#include "support/SignOnState.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Core/Service.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/Model/DownloadContext.h"
#include "service_plugin/Managers/Model/ModelDownloadManager.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/Model/ModelResourceManager.h"
#include "service_plugin/Managers/Model/ModelSynchronizeManager.h"
#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/Managers/Model/SynchronizeContext.h"
#include "service_plugin/Utils/ProgressHandler.h"

#include "WebServicesKit/WebServicesManager.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/GitEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ymrtest::ModelCopy;
using ymrtest::NimbraLocal;
using ymrtest::runGit;

const QString kTown = QStringLiteral("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
const QString kFullTown = QStringLiteral("f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0");
const qint64 kTotal = 1000000000;

// A model on the service: where it is and how to reach it.
struct Online
{
    kvo::AccessInfo access;
    kvo::ModelInfo model;
    QString url;
};

class Synchronization : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server =
            new NimbraLocal(QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/synchronize.json"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->IsRunning()) << s_server->Error().toStdString();
        s_server->ClearFaults();
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(m_dir.filePath("host.ini"), QSettings::IniFormat);
        m_settings->setValue("ServiceHost", s_server->Host());
        m_settings->setValue("ShowTestingMenu", true);
        m_settings->setValue("HelixidConsumerKey", "test-consumer");
        m_settings->setValue("HelixidConsumerSecret", "test-consumer-secret");
        m_app = std::make_unique<kvo::KvoApplication>();
        m_app->SetVersion("2013.2.1.3045");
        m_app->SetSettings(m_settings.get());
        m_app->SetInteractive(false);
        ASSERT_EQ(kvo::Service::Initialize(), 0);
        // The askpass program lies beside the git library, not beside the test program.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());

        // Every value and description the flow reports, in order.
        kvo::Progress::Listener listener;
        listener.changed = [this](const kvo::Progress& p) {
            QMutexLocker lock(&m_progressMutex);
            if (p.total() == kTotal) {
                m_progress.append({QString::fromStdWString(p.description()), p.value()});
            }
        };
        listener.started = listener.changed;
        kvo::Progress::SetListener(listener);
    }

    void TearDown() override
    {
        kvo::Progress::SetListener({});
        kvo::Service::Uninitialize();
        Quorvane::WebServices::WebServicesManager::GetInstance()->Logout();
        kvo::GitEnvironment::Clear();
    }

    static kvo::Service& Service() { return *kvo::Service::Instance(); }

    static void SignIn(const QString& login)
    {
        Service().GetLoginManager().SignIn(login, login + "!");
        ASSERT_TRUE(Service().GetLoginManager().IsLoginValid()) << login.toStdString();
        // What the download flow gives git before it clones.
        Service().GetLoginManager().SetGitUsernamePasswordEnvVars();
    }

    static kvo::AccessInfo Access(const QString& accountId, int groupId)
    {
        kvo::AccessInfo access(accountId == kTown ? "Sync Town" : "Full Town", s_server->Host(), accountId);
        access.SetGroupId(groupId);
        return access;
    }

    // A copy of the model in its own folder (made when missing).
    std::unique_ptr<ModelCopy> Copy(const QString& name)
    {
        QDir(m_dir.path()).mkpath(name);
        return std::make_unique<ModelCopy>(m_dir.filePath(name));
    }

    // A new model in the copy called name, made as login (who stays signed in); null when it
    // cannot be made.
    std::unique_ptr<ModelCopy> CreatedAs(const QString& login, const QString& name)
    {
        SignIn(login);
        auto copy = Copy(name);
        return copy->Create() ? std::move(copy) : nullptr;
    }

    // The copy called name of the online model, cloned as login (who stays signed in); null when
    // the clone fails.
    std::unique_ptr<ModelCopy> ClonedAs(const QString& login, const QString& name, const Online& online)
    {
        SignIn(login);
        auto copy = Copy(name);
        return copy->CloneFrom(online.url) ? std::move(copy) : nullptr;
    }

    static std::shared_ptr<kvo::Database> Database(ModelCopy& copy)
    {
        return std::shared_ptr<kvo::Database>(&copy.db, [](kvo::Database*) {});
    }

    static QString Textures(ModelCopy& copy)
    {
        return kvo::toQ(copy.Files()) + kvo::ServiceUtil::GetRasterDataRelativePath();
    }

    static QString WriteTexture(ModelCopy& copy, const QString& folder, const QString& file,
                                const QByteArray& bytes)
    {
        QDir().mkpath(Textures(copy) + folder);
        QFile out(Textures(copy) + folder + "/" + file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // Relative path to bytes of every texture file of a copy.
    static QMap<QString, QByteArray> TextureTree(ModelCopy& copy)
    {
        QMap<QString, QByteArray> tree;
        QDirIterator it(Textures(copy), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile in(it.next());
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            tree.insert(QDir(Textures(copy)).relativeFilePath(in.fileName()), in.readAll());
        }
        return tree;
    }

    // A texture data source whose files live in the folder named by its GUID.
    static void AddTextureSource(ModelCopy& copy, const QString& guid)
    {
        ymrtest::execSql(copy.path, "INSERT INTO DataSource(GUID, Name, TargetClassName) VALUES ('" +
                                        guid.toStdString() + "', 'texture', '" +
                                        kvo::W2U(kvo::TerrainTexture::ClassName()) + "');");
    }

    // Publishes a model the way the publish flow leaves it, as the signed-in publisher: the online
    // model, the repository pushed with master, and the given texture folders in the store.
    Online Publish(ModelCopy& copy, const QString& accountId, int groupId, const QString& name,
                   const QStringList& textureFolders = {})
    {
        Online online;
        online.access = Access(accountId, groupId);
        kvo::ModelInfo wanted;
        wanted.SetGroupId(groupId);
        wanted.SetModelName(name);
        online.model = kvo::GroupModelManager::AddGroupModel(online.access, wanted);
        // The service shows a model to the group once its publisher's final update says it is complete.
        Service().GetModelManager().RefreshModelSize(online.access, online.model.GetModelId(), groupId);
        online.url = "https://" + s_server->Host() + online.model.GetModelUrlPath();
        EXPECT_EQ(copy.Repo().AddRemote(kvo::fromQ(online.url).c_str(), L"origin"), 0);
        QStringList failed;
        EXPECT_TRUE(Service().GetModelManager().GetModelGitManager().PushModel(
            nullptr, Database(copy), {"master"}, failed, "First version", nullptr));
        if (!textureFolders.isEmpty()) {
            kvo::ModelLockGuard guard(online.access, online.model.GetModelId(), "W");
            auto task = guard.GetLockingTask();
            kvo::Progress progress(L"seed", kTotal);
            kvo::ProgressHandler handler(&progress, 0, kTotal);
            kvo::ModelRasterManager& raster = Service().GetModelManager().GetModelRasterManager();
            auto files = raster.GetLocalRasterFileMap(Textures(copy), textureFolders);
            raster.UploadRasterData(online.access, online.model, files, task, handler);
        }
        return online;
    }

    kvo::ServiceOperationResult Sync(ModelCopy& copy, const Online& online, kvo::SynchronizeContext& context)
    {
        context.database = Database(copy);
        context.modelName = online.model.GetModelName();
        context.groupId = online.model.GetGroupId();
        context.modelId = online.model.GetModelId();
        {
            QMutexLocker lock(&m_progressMutex);
            m_progress.clear();
        }
        s_server->ClearLog();
        return Service().GetModelManager().GetModelSynchronizeManager().SynchronizeModel(&context);
    }

    kvo::ServiceOperationResult Sync(ModelCopy& copy, const Online& online, const QStringList& publish,
                                     const QString& description = QString())
    {
        kvo::SynchronizeContext context;
        context.publishProposals = publish;
        context.proposals = publish;
        context.description = description;
        return Sync(copy, online, context);
    }

    // A synchronisation of master, and the git programs it started, from git's own trace.
    kvo::ServiceOperationResult SyncTraced(ModelCopy& copy, const Online& online, const QString& message,
                                           QByteArray& started)
    {
        const QString trace = QDir(kvo::toQ(copy.Files())).filePath("../git-trace");
        QFile::remove(trace);
        kvo::GitEnvironment::Set("GIT_TRACE2", trace);
        const kvo::ServiceOperationResult run = Sync(copy, online, {"master"}, message);
        kvo::GitEnvironment::Remove("GIT_TRACE2");
        QFile traced(trace);
        started = traced.open(QIODevice::ReadOnly) ? traced.readAll() : QByteArray();
        return run;
    }

    // The lock types the last run took, in order.
    static QStringList LocksTaken()
    {
        QStringList types;
        for (const QJsonValue& v : s_server->RequestLog()) {
            const QJsonObject entry = v.toObject();
            if (entry.value("Method").toString() == "POST" &&
                entry.value("Path").toString().endsWith("/lock")) {
                types << QJsonDocument::fromJson(entry.value("Body").toString().toUtf8())
                             .object()
                             .value("LockType")
                             .toString();
            }
        }
        return types;
    }

    // The service's repository of the model (empty when there is none).
    static QString ServedRepository(const Online& online)
    {
        QDirIterator repositories(s_server->StateDir(), {QString("%1.git").arg(online.model.GetModelId())},
                                  QDir::Dirs, QDirIterator::Subdirectories);
        return repositories.hasNext() ? repositories.next() : QString();
    }

    // Requests of the last run whose method matches and whose path contains the text.
    static int Requests(const QString& method, const QString& pathPart)
    {
        int n = 0;
        for (const QJsonValue& v : s_server->RequestLog()) {
            const QJsonObject entry = v.toObject();
            n += entry.value("Method").toString() == method &&
                 entry.value("Path").toString().contains(pathPart);
        }
        return n;
    }

    // Requests of the last run that had the service measure a model's size again.
    static int SizeRefreshes()
    {
        static const QRegularExpression accountModels(QStringLiteral("^/api/account/[^/]+/model$"));
        int n = 0;
        for (const QJsonValue& v : s_server->RequestLog()) {
            const QJsonObject entry = v.toObject();
            n += entry.value("Method").toString() == "POST" &&
                 accountModels.match(entry.value("Path").toString()).hasMatch();
        }
        return n;
    }

    static QStringList NotificationsSince(int count)
    {
        QStringList texts;
        const QJsonArray all = s_server->Notifications();
        for (int i = count; i < all.size(); ++i) {
            texts << all[i].toObject().value("Message").toString();
        }
        return texts;
    }

    static NimbraLocal* s_server;
    QTemporaryDir m_dir;
    ymrtest::SignOnState m_state;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<kvo::KvoApplication> m_app;
    QMutex m_progressMutex;
    QList<QPair<QString, qint64>> m_progress;
};

NimbraLocal* Synchronization::s_server = nullptr;

TEST_F(Synchronization, TwoUsersChangeRowsAndTexturesInTurnAndEndEqual)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    const auto base = a->AddBuildings(10, "Base");
    AddTextureSource(*a, "t1");
    AddTextureSource(*a, "t2");
    WriteTexture(*a, "t1", "a.dds", "first a");
    WriteTexture(*a, "t2", "b.dds", QByteArray(50000, 'b'));
    const Online online = Publish(*a, kTown, 31, "Town", {"t1", "t2"});

    // B takes the model and its textures.
    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);
    kvo::ServiceOperationResult result = Sync(*b, online, {});
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(TextureTree(*b), TextureTree(*a));
    EXPECT_EQ(LocksTaken(), QStringList({"R", "W"}));
    EXPECT_EQ(SizeRefreshes(), 1) << "an author's run refreshes the size even without a push";

    // A changes a row and a texture folder; B another row and a new texture folder.
    a->Rename(base[0], "Changed by A");
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(120);
    ASSERT_TRUE(kvo::ServiceUtil::SetTimestamp(WriteTexture(*a, "t1", "c.dds", "new of A"), later, false));
    ASSERT_TRUE(kvo::ServiceUtil::SetTimestamp(Textures(*a) + "t1", later, true));
    b->Rename(base[5], "Changed by B");
    AddTextureSource(*b, "t3");
    WriteTexture(*b, "t3", "d.dds", "new of B");

    SignIn("publisher.pia");
    const int notified = s_server->Notifications().size();
    result = Sync(*a, online, {"master"}, "Roads of A");
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(LocksTaken(), QStringList({"R", "W"})) << "a read lock to compare, a write lock to upload";
    EXPECT_EQ(NotificationsSince(notified),
              QStringList({"Town has been updated. Updated proposals: master. Description: Roads of A"}));

    // B's run has one folder to download (t1) and one to upload (t3), and pushes: each weighs 5.
    SignIn("author.abe");
    result = Sync(*b, online, {"master"}, "Square of B");
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(LocksTaken(), QStringList({"R", "W"}));
    {
        QMutexLocker lock(&m_progressMutex);
        const QList<qint64> fixed = {0, 100000000, 150000000, 525000000, 900000000, 990000000, kTotal};
        // The flow's own steps; the transfers name their files in between.
        const QStringList steps = {"Synchronizing model...",
                                   "Getting model updates...",
                                   "Checking raster...",
                                   "Handling raster...",
                                   "Sending local updates to service...",
                                   "Sending notification..."};
        QList<qint64> reached;
        QStringList descriptions;
        qint64 last = -1;
        for (const auto& step : m_progress) {
            EXPECT_GE(step.second, last) << "progress never goes back";
            last = step.second;
            if (fixed.contains(step.second) && (reached.isEmpty() || reached.last() != step.second)) {
                reached << step.second;
            }
            if (steps.contains(step.first) && (descriptions.isEmpty() || descriptions.last() != step.first)) {
                descriptions << step.first;
            }
        }
        EXPECT_EQ(reached, fixed);
        EXPECT_EQ(descriptions, steps);
    }

    SignIn("publisher.pia");
    result = Sync(*a, online, {});
    ASSERT_EQ(result.code, 0) << result.message.toStdString();

    EXPECT_EQ(a->Buildings(), b->Buildings());
    EXPECT_NE(a->Buildings().at(base[0]).find("Changed by A"), std::string::npos);
    EXPECT_NE(a->Buildings().at(base[5]).find("Changed by B"), std::string::npos);
    EXPECT_EQ(ymrtest::rowsByGuid(a->path, "DataSource"), ymrtest::rowsByGuid(b->path, "DataSource"));
    EXPECT_EQ(TextureTree(*a), TextureTree(*b));
    EXPECT_EQ(TextureTree(*a).keys(), QStringList({"t1/a.dds", "t1/c.dds", "t2/b.dds", "t3/d.dds"}));
}

// The synchronise dialog's table of proposals tells what another member sent since this copy's
// last fetch (the service's own heads are asked), and nothing once it is synchronised.
TEST_F(Synchronization, TheProposalTableSeesWhatAnotherMemberSentSinceTheLastFetch)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    const auto base = a->AddBuildings(3, "Base");
    const Online online = Publish(*a, kTown, 31, "Seen");
    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);
    b->Rename(base[0], "Changed by B");
    kvo::ServiceOperationResult result = Sync(*b, online, {"master"});
    ASSERT_EQ(result.code, 0) << result.message.toStdString();

    SignIn("publisher.pia");
    kvo::KvoDocument document("Seen", kvo::toQ(a->path));
    document.SetCityModel(std::make_unique<kvo::ModelCity>(Database(*a)));
    document.GetProposalHandler().SetLister([](QStringList& names, QString&) {
        names = QStringList{"master"};
        return true;
    });
    const auto row = [&document] {
        QList<kvo::ProposalItemData> rows;
        EXPECT_TRUE(Service().GetModelManager().GetAllProposalInfo(&document, rows));
        EXPECT_EQ(rows.size(), 1);
        return rows.value(0);
    };
    kvo::ProposalItemData master = row();
    EXPECT_EQ(master.name, "master");
    EXPECT_TRUE(master.remoteChanged) << "B's commit is on the service, not yet fetched here";
    EXPECT_FALSE(master.localChanged);

    result = Sync(*a, online, {});
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    master = row();
    EXPECT_FALSE(master.remoteChanged);
    EXPECT_FALSE(master.localChanged);
}

// A synchronisation pushes its tagged empty commit, and the commit of rows under it, without
// git's push, over the plug-in's own HTTPS transfer: the service holds the commits and the tag as
// git's push would leave them, the remote-tracking branch follows, and the other member's next
// synchronisation receives every row.
TEST_F(Synchronization, CommitsOfRowsAndTaggedEmptyCommitsArePushedWithoutGit)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    const Online online = Publish(*a, kTown, 31, "Quiet town");
    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);

    SignIn("publisher.pia");
    const QString files = kvo::toQ(a->Files());
    QByteArray started;
    kvo::ServiceOperationResult result = SyncTraced(*a, online, "Nothing new", started);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    ASSERT_FALSE(started.isEmpty());
    EXPECT_FALSE(started.contains(" push ")) << "no git push";
    EXPECT_FALSE(started.contains("send-pack"));

    const QString bare = ServedRepository(online);
    ASSERT_FALSE(bare.isEmpty());
    const QString head = runGit(files, {"rev-parse", "HEAD"});
    EXPECT_EQ(runGit(bare, {"rev-parse", "master"}), head);
    EXPECT_EQ(runGit(bare, {"rev-parse", "Nimbra." + head + "^{commit}"}), head);
    EXPECT_EQ(runGit(bare, {"rev-parse", "refs/tags/Nimbra." + head}),
              runGit(files, {"rev-parse", "refs/tags/Nimbra." + head}));
    EXPECT_TRUE(runGit(bare, {"log", "-1", "--format=%s", "master"}).endsWith("Nothing%20new"));
    EXPECT_EQ(runGit(bare, {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");
    EXPECT_EQ(runGit(files, {"rev-parse", "origin/master"}), head) << "the remote-tracking branch follows";
    EXPECT_TRUE(
        runGit(files, {"reflog", "-1", "--format=%gs", "origin/master"}).startsWith("update by push"));

    // B's rows (new, changed and removed, in new and old folders) go up the same way once B has
    // A's commit (a merge commit would go through git's push).
    SignIn("author.abe");
    result = Sync(*b, online, {});
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    const QString bFiles = kvo::toQ(b->Files());
    const auto bBase = b->Buildings();
    b->AddBuildings(40, "From B");
    b->Rename(bBase.begin()->first, "Renamed by B");
    b->Remove(std::next(bBase.begin())->first);
    result = SyncTraced(*b, online, "Rows of B", started);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_FALSE(started.contains(" push ")) << "no git push";
    EXPECT_FALSE(started.contains("send-pack"));
    EXPECT_FALSE(started.contains("pack-objects"));
    const QString bHead = runGit(bFiles, {"rev-parse", "HEAD"});
    EXPECT_EQ(runGit(bFiles, {"rev-parse", "HEAD~2"}), head) << "the rows' commit and the tagged one on A's";
    EXPECT_EQ(runGit(bare, {"rev-parse", "master"}), bHead);
    EXPECT_EQ(runGit(bare, {"rev-parse", "Nimbra." + bHead + "^{commit}"}), bHead);
    EXPECT_EQ(runGit(bare, {"rev-parse", "master~1^{tree}"}), runGit(bFiles, {"rev-parse", "HEAD~1^{tree}"}));
    EXPECT_EQ(runGit(bare, {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");
    EXPECT_EQ(runGit(bFiles, {"rev-parse", "origin/master"}), bHead);

    SignIn("publisher.pia");
    result = Sync(*a, online, {"master"}, "After B");
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(a->Buildings(), b->Buildings());
    EXPECT_EQ(a->Buildings().size(), bBase.size() + 40 - 1);
    EXPECT_NE(a->Buildings().at(bBase.begin()->first).find("Renamed by B"), std::string::npos);
    EXPECT_EQ(runGit(files, {"rev-parse", "HEAD~1"}), bHead);
    EXPECT_EQ(runGit(bare, {"rev-parse", "master"}), runGit(files, {"rev-parse", "HEAD"}));
    EXPECT_EQ(runGit(bare, {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");

    // A file beside the rows is in git's objects, not in the commit's pack: git's push sends it.
    ASSERT_TRUE(QDir(files).mkpath("Resources"));
    QFile note(QDir(files).filePath("Resources/note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("beside the rows\n") > 0);
    note.close();
    a->Rename(bBase.begin()->first, "Renamed by A");
    result = SyncTraced(*a, online, "Rows and a file", started);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_TRUE(started.contains(" push ")) << "git's push";
    EXPECT_EQ(runGit(bare, {"rev-parse", "master"}), runGit(files, {"rev-parse", "HEAD"}));
    EXPECT_EQ(runGit(bare, {"show", "master:Resources/note.txt"}), "beside the rows");
    EXPECT_EQ(runGit(bare, {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");
}

// The fetch of a synchronisation goes over the plug-in's own HTTPS transfer, not git's fetch: the
// other member's rows arrive and the copy ends with the refs a fetch by git gives (every branch
// and tag of the service's repository, nothing else) and sound objects.
TEST_F(Synchronization, TheFetchGoesWithoutGitAndEndsWhereGitsWould)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    const Online online = Publish(*a, kTown, 31, "Fetched town");
    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);
    b->AddBuildings(4, "From B");
    kvo::ServiceOperationResult result = Sync(*b, online, {"master"}, "Rows of B");
    ASSERT_EQ(result.code, 0) << result.message.toStdString();

    SignIn("publisher.pia");
    const QString files = kvo::toQ(a->Files());
    QByteArray started;
    result = SyncTraced(*a, online, "Nothing of A", started);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    ASSERT_FALSE(started.isEmpty());
    EXPECT_FALSE(started.contains("fetch-pack")) << "no git fetch";
    EXPECT_FALSE(started.contains("remote-https"));
    EXPECT_TRUE(started.contains("index-pack")) << "the rows came in a pack git checked";
    EXPECT_EQ(a->Buildings(), b->Buildings());

    const QString bare = ServedRepository(online);
    ASSERT_FALSE(bare.isEmpty());
    QString served =
        runGit(bare, {"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads", "refs/tags"});
    served.replace(" refs/heads/", " refs/remotes/origin/");
    EXPECT_EQ(runGit(files, {"for-each-ref", "--format=%(objectname) %(refname)", "refs/remotes/origin/[!H]*",
                             "refs/tags"}),
              served);
    EXPECT_EQ(runGit(files, {"fsck", "--strict", "--no-dangling", "--no-progress"}), "");
}

TEST_F(Synchronization, AReaderOnlyReceivesUnderReadLocks)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    AddTextureSource(*a, "t1");
    AddTextureSource(*a, "t2");
    WriteTexture(*a, "t1", "a.dds", "online");
    const Online online = Publish(*a, kTown, 31, "Reader's town", {"t1"});

    auto r = ClonedAs("reader.rob", "r", online);
    ASSERT_TRUE(r);
    r->AddBuildings(1, "Kept local");
    WriteTexture(*r, "t2", "x.dds", "local only");
    const int notified = s_server->Notifications().size();
    kvo::SynchronizeContext context;
    context.publishProposals = QStringList({"master"});
    context.proposals = QStringList({"master"});
    const kvo::ServiceOperationResult result = Sync(*r, online, context);
    // Its local update cannot go up: told so, after receiving everything.
    EXPECT_EQ(result.code, 0x602) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains("master")) << result.message.toStdString();

    EXPECT_TRUE(context.publishProposals.isEmpty());
    EXPECT_EQ(LocksTaken(), QStringList({"R", "R"}));
    EXPECT_EQ(TextureTree(*r).value("t1/a.dds"), QByteArray("online")) << "downloads still run";
    EXPECT_EQ(Requests("PUT", "/store/"), 0);
    EXPECT_EQ(Requests("DELETE", "/store/"), 0);
    EXPECT_EQ(Requests("POST", "git-receive-pack"), 0);
    EXPECT_EQ(NotificationsSince(notified), QStringList());
    EXPECT_EQ(SizeRefreshes(), 0);

    kvo::SynchronizeContext receiving;
    receiving.proposals = QStringList({"master"});
    const kvo::ServiceOperationResult received = Sync(*r, online, receiving);
    EXPECT_EQ(received.code, 0) << "nothing asked to go up: " << received.message.toStdString();
}

TEST_F(Synchronization, AFullAccountStopsOnlyWhatWouldUpload)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    AddTextureSource(*a, "t1");
    // The repository alone is more than the account's 1000 bytes.
    const Online online = Publish(*a, kFullTown, 32, "Attic model");

    const struct
    {
        const char* name;
        const char* login;
        bool textureToUpload;
        bool publish;
        int code;
        QStringList locks;
    } cases[] = {
        {"reader with a local folder and a proposal", "reader.rob", true, true, 0, {"R", "R"}},
        {"publisher with a folder to upload", "publisher.pia", true, false, 0x806, {"R"}},
        {"publisher pushing", "publisher.pia", false, true, 0x806, {"R"}},
        {"publisher with nothing to send", "publisher.pia", false, false, 0, {"R"}},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignIn(c.login);
        auto copy = Copy(QString("copy%1").arg(i++));
        ASSERT_TRUE(copy->CloneFrom(online.url));
        if (c.textureToUpload) {
            WriteTexture(*copy, "t1", "a.dds", "local");
        }
        const QStringList publish = c.publish ? QStringList({"master"}) : QStringList();
        const kvo::ServiceOperationResult result = Sync(*copy, online, publish);
        EXPECT_EQ(result.code, c.code) << result.message.toStdString();
        if (c.code == 0x806) {
            EXPECT_EQ(result.message,
                      "You cannot sync to this account because it is full. Delete some online "
                      "content to create space.");
        }
        EXPECT_EQ(LocksTaken(), c.locks);
        EXPECT_EQ(Requests("PUT", "/store/"), 0);
        EXPECT_EQ(Requests("POST", "git-receive-pack"), 0);
    }
}

TEST_F(Synchronization, MarkedProposalsLeaveTheModelOnItsBranchAndACleanUpNeedsNoTransfer)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    const auto base = a->AddBuildings(4, "Base");
    ASSERT_TRUE(a->Repo().CreateBranch(L"P1", false));
    const Online online = Publish(*a, kTown, 31, "Branches");
    QStringList failed;
    ASSERT_TRUE(Service().GetModelManager().GetModelGitManager().PushModel(nullptr, Database(*a), {"P1"},
                                                                           failed, "Proposal", nullptr));

    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Repo().CreateLocalTrackingBranches({L"master"}, {L"origin/P1"}), 0);

    // A moves P1 online; B has local work on P1 that it keeps local, and is on master.
    SignIn("publisher.pia");
    ASSERT_TRUE(a->Repo().SwitchBranch(L"P1", nullptr));
    a->Rename(base[1], "P1 of A");
    ASSERT_TRUE(Service().GetModelManager().GetModelGitManager().PushModel(nullptr, Database(*a), {"P1"},
                                                                           failed, "P1 moved", nullptr));
    SignIn("author.abe");
    ASSERT_TRUE(b->Repo().SwitchBranch(L"P1", nullptr));
    b->Rename(base[2], "P1 of B");
    ASSERT_TRUE(b->Repo().Commit(L"B's proposal work"));
    ASSERT_TRUE(b->Repo().SwitchBranch(L"master", nullptr));
    const auto masterRows = b->Buildings();
    // A texture folder no data source uses and the service does not have: only a local clean-up.
    WriteTexture(*b, "stray", "s.dds", "left over");

    kvo::SynchronizeContext context;
    context.proposals = QStringList({"P1"});
    const kvo::ServiceOperationResult result = Sync(*b, online, context);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();

    const QString files = kvo::toQ(b->Files());
    EXPECT_EQ(runGit(files, {"branch", "--show-current"}), "master");
    EXPECT_EQ(b->Buildings(), masterRows) << "the open model shows master";
    EXPECT_EQ(runGit(files, {"rev-parse", "P1^{tree}"}), runGit(files, {"rev-parse", "P1~1^{tree}"}))
        << "P1 ends in an empty commit";
    EXPECT_EQ(runGit(files, {"log", "-1", "--format=%P", "P1~1"}).count(' '), 1) << "on top of the merge";
    EXPECT_FALSE(QDir(Textures(*b) + "stray").exists());
    EXPECT_EQ(LocksTaken(), QStringList({"R", "W"}));
}

TEST_F(Synchronization, FailuresBeforeTheServiceIsAsked)
{
    SignIn("author.abe");
    kvo::ModelSynchronizeManager& manager = Service().GetModelManager().GetModelSynchronizeManager();
    try {
        manager.SynchronizeModel(nullptr);
        FAIL() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x101);
        EXPECT_EQ(e.message(), L"Synchronize information is missing.");
    }

    auto local = Copy("local");
    ASSERT_TRUE(local->Create());
    local->AddBuildings(1, "Never published");
    const struct
    {
        const char* name;
        bool database;
        int code;
        QString message;
    } cases[] = {
        {"no database", false, 0xC06, "Unable to open model \"Nowhere\"."},
        {"no origin", true, 0xF03, "Unable to get model information for \"Nowhere\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::SynchronizeContext context;
        context.modelName = "Nowhere";
        context.groupId = 31;
        context.modelId = 1;
        if (c.database) {
            context.database = Database(*local);
        }
        s_server->ClearLog();
        const kvo::ServiceOperationResult result = manager.SynchronizeModel(&context);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(LocksTaken(), QStringList());
    }
}

// Every file below a folder, by relative path, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile in(it.next());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << in.fileName().toStdString();
        files.insert(QDir(folder).relativeFilePath(in.fileName()), in.readAll());
    }
    return files;
}

TEST_F(Synchronization, ALinkPushedByAnotherMemberLeadsNoFileOperationOutOfTheModel)
{
    // The victim's own folder outside the model, with a folder named like a data source.
    const QString home = m_dir.filePath("home");
    QDir().mkpath(home + "/t9");
    for (const auto& file : {std::make_pair(QString("letter.txt"), QByteArray("private")),
                             std::make_pair(QString("t9/secret.dds"), QByteArray("the victim's own"))}) {
        QFile out(home + "/" + file.first);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    const QMap<QString, QByteArray> homeBefore = filesBelow(home);

    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(2, "Base");
    AddTextureSource(*a, "t1");
    WriteTexture(*a, "t1", "a.dds", "online");
    const Online online = Publish(*a, kTown, 31, "Linked", {"t1"});

    auto victim = ClonedAs("author.abe", "victim", online);
    ASSERT_TRUE(victim);
    ASSERT_EQ(Sync(*victim, online, {}).code, 0);

    // Another member commits the texture folder as a link to the victim's folder, with a data
    // source named like the folder there, and it lands in the model's repository unchecked.
    auto x = Copy("x");
    ASSERT_TRUE(x->CloneFrom(online.url));
    AddTextureSource(*x, "t9");
    ASSERT_TRUE(x->Repo().Commit(L"A texture source"));
    const QString xFiles = kvo::toQ(x->Files());
    ASSERT_TRUE(QDir(Textures(*x)).removeRecursively());
    QDir().mkpath(xFiles + "Resources");
    ASSERT_TRUE(QFile::link(home, QDir::cleanPath(Textures(*x))));
    runGit(xFiles, {"add", "-f", "Resources/TerrainTextures"});
    runGit(xFiles, {"-c", "user.name=X", "-c", "user.email=x@nimbra.test", "commit", "-q", "-m", "Link"});
    const QString bare = ServedRepository(online);
    ASSERT_FALSE(bare.isEmpty());
    runGit(bare, {"fetch", "-q", xFiles, "master:master"});

    kvo::ServiceOperationResult result = Sync(*victim, online, {"master"});
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.message.contains("\"Resources/TerrainTextures\" is a symbolic link"))
        << result.message.toStdString();
    EXPECT_EQ(filesBelow(home), homeBefore) << "nothing outside the model changed";
    EXPECT_FALSE(QFileInfo(QDir::cleanPath(Textures(*victim))).isSymLink());
    EXPECT_EQ(TextureTree(*victim).keys(), QStringList({"t1/a.dds"}));
    EXPECT_EQ(Requests("PUT", "/store/"), 0);
    EXPECT_EQ(Requests("DELETE", "/store/"), 0);
    EXPECT_TRUE(Service()
                    .GetModelManager()
                    .GetModelRasterManager()
                    .GetRemoteRasterFileList(online.access, online.model, "t9")
                    .isEmpty());

    // A fresh download of the model is refused as clearly, not a success without textures.
    kvo::DownloadContext download;
    download.accessInfo = online.access;
    download.modelInfo = online.model;
    download.targetFolder = m_dir.filePath("fresh");
    download.targetName = "Town";
    download.openAfterDownload = false;
    result = Service().GetModelManager().GetModelDownloadManager().DownloadModel(&download);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.message.contains("symbolic link")) << result.message.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("fresh/Town.sqlite")));
    EXPECT_EQ(filesBelow(home), homeBefore);
}

TEST_F(Synchronization, LinksInTheLocalTextureFolderAreNeverFollowed)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(2, "Base");
    AddTextureSource(*a, "t1");
    AddTextureSource(*a, "t2");
    WriteTexture(*a, "t1", "a.dds", "online");
    const Online online = Publish(*a, kTown, 31, "Local links", {"t1"});

    // What an older copy may hold: the texture root, a texture folder or a texture file as a link
    // to the user's own files.
    const struct
    {
        const char* name;
        const char* link;   // below the texture root; empty: the root itself
        const char* target; // below home
    } cases[] = {
        {"the texture root", "", ""},
        {"a folder to download into", "t1", "t9"},
        {"a folder to upload from", "t2", "t9"},
        {"a file to upload", "t2/b.dds", "t9/secret.dds"},
    };
    SignIn("author.abe");
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = m_dir.filePath(QString("home%1").arg(i));
        QDir().mkpath(home + "/t9");
        QFile secret(home + "/t9/secret.dds");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("the user's own");
        secret.close();
        const QMap<QString, QByteArray> before = filesBelow(home);

        auto copy = Copy(QString("copy%1").arg(i++));
        ASSERT_TRUE(copy->CloneFrom(online.url));
        const QString link = QDir::cleanPath(Textures(*copy) + c.link);
        QDir().mkpath(QFileInfo(link).absolutePath());
        ASSERT_TRUE(QFile::link(QDir::cleanPath(home + "/" + c.target), link));

        const kvo::ServiceOperationResult result = Sync(*copy, online, {});
        EXPECT_NE(result.code, 0);
        EXPECT_TRUE(result.message.contains("symbolic link")) << result.message.toStdString();
        EXPECT_EQ(filesBelow(home), before);
        EXPECT_EQ(Requests("PUT", "/store/"), 0);
        EXPECT_EQ(Requests("DELETE", "/store/"), 0);
    }
}

TEST_F(Synchronization, TexturesOfAProposalAloneAreKeptThroughPublishDownloadAndSynchronisation)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    AddTextureSource(*a, "t1");
    WriteTexture(*a, "t1", "a.dds", "on master");
    ASSERT_TRUE(a->Repo().Commit(L"Base"));
    ASSERT_TRUE(a->Repo().CreateBranch(L"P1", true));
    AddTextureSource(*a, "p1");
    WriteTexture(*a, "p1", "p.dds", "only the proposal uses it");
    ASSERT_TRUE(a->Repo().Commit(L"The proposal's texture"));
    ASSERT_TRUE(a->Repo().SwitchBranch(L"master", nullptr));

    kvo::PublishContext publish;
    publish.document = nullptr;
    publish.database = Database(*a);
    publish.accessInfo = Access(kTown, 31);
    publish.databasePath = a->path;
    publish.modelInfo.SetModelName("Proposal town");
    publish.modelInfo.SetGroupId(31);
    publish.sendNotification = false;
    publish.proposals = QStringList({"P1"});
    kvo::ServiceOperationResult result =
        Service().GetModelManager().GetModelPublishManager().PublishModel(&publish);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    Online online;
    online.access = publish.accessInfo;
    online.model = publish.modelInfo;
    online.url = "https://" + s_server->Host() + online.model.GetModelUrlPath();
    kvo::ModelRasterManager& raster = Service().GetModelManager().GetModelRasterManager();
    EXPECT_EQ(raster.GetRemoteRasterFileList(online.access, online.model, "p1").size(), 1)
        << "the publish uploads the proposal's folder";

    SignIn("author.abe");
    kvo::DownloadContext download;
    download.accessInfo = online.access;
    download.modelInfo = online.model;
    download.targetFolder = m_dir.filePath("b");
    download.targetName = "Town";
    download.openAfterDownload = false;
    result = Service().GetModelManager().GetModelDownloadManager().DownloadModel(&download);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    auto b = Copy("b");
    ASSERT_TRUE(b->Open());
    EXPECT_EQ(TextureTree(*b), TextureTree(*a));

    const QStringList both = {"p1/p.dds", "t1/a.dds"};
    for (const auto& [login, copy] :
         {std::make_pair("author.abe", b.get()), std::make_pair("publisher.pia", a.get())}) {
        SCOPED_TRACE(login);
        SignIn(login);
        result = Sync(*copy, online, {});
        ASSERT_EQ(result.code, 0) << result.message.toStdString();
        EXPECT_EQ(TextureTree(*copy).keys(), both);
        EXPECT_EQ(Requests("DELETE", "/store/"), 0);
        EXPECT_EQ(raster.GetRemoteRasterFileList(online.access, online.model, "p1").size(), 1);
    }
}

TEST_F(Synchronization, AReaderReceivesTexturesWhoseRecordIsBehindAndWritesNoRecord)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(2, "Base");
    AddTextureSource(*a, "t1");
    WriteTexture(*a, "t1", "a.dds", "online");
    const Online online = Publish(*a, kTown, 31, "Stale record", {"t1"});
    // The folder's record is a month behind its objects (an older client wrote it).
    kvo::ModelResourceManager& resources = Service().GetModelManager().GetModelResourceManager();
    QList<kvo::ModelResourceInfo> records =
        resources.ListModelResources(online.access, true, online.model.GetModelId());
    ASSERT_EQ(records.size(), 1);
    records[0].SetResourceModificationDate(QDateTime::currentDateTimeUtc().addDays(-30));
    resources.UpdateModelResource(online.access, true, records[0]);

    auto r = ClonedAs("reader.rob", "r", online);
    ASSERT_TRUE(r);
    const kvo::ServiceOperationResult result = Sync(*r, online, {});
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(TextureTree(*r).value("t1/a.dds"), QByteArray("online"));
    // No record was changed: the model-resource route saw its listing alone.
    EXPECT_EQ(NimbraLocal::LoggedOperations(s_server->RequestLog(), "/modelresource", {"listmodelresources"}),
              QStringList());
}

TEST_F(Synchronization, ADatabaseOutOfStepWithItsRepositoryIsReportedAndNothingIsSent)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    const Online online = Publish(*a, kTown, 31, "Out of step");

    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);
    b->AddBuildings(1, "Local");
    // The database says it reflects a commit that its repository lacks (a copy put back from
    // elsewhere): they cannot be brought together without losing rows.
    b->db.Close();
    ymrtest::execSql(b->path, "INSERT OR REPLACE INTO ymr_git_state (key, value) VALUES ('head', '" +
                                  std::string(40, 'a') + "');");
    ASSERT_TRUE(b->Open());
    const auto rows = b->Buildings();

    const int notified = s_server->Notifications().size();
    const kvo::ServiceOperationResult result = Sync(*b, online, {"master"}, "Should not go");
    EXPECT_EQ(result.code, 0xF03);
    EXPECT_TRUE(
        result.message.startsWith("Unable to get model information for \"Out of step\": The model database"))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains("out of step and cannot be brought together"))
        << result.message.toStdString();
    EXPECT_EQ(Requests("POST", "git-receive-pack"), 0);
    EXPECT_EQ(NotificationsSince(notified), QStringList());
    EXPECT_EQ(b->Buildings(), rows) << "no row lost";
}

} // namespace

// An Author names a texture data source "../../../../secret" and records a folder of that name,
// which leads out of the model's texture folder to a folder of the user's: the service refuses
// such a record now, and one it holds from before breaks nobody's synchronisation or download.
// The folder is skipped with a warning naming it and who recorded it, nothing outside the model
// is touched, and the rest of the textures goes on as before.
TEST_F(Synchronization, AFolderNameThatIsNoPlainNameIsSkippedWithAWarning)
{
    const QString hostile = QStringLiteral("../../../../secret");
    // Where that name leads from the copy's texture folder: a folder of the user's own.
    const QString secret = m_dir.filePath("secret");
    ASSERT_TRUE(QDir().mkpath(secret));
    {
        QFile letter(secret + "/letter.txt");
        ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
        letter.write("private");
    }
    const QMap<QString, QByteArray> secretBefore = filesBelow(secret);
    auto a = CreatedAs("author.abe", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(2, "Base");
    AddTextureSource(*a, "t1");
    WriteTexture(*a, "t1", "a.dds", "online");
    SignIn("publisher.pia");
    const Online online = Publish(*a, kTown, 31, "Hostile", {"t1"});

    SignIn("author.abe");
    kvo::ModelResourceInfo record;
    record.SetModelId(online.model.GetModelId());
    record.SetResourceName(hostile);
    record.SetResourceModificationDate(QDateTime::currentDateTimeUtc());
    s_server->ClearLog();
    try {
        kvo::ModelResourceManager().AddModelResource(online.access, true, record);
        ADD_FAILURE() << "the service took a resource named " << hostile.toStdString();
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0xC08);
    }
    const QJsonArray refusal = s_server->RequestLog();
    QStringList since;
    for (const QJsonValue& v : refusal) {
        const QJsonObject entry = v.toObject();
        since << QString("%1 %2 %3")
                     .arg(entry.value("Method").toString(), entry.value("Path").toString(),
                          QString::number(entry.value("Status").toInt()));
    }
    EXPECT_EQ(refusal.last().toObject().value("Status").toInt(), 400) << since.join('\n').toStdString();

    // The record as the service kept it before it refused such names, with the data source.
    ASSERT_TRUE(ymrtest::execSql(
        kvo::fromQ(s_server->StateDir() + "/nimbra.sqlite"),
        QString("INSERT INTO model_resources(model_id, name, resource_modified_at, created_at, modified_at, "
                "modified_by) VALUES (%1, '%2', 1700000000, 1700000000, 1700000000, 'author.abe');")
            .arg(online.model.GetModelId())
            .arg(hostile)
            .toStdString()));
    AddTextureSource(*a, hostile);
    ASSERT_TRUE(a->Repo().Commit(L"A hostile texture source"));

    kvo::SynchronizeContext context;
    context.publishProposals = QStringList{"master"};
    context.proposals = QStringList{"master"};
    const kvo::ServiceOperationResult synced = Sync(*a, online, context);
    EXPECT_EQ(synced.code, 0) << synced.message.toStdString();
    ASSERT_EQ(context.warnings.size(), 1) << context.warnings.join('\n').toStdString();
    EXPECT_TRUE(context.warnings[0].contains(hostile)) << context.warnings[0].toStdString();
    EXPECT_TRUE(context.warnings[0].contains("author.abe")) << context.warnings[0].toStdString();

    // A Reader's download takes the model and its good folder, and says what it left out.
    SignIn("reader.rob");
    kvo::DownloadContext download;
    download.accessInfo = online.access;
    download.modelInfo = online.model;
    download.targetFolder = m_dir.filePath("fresh");
    download.targetName = "Town";
    download.openAfterDownload = false;
    const kvo::ServiceOperationResult downloaded =
        Service().GetModelManager().GetModelDownloadManager().DownloadModel(&download);
    EXPECT_EQ(downloaded.code, 0) << downloaded.message.toStdString();
    ASSERT_EQ(download.warnings.size(), 1);
    EXPECT_TRUE(download.warnings[0].contains(hostile) && download.warnings[0].contains("author.abe"))
        << download.warnings[0].toStdString();
    QFile texture(m_dir.filePath("fresh/Town.files/Resources/TerrainTextures/t1/a.dds"));
    ASSERT_TRUE(texture.open(QIODevice::ReadOnly));
    EXPECT_EQ(texture.readAll(), "online");
    EXPECT_EQ(filesBelow(secret), secretBefore);
}

// A run that only receives textures pushes its proposals while they download. Each outcome is
// said: both done as without the overlap; a failed download after the push went up names the
// failure and the updates sent (the group is told of them); both failed names both; a failed
// push alone is the push's failure with the textures in place. A run that also uploads pushes only
// after its transfers: a failed download there sends nothing.
TEST_F(Synchronization, APushBesideDownloadsSaysEachOutcome)
{
    auto a = CreatedAs("publisher.pia", "a");
    ASSERT_TRUE(a);
    a->AddBuildings(3, "Base");
    AddTextureSource(*a, "t1");
    WriteTexture(*a, "t1", "a.dds", "first a");
    const Online online = Publish(*a, kTown, 31, "Overlap town");
    auto b = ClonedAs("author.abe", "b", online);
    ASSERT_TRUE(b);
    ASSERT_EQ(Sync(*b, online, {}).code, 0);
    const QString bare = ServedRepository(online);
    ASSERT_FALSE(bare.isEmpty());
    const QString bFiles = kvo::toQ(b->Files());
    const QString receivePack = online.model.GetModelUrlPath() + "/git-receive-pack";
    // The folder's objects, not their listing.
    const QString keys = online.model.GetRasterUrlPath();
    const QString objects = online.model.GetRasterUrlRoot() + "/" + keys + "/t1/*";

    const struct
    {
        const char* name;
        bool failDownloads;
        bool failPush;
        bool upload;
        int code;
        bool pushed;
        bool texturesArrive;
    } cases[] = {
        {"both succeed", false, false, false, 0, true, true},
        {"the downloads fail", true, false, false, 0xC0E, true, false},
        {"both fail", true, true, false, 0xC0E, false, false},
        {"the push fails", false, true, false, 0xA03, false, true},
        {"the downloads fail with an upload to make", true, false, true, 0xC0E, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A adds a newer texture; B has it to download and a row to push. Store dates are whole
        // seconds: each upload goes in a second of its own, else the folder looks unchanged.
        QThread::msleep(1100);
        SignIn("publisher.pia");
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60 * ++n);
        ASSERT_TRUE(kvo::ServiceUtil::SetTimestamp(
            WriteTexture(*a, "t1", QString("n%1.dds").arg(n), QByteArray(20000, char('a' + n))), later,
            false));
        ASSERT_TRUE(kvo::ServiceUtil::SetTimestamp(Textures(*a) + "t1", later, true));
        ASSERT_EQ(Sync(*a, online, {}).code, 0);

        SignIn("author.abe");
        b->Rename(b->Buildings().begin()->first, QString("Changed %1").arg(n).toStdString());
        if (c.upload) {
            AddTextureSource(*b, "u1");
            WriteTexture(*b, "u1", "u.dds", "to upload");
        }
        s_server->ClearFaults();
        if (c.failDownloads) {
            s_server->AddFault({{"Method", "GET"}, {"Path", objects}, {"Status", 500}});
        }
        if (c.failPush) {
            s_server->AddFault({{"Method", "POST"}, {"Path", receivePack}, {"Status", 500}});
        }
        const QString servedBefore = runGit(bare, {"rev-parse", "master"});
        const int notified = s_server->Notifications().size();
        const kvo::ServiceOperationResult result = Sync(*b, online, {"master"}, QString("Run %1").arg(n));
        s_server->ClearFaults();

        EXPECT_EQ(result.code, c.code) << result.message.toStdString();
        const QString served = runGit(bare, {"rev-parse", "master"});
        if (c.pushed) {
            EXPECT_EQ(served, runGit(bFiles, {"rev-parse", "HEAD"}));
            EXPECT_EQ(NotificationsSince(notified).size(), 1);
        } else {
            EXPECT_EQ(served, servedBefore);
            EXPECT_TRUE(NotificationsSince(notified).isEmpty());
        }
        EXPECT_EQ(TextureTree(*b).value(QString("t1/n%1.dds").arg(n)),
                  c.texturesArrive ? QByteArray(20000, char('a' + n)) : QByteArray());
        if (c.failDownloads) {
            // The service's answer had no body: the message says what it was and for which file.
            EXPECT_TRUE(result.message.startsWith("Failed to download raster files. The service answered "
                                                  "HTTP 500 for \""))
                << result.message.toStdString();
            EXPECT_EQ(result.message.endsWith("The local updates of master were sent to the service."),
                      c.pushed)
                << result.message.toStdString();
        }
        if (c.failPush) {
            EXPECT_TRUE(result.message.contains("Unable to update the service with local changes"))
                << result.message.toStdString();
        }
        if (c.code == 0) {
            EXPECT_EQ(TextureTree(*b), TextureTree(*a));
            QMutexLocker lock(&m_progressMutex);
            QStringList descriptions;
            for (const auto& step : m_progress) {
                if (descriptions.isEmpty() || descriptions.last() != step.first) {
                    descriptions << step.first;
                }
            }
            EXPECT_TRUE(descriptions.contains("Sending local updates to service..."));
            EXPECT_EQ(m_progress.last().second, kTotal);
        }
    }
}
