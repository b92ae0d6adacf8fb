// Publishing a local model to nimbra-local: what the service, the repository and the group get,
// and how every failure or cancel leaves the service and the local model as they were before the
// run (and only what the run made is undone).
#include "support/LogCapture.h"
#include "support/ModelCopy.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/Managers/Model/ModelPublishManager.h"
#include "service_plugin/Managers/SecurityManager.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Progress.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

using ymrtest::ModelCopy;
using ymrtest::NimbraLocal;

namespace {

const char* const kAccount = "0123456789abcdef0123456789abcdef";
const char* const kFullAccount = "fedcba9876543210fedcba9876543210";
const qint64 kTotal = 1000000000;

// The flow's own progress report as the host sees it: its descriptions and values, and a cancel
// requested on it when a chosen description or value shows.
class FlowProgress
{
public:
    explicit FlowProgress(const QString& cancelAt = QString(), qint64 cancelValue = -1)
        : m_cancelAt(cancelAt.toStdWString()), m_cancelValue(cancelValue)
    {
        kvo::Progress::Listener listener;
        listener.started = [this](const kvo::Progress& p) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_flow && p.description() == L"Collecting model information...") {
                m_flow = &p;
                m_descriptions << QString::fromStdWString(p.description());
            }
        };
        listener.changed = [this](const kvo::Progress& p) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (&p != m_flow) {
                return;
            }
            const QString description = QString::fromStdWString(p.description());
            if (m_descriptions.last() != description) {
                m_descriptions << description;
            }
            if (m_values.isEmpty() || m_values.last() != p.value()) {
                m_values << p.value();
            }
            if ((!m_cancelAt.empty() && p.description() == m_cancelAt) ||
                (m_cancelValue >= 0 && p.value() == m_cancelValue)) {
                const_cast<kvo::Progress&>(p).requestCancel();
            }
        };
        listener.finished = [this](const kvo::Progress& p) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (&p == m_flow) {
                m_flow = nullptr;
            }
        };
        kvo::Progress::SetListener(listener);
    }
    ~FlowProgress() { kvo::Progress::SetListener({}); }

    QStringList Descriptions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_descriptions;
    }
    QList<qint64> Values() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    const kvo::Progress* m_flow = nullptr;
    QStringList m_descriptions;
    QList<qint64> m_values;
    std::wstring m_cancelAt;
    qint64 m_cancelValue;
};

class ModelPublishTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_server = new NimbraLocal(QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/publish.json"));
        // The undo's role check asks the service for the user's group membership.
        kvo::GroupUserManager::InstallSecurityLookups();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        kvo::GitEnvironment::Clear();
        kvo::SecurityManager::SetGroupUserLookups(nullptr, nullptr);
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->IsRunning()) << s_server->Error().toStdString();
        s_server->ClearFaults();
        s_server->ClearLog();
        Prepare();
    }

    // Signed in as the group's publisher, a new local model of 12 buildings and a proposal.
    void Prepare()
    {
        s_server->ClearFaults();
        signIn("publisher.pia", "pia-pass");
        m_copy.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        m_copy = std::make_unique<ModelCopy>(m_dir->path());
        NextName();
        ASSERT_TRUE(m_copy->Create());
        m_copy->AddBuildings(12, "House");
        // Two texture folders that data sources name, and one that none does.
        ASSERT_TRUE(ymrtest::execSql(m_copy->path, dataSource(kTexA) + dataSource(kTexB)));
        writeTexture(kTexA, "a.dds", "first tile");
        writeTexture(kTexA, "b.dds", QByteArray(40000, 'b'));
        writeTexture(kTexB, "c.png", "second folder");
        writeTexture("orphan", "x.dds", "no data source");
        ASSERT_TRUE(m_copy->Repo().Commit(L"Model"));
        ASSERT_TRUE(m_copy->Repo().CreateBranch(L"Plan_B", true));
        m_copy->AddBuildings(2, "Proposed");
        ASSERT_TRUE(m_copy->Repo().Commit(L"Proposal"));
        ASSERT_TRUE(m_copy->Repo().SwitchBranch(L"master", nullptr));
    }
    void TearDown() override
    {
        m_copy.reset();
        m_session.reset();
    }

    // The server lives for the whole suite: every publish gets a name of its own.
    void NextName()
    {
        static int s_models = 0;
        m_name = QString("Town %1").arg(++s_models);
    }

    void signIn(const QString& login, const QString& password)
    {
        const NimbraLocal::Session session = s_server->SignIn(login, password);
        ASSERT_TRUE(session.IsValid()) << login.toStdString();
        m_session.reset();
        m_session = std::make_unique<ymrtest::TestSession>(session, login);
        // What the plug-in gives every git child of a signed-in user.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        kvo::GitEnvironment::Set("GIT_SSL_CAINFO", NimbraLocal::CertificatePath());
        kvo::GitEnvironment::Set("WRGAPUN", login + "." + QString::fromUtf8(session.token));
        kvo::GitEnvironment::Set("WRGAPPW", QString::fromUtf8(session.secret));
    }

    static std::string dataSource(const char* guid)
    {
        return std::string("INSERT INTO DataSource(GUID, Name, TargetClassName) VALUES ('") + guid +
               "', 'imagery', 'TerrainTextures');";
    }
    void writeTexture(const QString& folder, const QString& file, const QByteArray& bytes)
    {
        const QString dir = kvo::toQ(m_copy->Files()) + "/Resources/TerrainTextures/" + folder;
        QDir().mkpath(dir);
        QFile out(dir + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    kvo::PublishContext Context(const QString& account = kAccount, int group = 7) const
    {
        kvo::PublishContext context;
        context.document = nullptr;
        context.database = std::shared_ptr<kvo::Database>(&m_copy->db, [](kvo::Database*) {});
        context.accessInfo = kvo::AccessInfo("Test Town", s_server->Host(), account);
        context.accessInfo.SetGroupId(group);
        context.databasePath = m_copy->path;
        context.modelInfo.SetModelName(m_name);
        context.modelInfo.SetModelDescription("First version");
        context.modelInfo.SetGroupId(group);
        context.sendNotification = true;
        context.proposals = QStringList{"Plan_B", "master"};
        return context;
    }

    // One column of the service's records, in row order.
    static QStringList serviceRows(const QString& sql)
    {
        QStringList rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(QDir(s_server->StateDir()).filePath("nimbra.sqlite").toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }
    static QStringList modelNames()
    {
        return serviceRows("SELECT group_id || ':' || model_name FROM models ORDER BY model_id");
    }
    // Files the object store holds (relative to its folder), sorted.
    static QStringList storedObjects()
    {
        QStringList files;
        const QDir root(QDir(s_server->StateDir()).filePath("objects"));
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << root.relativeFilePath(it.next());
        }
        files.sort();
        return files;
    }
    // What the undo reported when it could not clean up.
    std::string warnings() const
    {
        std::string text;
        for (const ymrtest::LogLine& line : m_log.lines()) {
            if (line.level >= log4cplus::WARN_LOG_LEVEL) {
                text += line.message + "\n";
            }
        }
        return text;
    }
    QString remotes() const { return ymrtest::runGit(kvo::toQ(m_copy->Files()), {"remote", "-v"}); }
    // The lock calls the run made, as "<method> <last path segment kind>".
    static QStringList lockCalls()
    {
        QStringList calls;
        for (const QJsonValue& v : s_server->RequestLog()) {
            const QString path = v.toObject().value("Path").toString();
            if (path.contains("/lock")) {
                calls << v.toObject().value("Method").toString() + (path.endsWith("/lock") ? "" : " id");
            }
        }
        return calls;
    }

    static constexpr const char* kTexA = "6c1f2c9e-0d3b-4b8e-9a51-0f3f1c2d7a10";
    static constexpr const char* kTexB = "a2d4e6f8-1b3c-4d5e-8f70-9a1b2c3d4e5f";

    static NimbraLocal* s_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ymrtest::TestSession> m_session;
    std::unique_ptr<ModelCopy> m_copy;
    QString m_name;
    kvo::ModelManager m_models;
    ymrtest::LogCapture m_log;
};

NimbraLocal* ModelPublishTest::s_server = nullptr;

} // namespace

TEST_F(ModelPublishTest, ThePublishedModelHasItsRepositoryTexturesRecordsAndNews)
{
    FlowProgress progress;
    kvo::PublishContext context = Context();
    const auto rows = m_copy->Buildings();
    const kvo::ServiceOperationResult result = m_models.GetModelPublishManager().PublishModel(&context);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_TRUE(result.message.isEmpty());

    // The context holds the service's record of the new model.
    const kvo::ModelInfo& model = context.modelInfo;
    ASSERT_GT(model.GetModelId(), 0);
    EXPECT_EQ(model.GetModelName(), m_name);
    EXPECT_EQ(modelNames().last(), "7:" + m_name);
    const QString url = "https://" + s_server->Host() + model.GetModelUrlPath();
    EXPECT_EQ(ymrtest::runGit(kvo::toQ(m_copy->Files()), {"remote", "get-url", "origin"}), url);

    // Both branches went up, each topped by the tagged commit; a clone has the same rows.
    // The askpass program answers only for the origin the command names.
    QProcessEnvironment origin;
    origin.insert("WRGAPORIGIN", "https://" + s_server->Host());
    const kvo::GitResult listed = kvo::GitProcess::Run(
        kvo::toQ(m_copy->Files()), {"ls-remote", "--heads", "origin"}, QByteArray(), origin);
    ASSERT_TRUE(listed.Ok()) << listed.ErrorText().toStdString();
    const QString heads = QString::fromUtf8(listed.out).trimmed();
    EXPECT_TRUE(heads.contains("refs/heads/master")) << heads.toStdString();
    EXPECT_TRUE(heads.contains("refs/heads/Plan_B")) << heads.toStdString();
    EXPECT_EQ(heads.count('\n'), 1) << "\"master\" once";
    QDir(m_dir->path()).mkdir("clone");
    ModelCopy clone(m_dir->filePath("clone"));
    ASSERT_TRUE(clone.CloneFrom(url));
    EXPECT_EQ(clone.Buildings(), rows);

    // The two texture folders are stored with a record each; the orphan folder stayed home.
    const QString prefix = QString("terrain/%1/7/%2/").arg(kAccount).arg(model.GetModelId());
    QStringList objects = storedObjects();
    EXPECT_EQ(objects.size(), 3) << objects.join(' ').toStdString();
    EXPECT_EQ(objects.filter("orphan").size(), 0);
    EXPECT_EQ(serviceRows(QString("SELECT name FROM model_resources WHERE model_id = %1 ORDER BY name")
                              .arg(model.GetModelId())),
              (QStringList{kTexA, kTexB}));

    // The group is told once with the model's name and description.
    const QJsonArray news = s_server->Notifications();
    ASSERT_FALSE(news.isEmpty());
    EXPECT_EQ(news.last().toObject().value("Message").toString(),
              m_name + " has been published. Description: First version");
    EXPECT_EQ(news.last().toObject().value("GroupId").toInt(), 7);

    // Locked for writing while working, released at the end.
    const QStringList locks = lockCalls();
    ASSERT_FALSE(locks.isEmpty());
    EXPECT_EQ(locks.first(), "POST");
    EXPECT_EQ(locks.last(), "DELETE id");

    // The flow's steps in order; the texture upload names each file on the same report.
    QStringList steps = progress.Descriptions();
    EXPECT_EQ(steps.filter(QRegularExpression("^Uploading \\(\\d of 3\\) ")).size(), 3);
    steps = steps.filter(QRegularExpression("^(?!Uploading \\()"));
    EXPECT_EQ(steps,
              (QStringList{"Collecting model information...", "Allocating resources on the account...",
                           "Uploading model...", "Uploading raster data...", "Sending notification..."}));
    const QList<qint64> values = progress.Values();
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(values.contains(kTotal / 100));
    EXPECT_TRUE(values.contains(150000000));
    EXPECT_TRUE(values.contains(990000000));
    EXPECT_EQ(values.last(), kTotal);

    // Disconnecting removes "origin"; a second time there is nothing to remove.
    m_models.GetModelPublishManager().ResetModelPublishStatus(nullptr, context.database);
    EXPECT_EQ(remotes(), "");
    EXPECT_NO_THROW(m_models.GetModelPublishManager().ResetModelPublishStatus(nullptr, context.database));
}

TEST_F(ModelPublishTest, WithoutTexturesOrAWorkingNotificationThePublishStillSucceeds)
{
    QDir(kvo::toQ(m_copy->Files()) + "/Resources/TerrainTextures").removeRecursively();
    s_server->AddFault({{"Path", "/api/account/@me/notification*"}, {"Status", 500}});
    const int newsBefore = s_server->Notifications().size();
    const QStringList objectsBefore = storedObjects();
    FlowProgress progress;
    kvo::PublishContext context = Context();
    context.modelInfo.SetModelName("Bare town");
    const kvo::ServiceOperationResult result = m_models.GetModelPublishManager().PublishModel(&context);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(s_server->Notifications().size(), newsBefore);
    EXPECT_EQ(storedObjects(), objectsBefore);
    EXPECT_FALSE(progress.Descriptions().contains("Uploading raster data..."));
    const QList<qint64> values = progress.Values();
    const int pushed = values.indexOf(150000000);
    ASSERT_GE(pushed, 0);
    EXPECT_EQ(values.value(pushed + 1), 990000000) << "no upload: from 15 % straight to 99 %";
}

TEST_F(ModelPublishTest, AFailedPublishUndoesOnlyWhatItMade)
{
    const QString samePrefix = "Unable to publish the model to this group. A model with the same name";
    struct Case
    {
        const char* name;
        std::function<void(kvo::PublishContext&, ModelPublishTest&)> arrange;
        int code;
        QString message; // exact, or the start of it when it ends with "..."
        QString originBefore;
    };
    const QString lockPath = QString("/api/account/%1/model/*").arg(kAccount);
    const std::vector<Case> cases = {
        {"name taken; the context names the existing model",
         [](kvo::PublishContext& c, ModelPublishTest&) {
             c.modelInfo.SetModelName("Harbour");
             c.modelInfo.SetModelId(70);
         },
         0xC07, "Unable to publish the model to this group. A model with the same name already exists.", ""},
        {"account full",
         [](kvo::PublishContext& c, ModelPublishTest&) {
             c.accessInfo.SetAccountId(kFullAccount);
             c.accessInfo.SetGroupId(9);
             c.modelInfo.SetGroupId(9);
         },
         0xC07,
         "You cannot publish to this account because it is full. Delete some online content to create space.",
         ""},
        {"the role may not create models",
         [](kvo::PublishContext&, ModelPublishTest& t) { t.signIn("author.abe", "abe-pass"); }, 0xC07,
         "Unable to publish the model. An error has occurred: ...", ""},
        {"no service host",
         [](kvo::PublishContext& c, ModelPublishTest&) { c.accessInfo.SetServiceHost(""); }, 0x102,
         "The service URL is invalid.", ""},
        {"model locked by someone else",
         [lockPath](kvo::PublishContext&, ModelPublishTest&) {
             s_server->AddFault({{"Method", "POST"},
                                 {"Path", lockPath},
                                 {"Status", 409},
                                 {"ContentType", "application/json"},
                                 {"Body", R"({"ErrorCode": 3072, "Message": "Locked by Abe"})"},
                                 {"Count", 1}});
         },
         0xC00, "...", ""},
        {"service repository down",
         [](kvo::PublishContext&, ModelPublishTest&) {
             s_server->AddFault({{"Path", "/git/*"}, {"Status", 503}});
         },
         0xA03, "Failed to publish model to the account: ...", ""},
        // Refused before anything is made online: a second online model would be refused its remote.
        {"the model has an origin already",
         [](kvo::PublishContext&, ModelPublishTest& t) {
             ASSERT_EQ(t.m_copy->Repo().AddRemote(L"https://elsewhere.invalid/git/1/2", L"origin"), 0);
         },
         0xA02, "The model is published already; synchronize it instead.",
         "https://elsewhere.invalid/git/1/2"},
    };
    // One local model for every case: each failure must leave it as it was for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_server->ClearFaults();
        signIn("publisher.pia", "pia-pass");
        NextName();
        kvo::PublishContext context = Context();
        c.arrange(context, *this);
        const kvo::ModelInfo given = context.modelInfo;
        const QStringList modelsBefore = modelNames();
        const QStringList objectsBefore = storedObjects();
        const auto rows = m_copy->Buildings();

        const kvo::ServiceOperationResult result = m_models.GetModelPublishManager().PublishModel(&context);
        EXPECT_EQ(result.code, c.code) << result.message.toStdString();
        if (c.message.endsWith("...")) {
            EXPECT_TRUE(result.message.startsWith(c.message.chopped(3))) << result.message.toStdString();
            EXPECT_GT(result.message.size(), c.message.size() - 3);
        } else {
            EXPECT_EQ(result.message.toStdString(), c.message.toStdString());
        }
        // The service and the local model are as they were; what was there before stays.
        EXPECT_EQ(modelNames(), modelsBefore) << warnings();
        EXPECT_EQ(storedObjects(), objectsBefore);
        EXPECT_EQ(context.modelInfo.GetModelId(), given.GetModelId());
        EXPECT_EQ(m_copy->Buildings(), rows);
        const QString origin = remotes();
        if (c.originBefore.isEmpty()) {
            EXPECT_EQ(origin, "");
        } else {
            EXPECT_TRUE(origin.contains(c.originBefore)) << origin.toStdString();
        }
    }
}

// The textures go up while git pushes: a push that fails stops the upload before its next file,
// its failure is the one reported, and the undo removes what went up.
TEST_F(ModelPublishTest, AFailedPushStopsTheTexturesAndIsTheFailureReported)
{
    // Each texture takes five seconds to store: the push fails while the first is on its way. Seven
    // textures, so that an upload that went on would store far more than the stop lets through.
    for (const char* name : {"d.dds", "e.dds", "f.dds", "g.dds"}) {
        writeTexture(kTexA, name, name);
    }
    s_server->AddFault({{"Method", "PUT"}, {"Path", "/store/terrain/*"}, {"DelayMs", 5000}});
    s_server->AddFault({{"Path", "/git/*"}, {"Status", 503}});
    const QStringList objectsBefore = storedObjects();
    const QStringList modelsBefore = modelNames();
    kvo::PublishContext context = Context();
    const kvo::ServiceOperationResult result = m_models.GetModelPublishManager().PublishModel(&context);
    EXPECT_EQ(result.code, 0xA03) << result.message.toStdString();
    EXPECT_TRUE(result.message.startsWith("Failed to publish model to the account: "))
        << result.message.toStdString();
    // The log holds requests as they were answered: after the push's last refused request only the
    // texture then on its way may be stored, and one more when that one ended while the failure
    // was being noticed (a loaded machine takes that long to end git and wake the publish).
    int storedAfterPush = 0;
    for (const QJsonValue& v : s_server->RequestLog()) {
        const QString method = v.toObject().value("Method").toString();
        const QString path = v.toObject().value("Path").toString();
        if (path.startsWith("/git/")) {
            storedAfterPush = 0;
        } else if (method == "PUT" && path.startsWith("/store/terrain/")) {
            ++storedAfterPush;
        }
    }
    EXPECT_LE(storedAfterPush, 2) << "the upload went on after the push had failed";
    EXPECT_EQ(storedObjects(), objectsBefore);
    EXPECT_EQ(modelNames(), modelsBefore) << warnings();
    EXPECT_EQ(remotes(), "");
}

// The service is killed while the textures go up: the half model it leaves is seen by no other
// member, and the publisher's next attempt replaces it and publishes the model whole.
TEST_F(ModelPublishTest, AServiceKilledDuringThePublishLeavesNoHalfModelAndTheRetryPublishes)
{
    // Every texture upload after the first waits two seconds: time enough to kill the service
    // once the first object is stored.
    s_server->AddFault({{"Method", "PUT"}, {"Path", "/store/terrain/*"}, {"DelayMs", 2000}, {"Skip", 2}});
    const qint64 pid = s_server->ProcessId();
    const int storedBefore = storedObjects().size();
    std::thread killer([pid, storedBefore] {
        for (int i = 0; i < 3000 && storedObjects().size() <= storedBefore; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    kvo::PublishContext context = Context();
    const kvo::ServiceOperationResult killed = m_models.GetModelPublishManager().PublishModel(&context);
    killer.join();
    EXPECT_NE(killed.code, 0);
    ASSERT_TRUE(s_server->Restart(false)) << s_server->Error().toStdString();
    const QString named = QString("SELECT model_id FROM models WHERE model_name = '%1'").arg(m_name);
    const QStringList half = serviceRows(named);
    ASSERT_EQ(half.size(), 1) << "the undo could not reach the service";

    const auto listedByAbe = [] {
        const NimbraLocal::Session abe = s_server->SignIn("author.abe", "abe-pass");
        const NimbraLocal::Reply reply = s_server->Call(
            "POST", QString("/api/account/%1/group/7/model").arg(kAccount), "{}",
            {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(abe)}, {"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        QStringList names;
        for (const QJsonValue& model : QJsonDocument::fromJson(reply.body).array()) {
            names << model.toObject().value("ModelName").toString();
        }
        return names;
    };
    EXPECT_FALSE(listedByAbe().contains(m_name));

    signIn("publisher.pia", "pia-pass");
    kvo::PublishContext again = Context();
    const kvo::ServiceOperationResult retried = m_models.GetModelPublishManager().PublishModel(&again);
    ASSERT_EQ(retried.code, 0) << retried.message.toStdString();
    EXPECT_EQ(serviceRows(named), QStringList{QString::number(again.modelInfo.GetModelId())});
    EXPECT_NE(QString::number(again.modelInfo.GetModelId()), half.first());
    EXPECT_TRUE(listedByAbe().contains(m_name));
    const QStringList objects = storedObjects();
    EXPECT_EQ(objects.filter(QString("/7/%1/").arg(again.modelInfo.GetModelId())).size(), 3)
        << objects.join(' ').toStdString();
    EXPECT_EQ(objects.filter(QString("/7/%1/").arg(half.first())).size(), 0)
        << objects.join(' ').toStdString();
}

TEST_F(ModelPublishTest, ACancelAnywhereLeavesNoOnlineModelAndNoOrigin)
{
    struct Case
    {
        const char* name;
        QString atDescription;
        qint64 atValue;
        QString message;
    };
    const std::vector<Case> cases = {
        {"once the model is made and locked", "Allocating resources on the account...", -1,
         "The Publish Model operation has been canceled."},
        {"during the push", "Uploading model...", -1, "The Publish Model operation has been canceled."},
        {"before the textures", "", 150000000, "The model operation has been canceled"},
        // The first file is stored, then the cancel is seen: the undo must remove it again.
        {"after the first texture", "Uploading (1 of 3) a.dds...", -1,
         "The model operation has been canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextName();
        const QStringList modelsBefore = modelNames();
        const QStringList objectsBefore = storedObjects();
        const auto rows = m_copy->Buildings();
        const QString branch = ymrtest::runGit(kvo::toQ(m_copy->Files()), {"branch", "--show-current"});
        kvo::PublishContext context = Context();
        kvo::ServiceOperationResult result;
        {
            FlowProgress progress(c.atDescription, c.atValue);
            result = m_models.GetModelPublishManager().PublishModel(&context);
        }
        EXPECT_EQ(result.code, 0x108) << result.message.toStdString();
        EXPECT_EQ(result.message.toStdString(), c.message.toStdString());
        EXPECT_EQ(modelNames(), modelsBefore) << warnings();
        EXPECT_EQ(storedObjects(), objectsBefore);
        EXPECT_EQ(remotes(), "");
        EXPECT_EQ(m_copy->Buildings(), rows);
        EXPECT_EQ(ymrtest::runGit(kvo::toQ(m_copy->Files()), {"branch", "--show-current"}), branch);
        EXPECT_EQ(context.modelInfo.GetModelId(), 0);
    }
}

TEST_F(ModelPublishTest, TheEntryNeedsAContextAndADatabasePath)
{
    kvo::ModelPublishManager& publish = m_models.GetModelPublishManager();
    const kvo::ServiceOperationResult none = publish.PublishModel(nullptr);
    EXPECT_EQ(none.code, 0x101);
    kvo::PublishContext context = Context();
    context.databasePath.clear();
    const QStringList modelsBefore = modelNames();
    const kvo::ServiceOperationResult noPath = publish.PublishModel(&context);
    EXPECT_EQ(noPath.code, 0x102);
    EXPECT_FALSE(noPath.message.isEmpty());
    EXPECT_EQ(modelNames(), modelsBefore);
}

TEST_F(ModelPublishTest, TheOpenDocumentIsSavedFirstAndNamesTheDatabase)
{
    kvo::KvoApplication application;
    application.SetInteractive(false);
    kvo::KvoDocument document("Town", kvo::toQ(kvo::File::ReplaceExtensionName(m_copy->path, L".city")));
    document.SetCityModel(
        std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(&m_copy->db, [](kvo::Database*) {})));
    // Saving writes the host's unsaved edit into the database: it must go up with the rest.
    bool saved = false;
    document.SetSaveAction([this, &saved] {
        m_copy->AddBuildings(1, "Saved edit");
        saved = true;
        return true;
    });
    application.SetActiveDocument(&document);

    kvo::PublishContext context = Context();
    context.document = &document;
    context.database = nullptr;
    context.databasePath.clear();
    context.sendNotification = false;
    const int newsBefore = s_server->Notifications().size();
    FlowProgress progress;
    const kvo::ServiceOperationResult result = m_models.GetModelPublishManager().PublishModel(&context);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_EQ(s_server->Notifications().size(), newsBefore);
    EXPECT_FALSE(progress.Descriptions().contains("Sending notification..."));
    EXPECT_TRUE(saved);
    EXPECT_EQ(context.databasePath, m_copy->path);
    QDir(m_dir->path()).mkdir("clone");
    ModelCopy clone(m_dir->filePath("clone"));
    ASSERT_TRUE(clone.CloneFrom("https://" + s_server->Host() + context.modelInfo.GetModelUrlPath()));
    EXPECT_EQ(clone.Buildings(), m_copy->Buildings());
    EXPECT_EQ(clone.Buildings().size(), 13u);
}
