// Downloading an online model from nimbra-local: the published model (a repository with its
// serialised database and a proposal, textures in the object store) arrives as a local model with
// the same rows and the textures with their store dates; a model already at the target is
// replaced only when the user agrees and only by a complete download; failures and cancels leave
// it as it was; hostile names stay inside the chosen folder.

#include "support/ModelCopy.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/Model/ModelDownloadManager.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelLockManager.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/Model/ModelResourceManager.h"
#include "service_plugin/Operations/Http/AccountModel/OpUpdateAccountModels.h"
#include "service_plugin/Utils/ProgressHandler.h"

#include "YMR_Core/Progress.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using ymrtest::NimbraLocal;

// Account id that access() puts into each AccessInfo the suite builds, for publishing and
// downloading alike.
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
// Full range of the progress scale, so one percent is 10000000 and 80 percent is 800000000. A
// finished download must report exactly this value last.
const qint64 kTotal = 1000000000;

// What a folder holds: entry name to its bytes (files) or "<folder>" and, for files, their times.
QMap<QString, QString> snapshot(const QString& folder)
{
    // A QMap keeps its keys sorted, so two snapshots compare equal whatever order the file system
    // lists the entries in.
    QMap<QString, QString> entries;
    QDir dir(folder);
    // Hidden and system entries are included so that a leftover dot folder or a broken link shows
    // up as a difference too.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            entries.insert(info.fileName(), "<folder>");
            // Entries of subfolders are stored under their path from the top folder, for example
            // "Plain.files/Unversioned/notes.txt", so one flat map describes the whole tree.
            const auto inner = snapshot(info.filePath());
            for (auto it = inner.begin(); it != inner.end(); ++it) {
                entries.insert(info.fileName() + "/" + it.key(), it.value());
            }
        } else {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            // Latin-1 turns each byte into one character, so binary content compares without loss.
            // The modification time in milliseconds is added so that a file rewritten with the
            // same bytes still counts as changed.
            entries.insert(info.fileName(), QString::fromLatin1(file.readAll()) + " @" +
                                                info.lastModified().toString(Qt::ISODateWithMs));
        }
    }
    return entries;
}

// The server, the home folder and the two published models are shared by the whole suite, while
// the target folder, session and progress state belong to one test. SetUp clears the server's
// faults and log but not its data, so what a test changes in a shared model's records stays
// changed for the tests after it.
class Download : public ::testing::Test
{
protected:
    // The administration fixture: group 7 of "Test Town" with a Reader (rob), an Author (abe) and
    // a Publisher (pia). The publisher puts up two models: "Quay" with buildings, a proposal and
    // two texture folders, and "Plain" without textures.
    static void SetUpTestSuite()
    {
        s_server = new NimbraLocal(NimbraLocal::AdministrationFixture());
        s_home = new QTemporaryDir;
        ASSERT_TRUE(s_server->IsRunning()) << s_server->Error().toStdString();
        // Both variables must be set before publish() pushes: git runs the askpass program to get
        // the user name and password, and needs the server's certificate file to accept its TLS
        // connection.
        kvo::GitEnvironment::Set("GIT_ASKPASS", kvo::GitProcess::DefaultAskPass());
        kvo::GitEnvironment::Set("GIT_SSL_CAINFO", NimbraLocal::CertificatePath());
        // The download asks for the user's role (a Reader writes no texture records).
        kvo::GroupUserManager::InstallSecurityLookups();

        // Held in a local so that the publisher's session lasts through both publish() calls and
        // has ended before SetUp signs the reader in.
        auto pia = signIn("publisher.pia");
        s_harbour = publish("Quay", 25, true);
        s_plain = publish("Plain", 3, false);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_home;
        s_home = nullptr;
        // The variables set for this server's certificate and users must not reach git processes
        // started by later suites.
        kvo::GitEnvironment::Clear();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->IsRunning());
        ASSERT_TRUE(m_dir.isValid());
        // A table case may leave a fault behind, and the log still holds the requests of the
        // previous test or of publishing. Both go first, so that requests() counts what this test
        // causes.
        s_server->ClearFaults();
        s_server->ClearLog();
        m_session = signIn("reader.rob");
        // The listener captures this fixture, so the previous one is kept here and put back in
        // TearDown before the fixture is destroyed.
        m_previous = kvo::Progress::SetListener(progressListener());
    }
    void TearDown() override
    {
        kvo::Progress::SetListener(m_previous);
        m_session.reset();
    }

    // A session of the user, whose git credentials the git children get.
    static std::unique_ptr<ymrtest::TestSession> signIn(const QString& login)
    {
        // The fixture's passwords are the login followed by an exclamation mark, for example
        // "reader.rob!".
        auto session = std::make_unique<ymrtest::TestSession>(s_server->SignIn(login, login + "!"), login);
        QString user;
        QString password;
        // The git user and password come from the new session and overwrite those of the one
        // before, so git processes act as whoever signed in last. That is why tests that switch
        // users for a while must sign the reader in again before downloading.
        session->GetCredentials(QString(), user, password);
        kvo::GitEnvironment::Set("WRGAPUN", user);
        kvo::GitEnvironment::Set("WRGAPPW", password);
        return session;
    }

    static kvo::AccessInfo access()
    {
        kvo::AccessInfo info(QStringLiteral("Test Town"), s_server->Host(), kAccount);
        info.SetGroupId(7);
        return info;
    }

    // What a test needs to check a download: the service's record of the model, and the building
    // rows as they stood on master when it was pushed.
    struct Published
    {
        kvo::ModelInfo model;
        std::map<std::string, std::string> rows;
    };

    // An online model made the way the service makes it, its repository pushed by the git layer
    // (master and, with textures, the proposal "night") and its textures put by the raster manager.
    static Published publish(const QString& name, int buildings, bool textures)
    {
        // The order matters: the record comes first because it supplies the repository path for
        // the remote, then the commits are pushed, and the textures go up last under a write lock.
        // Failures are EXPECTs, since a function returning a value cannot use ASSERT.
        Published published;
        published.model =
            kvo::GroupModelManager::AddGroupModel(access(), kvo::ModelInfo(7, 0, name, "to download"));
        // The service shows a model to the group once its publisher's final update says it is complete.
        kvo::OpUpdateAccountModels done;
        done.Initialize(access(), {published.model});
        EXPECT_TRUE(done.Execute()) << done.GetErrorMessage().toStdString();
        const QString folder = s_home->filePath(name);
        QDir().mkpath(folder);
        ymrtest::ModelCopy copy(folder);
        EXPECT_TRUE(copy.Create());
        copy.AddBuildings(buildings, name.toStdString());
        kvo::DbVersions& repo = copy.Repo();
        // The service's record holds just the path of the repository, so the host part comes from
        // access(). The first download test builds the expected "origin" URL the same way.
        const QString url = access().GetUrl(false).toString() + published.model.GetModelUrlPath();
        // AddRemote reports success as 0, whereas Commit and PushWithTag return true, hence the
        // different checks.
        EXPECT_EQ(repo.AddRemote(kvo::fromQ(url).c_str(), L"origin"), 0) << repo.LastError().toStdString();
        EXPECT_TRUE(repo.Commit(L"Model") && repo.PushWithTag(nullptr, L"master"))
            << repo.LastError().toStdString();
        // Read before the "night" branch adds its lamps, so these are master's rows, which a
        // download must reproduce.
        published.rows = copy.Buildings();
        // "Plain" ends here with one branch and no stored textures. The progress check that jumps
        // from 1 to 80 percent depends on that.
        if (!textures) {
            return published;
        }
        EXPECT_TRUE(repo.CreateBranch(L"night", true));
        copy.AddBuildings(2, "Lamp");
        EXPECT_TRUE(repo.Commit(L"Lamps") && repo.PushWithTag(nullptr, L"night"))
            << repo.LastError().toStdString();
        EXPECT_TRUE(repo.SwitchBranch(L"master", nullptr));

        const QString tiles = folder + "/Town.files/Resources/TerrainTextures/";
        // Two folders with three files in total. The first download test counts exactly these: two
        // entries in the store's map and three textures on disk.
        const QMap<QString, QByteArray> files = {
            {"f1/a.dds", "aaaa"}, {"f1/b.dds", QByteArray(5000, 'b')}, {"f2/c.dds", "second folder"}};
        for (auto it = files.begin(); it != files.end(); ++it) {
            // Takes the folder part of the key, so "f1/a.dds" gives "f1".
            QDir().mkpath(tiles + it.key().section('/', 0, 0));
            // The file is closed, and so flushed, at the end of each pass, before the raster
            // manager reads the folders.
            QFile out(tiles + it.key());
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(it.value());
        }
        // The guard stays in scope until the function returns, so it outlives the upload, which
        // receives its locking task.
        kvo::ModelLockGuard guard(access(), published.model.GetModelId(), "W");
        kvo::Progress progress(L"upload", kTotal);
        kvo::ProgressHandler handler(&progress, 0, kTotal);
        kvo::ModelRasterManager rasters;
        kvo::ModelRasterManager::FileMap local = rasters.GetLocalRasterFileMap(tiles, {"f1", "f2"});
        auto task = guard.GetLockingTask();
        rasters.UploadRasterData(access(), published.model, local, task, handler);
        return published;
    }

    // Tests keep the context in a variable and pass its address, because the download writes back
    // into it: the cleaned target name and the looked-up model record. The target name has no
    // extension; "Harbour" becomes Harbour.sqlite and Harbour.files.
    kvo::DownloadContext context(const kvo::ModelInfo& model, const QString& name) const
    {
        kvo::DownloadContext c;
        c.accessInfo = access();
        c.modelInfo = model;
        c.targetFolder = target();
        c.targetName = name;
        c.openAfterDownload = false;
        return c;
    }
    // A subfolder that SetUp does not create, so a test that does not make it leaves that to the
    // download. The temporary folder around it lets tests see whether something was written beside
    // it.
    QString target() const { return m_dir.filePath("models"); }

    // Puts an older local model "<name>.sqlite" and "<name>.files" into the target folder.
    void putOldModel(const QString& name, bool database) const
    {
        // The notes file marks the old model: it must survive a declined or failed download and be
        // gone after a successful replacement.
        QDir().mkpath(target() + "/" + name + ".files/Unversioned");
        QFile marker(target() + "/" + name + ".files/Unversioned/notes.txt");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("my own notes");
        if (database) {
            // With a write-ahead log of its own, which must not meet the new database.
            for (const QString& file : {name + ".sqlite", name + ".sqlite-wal"}) {
                QFile old(target() + "/" + file);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("the old database");
            }
        }
    }

    // Counts logged requests with this method whose path contains a match. The pattern is not
    // anchored here, so one for "/model/12/lock" also counts "/model/12/lock/" followed by a lock
    // id, which is the form a release takes.
    int requests(const QString& method, const QRegularExpression& path) const
    {
        int n = 0;
        for (const QJsonValue& v : s_server->RequestLog()) {
            // The comparison and the match are joined first, and the resulting bool adds 0 or 1.
            n += v.toObject().value("Method").toString() == method &&
                 path.match(v.toObject().value("Path").toString()).hasMatch();
        }
        return n;
    }

    kvo::Progress::Listener progressListener()
    {
        kvo::Progress::Listener listener;
        listener.changed = [this](const kvo::Progress& p) {
            m_values.append(p.value());
            // An empty description means the test does not cancel. Once set, the flag stays set
            // until the test resets it, and the download learns of it the next time it asks the
            // listener's interrupted function.
            if (!m_cancelAt.isEmpty() && p.description() == m_cancelAt.toStdWString()) {
                m_canceled = true;
            }
        };
        listener.interrupted = [this] { return m_canceled.load(); };
        return listener;
    }

    static NimbraLocal* s_server;
    static QTemporaryDir* s_home;
    // Published on the service as "Quay" but mostly downloaded as "Harbour", so the local names
    // must come from the context and not from the record.
    static Published s_harbour;
    static Published s_plain;

    QTemporaryDir m_dir;
    std::unique_ptr<ymrtest::TestSession> m_session;
    kvo::Progress::Listener m_previous;
    kvo::ModelDownloadManager m_manager;
    // The flow cancels once its progress shows this description.
    QString m_cancelAt;
    // Atomic, so the flag may be polled from a thread other than the one that reports progress.
    std::atomic<bool> m_canceled{false};
    QList<qint64> m_values;
};

NimbraLocal* Download::s_server = nullptr;
QTemporaryDir* Download::s_home = nullptr;
Download::Published Download::s_harbour;
Download::Published Download::s_plain;

TEST_F(Download, AnOnlineModelArrivesWithItsRowsProposalsAndTexturesUnderAReadLock)
{
    kvo::KvoApplication app;
    app.SetInteractive(false);
    QStringList opened;
    // Stands in for opening the model in the application: it records the path and reports success,
    // so the test can check that the database file was opened exactly once.
    app.SetModelOpener([&opened](const QString& path) {
        opened << path;
        return true;
    });
    kvo::DownloadContext c = context(s_harbour.model, "Harbour");
    c.openAfterDownload = true;
    const kvo::ServiceOperationResult result = m_manager.DownloadModel(&c);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(opened, QStringList({target() + "/Harbour.sqlite"}));

    // Only the model is left in the folder: no staging or texture folder.
    EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Harbour.files", "Harbour.sqlite"}));
    const std::wstring database = kvo::fromQ(target() + "/Harbour.sqlite");
    // The expected rows were read on master before the lamps were added, so this also shows that
    // the database was made from master and not from the proposal.
    EXPECT_EQ(ymrtest::rowsByGuid(database, "Buildings"), s_harbour.rows);

    // The proposal is a local branch tracking the service's; "origin" is the service.
    const QString files = target() + "/Harbour.files";
    EXPECT_EQ(ymrtest::runGit(files, {"rev-parse", "--abbrev-ref", "night@{upstream}"}), "origin/night");
    EXPECT_EQ(ymrtest::runGit(files, {"remote", "get-url", "origin"}),
              access().GetUrl(false).toString() + s_harbour.model.GetModelUrlPath());

    // Every stored texture, with the store's date as its file time.
    kvo::ModelRasterManager rasters;
    // The map has one entry per texture folder, here f1 and f2, each holding that folder's stored
    // objects.
    const auto stored = rasters.GetRemoteRasterFileMap(access(), s_harbour.model);
    ASSERT_EQ(stored.size(), 2);
    int textures = 0;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        for (const auto& object : *it) {
            const QFileInfo local(
                files + "/Resources/TerrainTextures/" + it.key().GetResourceName() + "/" +
                kvo::ModelRasterManager::GetRasterFileInfo(object, kvo::ModelRasterManager::FileName));
            EXPECT_TRUE(local.isFile()) << local.filePath().toStdString();
            EXPECT_EQ(local.size(), static_cast<qint64>(object.Size));
            EXPECT_EQ(local.lastModified().toUTC(), object.LastModified);
            ++textures;
        }
    }
    // Without this count the loops above would pass unnoticed if the folders held no objects.
    EXPECT_EQ(textures, 3);
    EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "") << "textures stay out of git";

    // A shared lock, taken once and released.
    const QRegularExpression lock("/model/" + QString::number(s_harbour.model.GetModelId()) + "/lock");
    // SetUp cleared the log after publishing, so the publisher's own upload lock is not counted
    // here.
    EXPECT_EQ(requests("POST", lock), 1);
    EXPECT_EQ(requests("DELETE", lock), 1);
    bool shared = false;
    for (const QJsonValue& v : s_server->RequestLog()) {
        shared |=
            lock.match(v.toObject().value("Path").toString()).hasMatch() &&
            v.toObject().value("Body").toString().contains(QRegularExpression("\"LockType\"\\s*:\\s*\"R\""));
    }
    EXPECT_TRUE(shared);
    // Progress must end at the full range, even though the last step here is opening the model.
    EXPECT_EQ(m_values.last(), kTotal);
}

// A downloaded copy's files beside the rows are the clone's checkout and its tables' layouts the
// commit's: its first commit of a changed row asks git neither what changed beside the rows nor
// how the tables are laid out. A file added beside the rows before that commit is committed all
// the same.
TEST_F(Download, TheFirstCommitOfADownloadedCopyAsksGitOnlyAboutItsRows)
{
    for (const bool added : {false, true}) {
        SCOPED_TRACE(added ? "a file added beside the rows" : "a row changed");
        kvo::DownloadContext c = context(s_harbour.model, "Town");
        // Each case gets its own folder, so the second download does not meet the model of the
        // first and ask about replacing it. The name "Town" is fixed by ModelCopy, which works on
        // Town.files in the folder it is given, as publish() shows.
        c.targetFolder = target() + (added ? "/added" : "/rows");
        ASSERT_EQ(m_manager.DownloadModel(&c).code, 0);
        ymrtest::ModelCopy copy(c.targetFolder);
        ASSERT_TRUE(copy.Open());
        // Buildings() returns a temporary map, so the guid is copied into a string; a reference to
        // it would dangle after this statement. The model must have at least one building.
        const std::string guid = copy.Buildings().begin()->first;
        copy.Rename(guid, "Renamed after the download");
        const QString files = c.targetFolder + "/Town.files";
        if (added) {
            QDir().mkpath(files + "/Styles");
            // Declared inside the block so that the file is closed, and its text written out,
            // before the commit looks at the folder.
            QFile style(files + "/Styles/road.json");
            ASSERT_TRUE(style.open(QIODevice::WriteOnly));
            style.write("{\"width\": 7}\n");
        }
        // git writes one trace file per process into this folder.
        QTemporaryDir trace;
        qputenv("GIT_TRACE2_EVENT", trace.path().toUtf8());
        const bool committed = copy.Repo().Commit(L"After the download");
        // Unset before the assertion, so that a failed commit does not leave tracing on for later
        // tests. The git calls further down are not traced either, which keeps their commands out
        // of the events.
        qunsetenv("GIT_TRACE2_EVENT");
        ASSERT_TRUE(committed) << copy.Repo().LastError().toStdString();
        QByteArray events;
        for (const QString& name : QDir(trace.path()).entryList(QDir::Files)) {
            QFile event(trace.path() + "/" + name);
            ASSERT_TRUE(event.open(QIODevice::ReadOnly));
            events += event.readAll();
        }
        // The search includes the JSON quotes, so it finds "add" as a whole string and not as part
        // of a longer word. Staging beside the rows must happen exactly in the case that added a
        // file.
        EXPECT_EQ(events.contains("\"add\""), added);
        EXPECT_FALSE(events.contains("\"ls-tree\""));
        EXPECT_EQ(ymrtest::runGit(files, {"status", "--porcelain"}), "");
        // With -r git lists full file paths instead of the top folder's name, and --no-commit-id
        // drops the hash line, so the output is just the files of the new commit.
        const QString changed =
            ymrtest::runGit(files, {"diff-tree", "--no-commit-id", "--name-only", "-r", "HEAD"});
        EXPECT_EQ(changed.contains("Styles/road.json"), added);
        EXPECT_TRUE(changed.contains("exploded/Buildings/"));
    }
}

TEST_F(Download, TheModelRecordIsLookedUpOnlyWhenItsTexturePathsAreMissing)
{
    // Anchored at both ends so that longer paths, such as those of a model's lock, do not count as
    // a listing.
    const QRegularExpression listing("^/api/account/[^/]+/model$");
    const struct
    {
        const char* name;
        bool full;
        int listings;
    } cases[] = {
        {"full record", true, 0},
        {"ids only", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_server->ClearLog();
        m_values.clear();
        kvo::ModelInfo model = s_plain.model;
        if (!c.full) {
            // A record with just its ids has no raster path, so the download must fetch the record
            // once; the full record needs no request.
            model = kvo::ModelInfo(s_plain.model.GetGroupId(), s_plain.model.GetModelId());
        }
        kvo::DownloadContext ctx = context(model, c.name);
        const kvo::ServiceOperationResult result = m_manager.DownloadModel(&ctx);
        ASSERT_EQ(result.code, 0) << result.message.toStdString();
        EXPECT_EQ(requests("POST", listing), c.listings);
        // The looked-up record is written back into the context, so both cases end with the same
        // raster path.
        EXPECT_EQ(ctx.modelInfo.GetRasterUrlPath(), s_plain.model.GetRasterUrlPath());
        EXPECT_EQ(ymrtest::rowsByGuid(kvo::fromQ(target() + "/" + c.name + ".sqlite"), "Buildings"),
                  s_plain.rows);
        // No textures: from 1 % straight to 80 %.
        const int start = m_values.indexOf(10000000);
        ASSERT_GE(start, 0);
        // value() gives 0 when the index is past the end, so a download that stopped after 1
        // percent fails the check instead of reading out of range.
        EXPECT_EQ(m_values.value(start + 1), 800000000);
    }
}

TEST_F(Download, AModelAtTheTargetIsReplacedOnlyWhenTheUserAgrees)
{
    kvo::KvoApplication app;
    app.SetInteractive(true);
    const struct
    {
        const char* name;
        bool database;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"files folder only, declined", false, QMessageBox::No},
        {"database and files, declined", true, QMessageBox::No},
        {"database and files, accepted", true, QMessageBox::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target()).removeRecursively();
        putOldModel("Plain", c.database);
        const auto before = snapshot(target());

        QStringList asked;
        QTimer answerer;
        // DownloadModel does not return while the message box waits for an answer, so the test
        // cannot click it directly. The timer fires in the box's own event loop, finds the visible
        // box and presses the button for this case.
        QObject::connect(&answerer, &QTimer::timeout, [&asked, &c] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    asked << box->windowTitle() << box->text();
                    box->button(c.answer)->click();
                }
            }
        });
        answerer.start(20);
        kvo::DownloadContext ctx = context(s_plain.model, "Plain");
        const kvo::ServiceOperationResult result = m_manager.DownloadModel(&ctx);
        answerer.stop();

        // Title and text are recorded for each box answered, so a list of exactly two strings
        // proves the user was asked once, even when both the database and the files folder exist.
        EXPECT_EQ(asked,
                  QStringList({"Download Plain", "Target path already exists. Do you want to replace it?"}));
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(result.code, 0x108);
            EXPECT_EQ(result.message, "The Download Model operation has been canceled.");
            EXPECT_EQ(snapshot(target()), before);
        } else {
            ASSERT_EQ(result.code, 0) << result.message.toStdString();
            // The exact listing also shows that the old Plain.sqlite-wal is gone; SQLite would
            // otherwise find a foreign log beside the new database.
            EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList({"Plain.files", "Plain.sqlite"}));
            EXPECT_EQ(ymrtest::rowsByGuid(kvo::fromQ(target() + "/Plain.sqlite"), "Buildings"), s_plain.rows);
            // The old files folder is replaced as a whole, not merged with the new one.
            EXPECT_FALSE(QFileInfo::exists(target() + "/Plain.files/Unversioned/notes.txt"));
        }
    }
}

TEST_F(Download, AFailedOrCanceledDownloadLeavesWhatWasThereAsItWas)
{
    // Without a user to ask, the replace question is answered Yes.
    kvo::KvoApplication app;
    app.SetInteractive(false);
    const struct
    {
        const char* name;
        bool oldModel;
        QJsonObject fault;
        QString cancelAt;
        bool lockedByPublisher;
        int code;
        // The beginning of the expected message; when empty, the message is not checked.
        QString message;
        // The repository path the service's record gives, when not the real one.
        QString urlPath;
    } cases[] = {
        {"clone refused, a model there", true, QJsonObject{{"Path", "/git/*"}, {"Status", 500}}, "", false,
         0xA00, "Download failed: "},
        {"clone refused, nothing there", false, QJsonObject{{"Path", "/git/*"}, {"Status", 500}}, "", false,
         0xA00, "Download failed: "},
        {"canceled during the textures", true, {}, "Downloading model...", false, 0x108, ""},
        {"canceled while the database is made",
         true,
         {},
         "Generating the local model database...",
         false,
         0x108,
         "The Download Model operation has been canceled."},
        {"locked for writing by another user", true, {}, "", true, 0xC00, ""},
        {"repository path leading to another host", true, {}, "", false, 0xA00, "", "@elsewhere.invalid/git"},
        {"repository path without its slash", true, {}, "", false, 0xA00, "", "git/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target()).removeRecursively();
        QDir().mkpath(target());
        if (c.oldModel) {
            putOldModel("Harbour", true);
        }
        // Includes file times, so an old model that was moved aside must come back as the same
        // files, not as fresh copies.
        const auto before = snapshot(target());
        s_server->ClearFaults();
        if (!c.fault.isEmpty()) {
            s_server->AddFault(c.fault);
        }
        // The cancel flag stays set once triggered, so it must be reset here or the next case
        // would start out canceled.
        m_cancelAt = c.cancelAt;
        m_canceled = false;
        QString lockId;
        kvo::ModelLockManager locks;
        if (c.lockedByPublisher) {
            // The old session is dropped first because a plain assignment would create the new
            // session before destroying the old one. The publisher's lock stays on the service
            // after the switch, so the reader's download is refused with 0xC00.
            m_session.reset();
            m_session = signIn("publisher.pia");
            lockId = locks.LockModel(access(), s_harbour.model.GetModelId(), "W");
            m_session.reset();
            m_session = signIn("reader.rob");
        }

        kvo::DownloadContext ctx = context(s_harbour.model, "Harbour");
        if (!c.urlPath.isEmpty()) {
            // Joined to the service URL as in publish(), "@elsewhere.invalid/git" would turn the
            // real host into user info and make elsewhere.invalid the host, while "git/x" would
            // run straight on from the host or port. Both must end as a failed download.
            ctx.modelInfo.SetModelUrlPath(c.urlPath);
        }
        const kvo::ServiceOperationResult result = m_manager.DownloadModel(&ctx);
        // An EXPECT, so that a wrong code does not skip the unlocking below and leave the shared
        // model locked for later cases.
        EXPECT_EQ(result.code, c.code) << result.message.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(result.message.startsWith(c.message)) << result.message.toStdString();
        }
        // Since hidden entries are in the snapshot, a staging folder left in the target would fail
        // this as well.
        EXPECT_EQ(snapshot(target()), before) << "the old model and nothing else";

        if (c.lockedByPublisher) {
            m_session.reset();
            m_session = signIn("publisher.pia");
            locks.UnlockModel(access(), lockId, s_harbour.model.GetModelId(), nullptr);
            m_session.reset();
            m_session = signIn("reader.rob");
        }
    }
    m_cancelAt.clear();
}

TEST_F(Download, HostileNamesStayInTheChosenFolder)
{
    const struct
    {
        const char* name;
        QString targetName;
        int code;
        QString local;
    } cases[] = {
        {"parent steps", "../../Escape", 0, "Escape"},
        {"absolute path", "/tmp/Plain", 0, "tmpPlain"},
        {"nothing usable", "../..", 0x102, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(target());
        kvo::DownloadContext ctx = context(s_plain.model, c.targetName);
        const kvo::ServiceOperationResult result = m_manager.DownloadModel(&ctx);
        EXPECT_EQ(result.code, c.code) << result.message.toStdString();
        // Something written one step above the target would appear here beside "models".
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"models"}));
        const QStringList expected =
            c.local.isEmpty() ? QStringList() : QStringList({c.local + ".files", c.local + ".sqlite"});
        EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
        if (c.code == 0) {
            // The caller gets the name really used, so it can find the files.
            EXPECT_EQ(ctx.targetName, c.local);
        }
    }
}

TEST_F(Download, StagingFoldersThatCrashedDownloadsLeftAreRemovedByTheNextDownload)
{
    QDir().mkpath(target());
    const QString outside = m_dir.filePath("home");
    QDir().mkpath(outside);
    QFile letter(outside + "/letter.txt");
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.write("private");
    letter.close();
    // Creates the parent folders and an empty file, which is closed on return. An .owner file made
    // this way exists but is not locked.
    const auto write = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    };
    // Left by a crash: its lock file is there and nobody holds it; a link inside must not be
    // followed when it goes.
    const QString crashed = target() + "/.download-Ab12Cd";
    write(crashed + "/.owner");
    write(crashed + "/Plain.files/exploded/row.json");
    // The link sits in the crashed folder and points to the outside folder, so a removal that
    // followed it would delete letter.txt.
    ASSERT_TRUE(QFile::link(outside, crashed + "/Plain.filestemp"));
    // A download running now (its lock held) and one that has just begun (no lock file yet).
    const QString running = target() + "/.download-Xy34Zw";
    write(running + "/.owner");
    // A flock belongs to the open file description, so a second open of the file conflicts with it
    // even within this process, and the test itself can play the running download. O_CLOEXEC keeps
    // git child processes from inheriting the descriptor and holding the lock on.
    const int held = ::open(QFile::encodeName(running + "/.owner").constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const QString starting = target() + "/.download-New123";
    write(starting + "/Plain.files/x");
    // An old one from before the lock files: no lock, untouched for an hour.
    const QString old = target() + "/.download-Old123";
    write(old + "/Plain.files/x");
    // Done after the file is written, because creating an entry in the folder would set its
    // modification time back to now.
    ASSERT_TRUE(kvo::ServiceUtil::SetTimestamp(old, QDateTime::currentDateTimeUtc().addSecs(-3600), true));

    kvo::DownloadContext ctx = context(s_plain.model, "Plain");
    const kvo::ServiceOperationResult result = m_manager.DownloadModel(&ctx);
    ::close(held);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    // The locked folder and the fresh one without a lock file stay; the crashed one and the
    // hour-old one are gone.
    EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({".download-New123", ".download-Xy34Zw", "Plain.files", "Plain.sqlite"}));
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList({"letter.txt"}));
}

TEST_F(Download, AReaderGetsTexturesWhoseRecordIsBehindAndWritesNoRecord)
{
    // The record of f1 is a month behind its objects (an older client wrote it).
    m_session.reset();
    m_session = signIn("publisher.pia");
    kvo::ModelResourceManager resources;
    // The loop variable is a copy, so changing its date affects the service only through the
    // update call below.
    for (kvo::ModelResourceInfo record :
         resources.ListModelResources(access(), true, s_harbour.model.GetModelId())) {
        if (record.GetResourceName() == "f1") {
            record.SetResourceModificationDate(QDateTime::currentDateTimeUtc().addDays(-30));
            resources.UpdateModelResource(access(), true, record);
        }
    }
    m_session.reset();
    m_session = signIn("reader.rob");
    // Drops the publisher's own listing and update from the log, so that what remains was sent by
    // the reader's download.
    s_server->ClearLog();

    kvo::DownloadContext ctx = context(s_harbour.model, "Harbour");
    const kvo::ServiceOperationResult result = m_manager.DownloadModel(&ctx);
    ASSERT_EQ(result.code, 0) << result.message.toStdString();
    EXPECT_TRUE(QFile::exists(target() + "/Harbour.files/Resources/TerrainTextures/f1/a.dds"));
    // No record was changed: the model-resource route saw its listing alone.
    EXPECT_EQ(NimbraLocal::LoggedOperations(s_server->RequestLog(), "/modelresource", {"listmodelresources"}),
              QStringList());
}

} // namespace
