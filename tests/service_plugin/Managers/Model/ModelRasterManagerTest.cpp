// The texture synchronisation against nimbra-local: a texture tree goes up and comes back into
// an empty folder with the store's dates, the folder and file decisions, and the ways a transfer
// stops (cancel, failed lock renewal).

#include "support/LogCapture.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"
#include "support/TextureServer.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/TextureFolder.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelRasterManager.h"
#include "service_plugin/Managers/Model/ModelResourceManager.h"
#include "service_plugin/Utils/ProgressHandler.h"

#include "YMR_Core/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

namespace {

using ymrtest::NimbraLocal;
using Manager = kvo::ModelRasterManager;

// The flow's progress range and the report's total.
const qint64 kTotal = 1000000000;

class TextureStore : public ymrtest::TextureServer
{
protected:
    void SetUp() override
    {
        TextureServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(m_dir.isValid());
        m_session = std::make_unique<ymrtest::TestSession>(Ann(), QStringLiteral("admin.ann"));
    }
    void TearDown() override { m_session.reset(); }

    static kvo::AccessInfo Access() { return TextureServer::Access(7); }
    static kvo::ModelInfo Model(int id)
    {
        kvo::ModelInfo model;
        model.SetModelId(id);
        model.SetGroupId(7);
        model.SetRasterUrlRoot(QStringLiteral("/store/terrain"));
        model.SetRasterUrlPath(QStringLiteral("/%1/7/%2").arg(QString::fromLatin1(AccountId())).arg(id));
        return model;
    }
    // "<tmp>/<name>.files", the model files folder.
    QString Files(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".files")); }
    QString Textures(const QString& name) const
    {
        return Files(name) + QStringLiteral("/Resources/TerrainTextures/");
    }
    QString Write(const QString& model, const QString& folder, const QString& file,
                  const QByteArray& bytes) const
    {
        QDir().mkpath(Textures(model) + folder);
        QFile out(Textures(model) + folder + QLatin1Char('/') + file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    static QDateTime Time(const QString& path) { return QFileInfo(path).lastModified().toUTC(); }
    static int StorePuts() { return Logged("PUT", "/store/").size(); }

    QTemporaryDir m_dir;
    std::unique_ptr<ymrtest::TestSession> m_session;
    Manager m_manager;
};

// A client killed during a download leaves its staged files beside the textures; they are not
// textures and are never listed for an upload. Names that only look alike stay.
TEST_F(TextureStore, StagedFilesOfAKilledDownloadAreNotListed)
{
    const QString staged = kvo::TextureFolder::StagedName(Textures("left") + "f1/a.dds", 0xc0ffee);
    EXPECT_TRUE(staged.endsWith("/f1/a.dds\\00c0ffee.part")) << staged.toStdString();
    for (const char* name : {"a.dds", "a.dds\\00c0ffee.part", "a.dds.00c0ffee.part", "b.dds.0123ABCD.part",
                             "c.part", "d.dds.0123abc.part", "e.0123abcd.part.png"}) {
        Write("left", "f1", name, "x");
    }
    QStringList names;
    for (const QFileInfo& file : m_manager.GetLocalRasterFileList(Textures("left") + "f1")) {
        names << file.fileName();
    }
    EXPECT_EQ(names, QStringList({"a.dds", "b.dds.0123ABCD.part", "c.part", "d.dds.0123abc.part",
                                  "e.0123abcd.part.png"}));
}

TEST_F(TextureStore, ATextureTreeGoesUpAndComesBackWithTheStoreDates)
{
    QMap<QString, QByteArray> files = {{"f1/a.dds", "aaaa"},
                                       {"f1/b.dds", QByteArray(70000, 'b')},
                                       {"f1/c.png", "c"},
                                       {"f2/a.dds", "second folder"},
                                       {"f2/z.dds", "zz"}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        Write("up", it.key().section('/', 0, 0), it.key().section('/', 1), it.value());
    }
    kvo::ModelLockGuard guard(Access(), 21, QStringLiteral("W"));
    kvo::Progress progress(L"sync", kTotal);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Manager::FileMap local = m_manager.GetLocalRasterFileMap(Textures("up"), {"f1", "f2", "f3"});
    ASSERT_EQ(local.keys(), QStringList({"f1", "f2"}));
    auto task = guard.GetLockingTask();
    Server().ClearLog();
    m_manager.UploadRasterData(Access(), Model(21), local, task, handler);
    EXPECT_EQ(progress.value(), kTotal);
    // The store's dates come from one listing a folder, not a request a file.
    EXPECT_EQ(StorePuts(), 5);
    EXPECT_EQ(Logged("GET", "/store/").size(), 2);

    // Each folder has a record with its newest store date, and the local times follow the store.
    const QList<kvo::ModelResourceInfo> records =
        kvo::ModelResourceManager().ListModelResources(Access(), true, 21);
    ASSERT_EQ(records.size(), 2);
    Manager::ObjectMap remote = m_manager.GetRemoteRasterFileMap(Access(), Model(21));
    ASSERT_EQ(remote.size(), 2);
    for (auto it = remote.begin(); it != remote.end(); ++it) {
        QDateTime newest;
        for (const auto& object : *it) {
            const QString path = Textures("up") + it.key().GetResourceName() + "/" +
                                 Manager::GetRasterFileInfo(object, Manager::FileName);
            EXPECT_EQ(Time(path), object.LastModified) << path.toStdString();
            newest = qMax(newest, object.LastModified);
        }
        EXPECT_TRUE(Manager::SameSecond(it.key().GetResourceModificationDate(), newest));
    }

    // Down into an empty folder: same bytes, file and folder times equal to the store's dates.
    m_manager.DownloadRasterData(Access(), Model(21), Files("down"), remote, task, handler);
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile in(Textures("down") + it.key());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << it.key().toStdString();
        EXPECT_EQ(in.readAll(), it.value());
        EXPECT_EQ(Time(in.fileName()), Time(Textures("up") + it.key()));
    }
    for (const kvo::ModelResourceInfo& record :
         kvo::ModelResourceManager().ListModelResources(Access(), true, 21)) {
        EXPECT_TRUE(Manager::SameSecond(Time(Textures("down") + record.GetResourceName()),
                                        record.GetResourceModificationDate()));
    }

    // Now in step: nothing to do. The store's millisecond-free dates compare equal.
    kvo::ModelRasterView view;
    view.Access = Access();
    view.Model = Model(21);
    view.RasterFolder = Textures("down");
    m_manager.GetModelRasterInformation(view);
    view.ValidFolders = QStringList({"f1", "f2"});
    EXPECT_FALSE(m_manager.CompareModelRasterFolders(view));
}

// Another member stores a texture after this client compared its folders and before it lists the
// folder to date it: the folder must not be dated as if it held that texture, or no later
// synchronisation would compare it again and the texture would never come down. The same for an
// upload. Once the files are in step the folder carries the store's newest date again.
TEST_F(TextureStore, ATextureStoredDuringATransferIsComparedAtTheNextSynchronisation)
{
    kvo::ModelLockGuard guard(Access(), 24, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    kvo::Progress progress(L"sync", kTotal);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Write("seed", "f1", "a.dds", "a");
    Write("seed", "f1", "b.dds", "b");
    Manager::FileMap seed = m_manager.GetLocalRasterFileMap(Textures("seed"), {"f1"});
    m_manager.UploadRasterData(Access(), Model(24), seed, task, handler);
    const auto compare = [&](const QString& local) {
        kvo::ModelRasterView view;
        view.Access = Access();
        view.Model = Model(24);
        view.RasterFolder = Textures(local);
        m_manager.GetModelRasterInformation(view);
        view.ValidFolders = QStringList({"f1"});
        QStringList down;
        if (m_manager.CompareModelRasterFolders(view)) {
            for (const auto& objects : view.Downloads) {
                for (const auto& object : objects) {
                    down << Manager::GetRasterFileInfo(object, Manager::FileName);
                }
            }
        }
        return down;
    };

    // This client compared (the map holds a and b), then the other member stored x.
    Manager::ObjectMap compared = m_manager.GetRemoteRasterFileMap(Access(), Model(24));
    Write("other", "f1", "x.dds", "x");
    Manager::FileMap other = m_manager.GetLocalRasterFileMap(Textures("other"), {"f1"});
    m_manager.UploadRasterData(Access(), Model(24), other, task, handler);
    m_manager.DownloadRasterData(Access(), Model(24), Files("down"), compared, task, handler);
    EXPECT_FALSE(QFileInfo::exists(Textures("down") + "f1/x.dds"));
    EXPECT_EQ(compare("down"), QStringList({"x.dds"}));

    // An upload of what the seed's owner had compared, with x stored meanwhile.
    Write("seed", "f1", "c.dds", "c");
    Manager::FileMap more;
    more.insert("f1", {QFileInfo(Textures("seed") + "f1/c.dds")});
    m_manager.UploadRasterData(Access(), Model(24), more, task, handler);
    EXPECT_EQ(compare("seed"), QStringList({"x.dds"}));

    // Brought into step, the folder carries the store's newest date and nothing is left to do.
    Manager::ObjectMap all = m_manager.GetRemoteRasterFileMap(Access(), Model(24));
    m_manager.DownloadRasterData(Access(), Model(24), Files("down"), all, task, handler);
    EXPECT_EQ(compare("down"), QStringList());
    const QList<kvo::ModelResourceInfo> records =
        kvo::ModelResourceManager().ListModelResources(Access(), true, 24);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(Manager::SameSecond(Time(Textures("down") + "f1"), records[0].GetResourceModificationDate()));
}

TEST_F(TextureStore, FoldersAndFilesAreDecidedByPlaceAndDate)
{
    kvo::ModelLockGuard guard(Access(), 22, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    kvo::Progress progress(L"sync", kTotal);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    // Stored: same, newer, older, remoteOnly, gone, goneBoth; "older" holds a, b, c.
    for (const char* folder : {"same", "newer", "remoteOnly", "gone", "goneBoth"}) {
        Write("seed", folder, "t.dds", folder);
    }
    for (const char* file : {"a.dds", "b.dds", "c.dds"}) {
        Write("seed", "older", file, file);
    }
    Manager::FileMap seed = m_manager.GetLocalRasterFileMap(
        Textures("seed"), {"same", "newer", "older", "remoteOnly", "gone", "goneBoth"});
    m_manager.UploadRasterData(Access(), Model(22), seed, task, handler);
    QMap<QString, kvo::ModelResourceInfo> records;
    for (const auto& r : kvo::ModelResourceManager().ListModelResources(Access(), true, 22)) {
        records.insert(r.GetResourceName(), r);
    }
    ASSERT_EQ(records.size(), 6);

    // Local side: "same" as stored, "newer" older than the record, "older" newer with a older
    // and b newer than stored and d new; "localOnly" and "goneBoth" (no data source) locally.
    const auto stamp = [](const QString& path, const QDateTime& t) {
        ASSERT_TRUE(kvo::ServiceUtil::SetTimestamp(path, t, QFileInfo(path).isDir()));
    };
    const QDateTime base = records["older"].GetResourceModificationDate();
    Write("l", "same", "t.dds", "same");
    stamp(Textures("l") + "same", records["same"].GetResourceModificationDate());
    stamp(Write("l", "newer", "t.dds", "newer"),
          records["newer"].GetResourceModificationDate().addSecs(-3600));
    stamp(Textures("l") + "newer", records["newer"].GetResourceModificationDate().addSecs(-3600));
    stamp(Write("l", "older", "a.dds", "A2"), base.addSecs(100));
    stamp(Write("l", "older", "b.dds", "B0"), base.addSecs(-100));
    Write("l", "older", "d.dds", "D");
    // Files staged by a killed download: never uploaded, removed with their folder.
    Write("l", "older", "d.dds\\0badf00d.part", "D");
    stamp(Textures("l") + "older", base.addSecs(3600));
    Write("l", "localOnly", "t.dds", "L");
    Write("l", "goneBoth", "t.dds", "L");
    Write("l", "goneBoth", "t.dds\\0badf00d.part", "L");

    kvo::ModelRasterView view;
    view.Access = Access();
    view.Model = Model(22);
    view.RasterFolder = Textures("l");
    m_manager.GetModelRasterInformation(view);
    view.ValidFolders =
        QStringList({"same", "newer", "older", "remoteOnly", "localOnly", "missing", "missing2"});
    ymrtest::LogCapture log;
    ASSERT_TRUE(m_manager.CompareModelRasterFolders(view));

    const auto names = [](const QList<QFileInfo>& files) {
        QStringList n;
        for (const QFileInfo& f : files) {
            n << f.fileName();
        }
        n.sort();
        return n;
    };
    const auto keys = [](const QList<kvo::RasterOperation::ContentInfo>& objects) {
        QStringList n;
        for (const auto& o : objects) {
            n << Manager::GetRasterFileInfo(o, Manager::FileName);
        }
        n.sort();
        return n;
    };
    EXPECT_EQ(view.Uploads.keys(), QStringList({"localOnly", "older"}));
    EXPECT_EQ(names(view.Uploads["older"]), QStringList({"a.dds", "d.dds"}));
    ASSERT_EQ(view.Downloads.size(), 3);
    EXPECT_EQ(keys(view.Downloads[records["older"]]), QStringList({"b.dds", "c.dds"}));
    EXPECT_EQ(keys(view.Downloads[records["newer"]]), QStringList({"t.dds"}));
    EXPECT_EQ(keys(view.Downloads[records["remoteOnly"]]), QStringList({"t.dds"}));
    EXPECT_FALSE(view.Downloads.contains(records["same"]));
    EXPECT_EQ(view.RemoteDeletes.size(), 2);
    EXPECT_TRUE(view.RemoteDeletes.contains(records["gone"]));
    EXPECT_TRUE(view.RemoteDeletes.contains(records["goneBoth"]));
    EXPECT_EQ(view.LocalDeletes.keys(), QStringList({"goneBoth"}));
    EXPECT_EQ(names(view.LocalDeletes["goneBoth"]), QStringList({"t.dds", "t.dds\\0badf00d.part"}));
    // Two valid folders exist nowhere: one warning.
    int warnings = 0;
    for (const auto& line : log.lines()) {
        warnings += line.message.find("missing local resources") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);

    // Folders of height sources are not kept under the texture folder: never missing there.
    ymrtest::LogCapture heightLog;
    view.ValidFolders = QStringList({"same", "heights"});
    view.HeightFolders = QStringList({"heights"});
    m_manager.CompareModelRasterFolders(view);
    for (const auto& line : heightLog.lines()) {
        EXPECT_EQ(line.message.find("missing local resources"), std::string::npos) << line.message;
    }

    // Deleting a folder's last object deletes its record.
    m_manager.DeleteRasterData(Access(), Model(22), Files("l"), view.RemoteDeletes, task, handler);
    QStringList left;
    for (const auto& r : kvo::ModelResourceManager().ListModelResources(Access(), true, 22)) {
        left << r.GetResourceName();
    }
    EXPECT_FALSE(left.contains("gone"));
    EXPECT_FALSE(left.contains("goneBoth"));
    EXPECT_TRUE(left.contains("same"));

    // Nothing at all to compare: false without looking further.
    kvo::ModelRasterView empty;
    EXPECT_FALSE(m_manager.CompareModelRasterFolders(empty));
}

TEST_F(TextureStore, ACancelStopsBeforeTheNextFileAndLeavesTheFolder)
{
    kvo::ModelLockGuard guard(Access(), 23, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    kvo::Progress progress(L"sync", kTotal, 2);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Write("src", "f1", "t.dds", "t");
    Manager::FileMap up = m_manager.GetLocalRasterFileMap(Textures("src"), {"f1"});
    m_manager.UploadRasterData(Access(), Model(23), up, task, handler);
    Manager::ObjectMap remote = m_manager.GetRemoteRasterFileMap(Access(), Model(23));

    const QString before = Write("dst", "f1", "t.dds", "local copy");
    const QDateTime beforeTime = Time(before);
    progress.requestCancel();
    try {
        m_manager.DownloadRasterData(Access(), Model(23), Files("dst"), remote, task, handler);
        FAIL() << "not canceled";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_CANCELED);
    }
    QFile in(before);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("local copy"));
    EXPECT_EQ(Time(before), beforeTime);
    EXPECT_EQ(QDir(Textures("dst") + "f1").entryList(QDir::Files).size(), 1);
}

TEST_F(TextureStore, ACancelMidwayKeepsWholeFilesAndLeavesTheRestAsTheyWere)
{
    kvo::ModelLockGuard guard(Access(), 23, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    for (const char* name : {"a.dds", "b.dds", "c.dds"}) {
        Write("mid", "f2", name, QByteArray(30000, name[0]));
    }
    // A folder before: its commit runs while f2 downloads, and the cancel finishes it.
    Write("mid", "f1", "x.dds", "x");
    kvo::Progress progress(L"sync", kTotal, 2);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Manager::FileMap up = m_manager.GetLocalRasterFileMap(Textures("mid"), {"f1", "f2"});
    m_manager.UploadRasterData(Access(), Model(23), up, task, handler);
    Manager::ObjectMap remote = m_manager.GetRemoteRasterFileMap(Access(), Model(23));
    for (auto it = remote.begin(); it != remote.end();) {
        const QString name = it.key().GetResourceName();
        it = name == "f1" || name == "f2" ? std::next(it) : remote.erase(it);
    }
    ASSERT_EQ(remote.size(), 2);
    ASSERT_EQ(remote.firstKey().GetResourceName(), "f1");
    const QDateTime f1Date = remote.firstKey().GetResourceModificationDate();

    // Old local copies of b and c; the user cancels once the first file has arrived (beside its
    // place until the folder's files are put in place together).
    const QString first = Textures("midDst") + "f2/a.dds";
    const QString b = Write("midDst", "f2", "b.dds", "old b");
    const QString c = Write("midDst", "f2", "c.dds", "old c");
    const QDateTime bTime = Time(b);
    const QString folder = Textures("midDst") + "f2";
    const kvo::Progress::Listener previous = kvo::Progress::SetListener(
        {{}, {}, {}, [folder] { return !QDir(folder).entryList({"a.dds*"}, QDir::Files).isEmpty(); }});
    try {
        m_manager.DownloadRasterData(Access(), Model(23), Files("midDst"), remote, task, handler);
        ADD_FAILURE() << "not canceled";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_CANCELED);
    }
    kvo::Progress::SetListener(previous);
    QFile in(first);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray(30000, 'a'));
    for (const QString& kept : {b, c}) {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old " + QFileInfo(kept).baseName().toUtf8());
    }
    EXPECT_EQ(Time(b), bTime);
    QFile x(Textures("midDst") + "f1/x.dds");
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.readAll(), "x");
    EXPECT_TRUE(Manager::SameSecond(Time(Textures("midDst") + "f1"), f1Date));
    // Nothing half-written beside them.
    EXPECT_EQ(QDir(Textures("midDst") + "f2").entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"a.dds", "b.dds", "c.dds"}));
}

// An upload canceled within a folder: the files that went up carry their objects' dates, as
// after a whole folder, and the folder keeps no record, so the next synchronisation compares it.
TEST_F(TextureStore, ACanceledUploadDatesTheFilesThatWentUp)
{
    kvo::ModelLockGuard guard(Access(), 25, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    QStringList paths;
    for (const char* name : {"a.dds", "b.dds", "c.dds"}) {
        paths << Write("cut", "g1", name, QByteArray(1000, name[0]));
    }
    Manager::FileMap up = m_manager.GetLocalRasterFileMap(Textures("cut"), {"g1"});
    kvo::Progress progress(L"sync", kTotal, 2);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Server().ClearLog();
    const kvo::Progress::Listener previous =
        kvo::Progress::SetListener({{}, {}, {}, [] { return StorePuts() >= 2; }});
    try {
        m_manager.UploadRasterData(Access(), Model(25), up, task, handler);
        ADD_FAILURE() << "not canceled";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_CANCELED);
    }
    kvo::Progress::SetListener(previous);
    EXPECT_EQ(StorePuts(), 2);
    const QList<kvo::RasterOperation::ContentInfo> objects =
        m_manager.GetRemoteRasterFileList(Access(), Model(25), "g1");
    ASSERT_EQ(objects.size(), 2);
    for (const auto& object : objects) {
        const QString path = Textures("cut") + "g1/" + Manager::GetRasterFileInfo(object, Manager::FileName);
        EXPECT_EQ(Time(path), object.LastModified) << path.toStdString();
    }
    for (const kvo::ModelResourceInfo& record :
         kvo::ModelResourceManager().ListModelResources(Access(), true, 25)) {
        EXPECT_NE(record.GetResourceName(), "g1");
    }
}

TEST_F(TextureStore, AFailedRenewalStopsTheTransferWith0xC0B)
{
    kvo::ModelLockGuard guard(Access(), 24, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    Server().AddFault(
        {{"Method", "PUT"},
         {"Path", QStringLiteral("/api/account/%1/model/24/lock/*").arg(QString::fromLatin1(AccountId()))},
         {"Status", 409},
         {"ContentType", "application/json"},
         {"Body", R"({"ErrorCode": 3072, "Message": "The lock was taken over"})"}});
    task->SetInterval(1);
    for (int i = 0; i < 60 && !task->HasException(); ++i) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(task->HasException());
    Write("src", "f1", "t.dds", "t");
    Manager::FileMap up = m_manager.GetLocalRasterFileMap(Textures("src"), {"f1"});
    kvo::Progress progress(L"sync", kTotal);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Server().ClearLog();
    try {
        m_manager.UploadRasterData(Access(), Model(24), up, task, handler);
        FAIL() << "went on without a lock";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_RASTER_UPLOAD);
        EXPECT_NE(QString::fromStdWString(e.message()).indexOf("The lock was taken over"), -1);
    }
    EXPECT_EQ(StorePuts(), 0);

    // Without a lock the transfers refuse; an empty map needs none.
    std::shared_ptr<kvo::ModelLockingTask> none;
    EXPECT_THROW(m_manager.UploadRasterData(Access(), Model(24), up, none, handler), kvo::ServiceException);
    Manager::FileMap nothing;
    EXPECT_NO_THROW(m_manager.UploadRasterData(Access(), Model(24), nothing, none, handler));
    EXPECT_EQ(progress.value(), kTotal);
}

TEST_F(TextureStore, DeletingAModelRemovesItsObjectsAndRecords)
{
    kvo::ModelLockGuard guard(Access(), 25, QStringLiteral("W"));
    auto task = guard.GetLockingTask();
    kvo::Progress progress(L"sync", kTotal);
    kvo::ProgressHandler handler(&progress, 0, kTotal);
    Write("del", "f1", "a.dds", "a");
    Write("del", "f2", "b.dds", "b");
    Manager::FileMap up = m_manager.GetLocalRasterFileMap(Textures("del"), {"f1", "f2"});
    m_manager.UploadRasterData(Access(), Model(25), up, task, handler);
    m_manager.DeleteAllRasterData(Access(), Model(25), task, handler);
    EXPECT_TRUE(m_manager.GetRemoteRasterFileList(Access(), Model(25), QString()).isEmpty());
    EXPECT_TRUE(kvo::ModelResourceManager().ListModelResources(Access(), true, 25).isEmpty());
}

} // namespace
