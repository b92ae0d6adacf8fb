// The object-store operations against nimbra-local's store: upload, paged listing, download into
// the model's texture folder with the store's dates, deletion, and the refusals that keep keys
// inside their folders and broken stores from looping.

#include "support/LengthServer.h"
#include "support/LogCapture.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"
#include "support/TextureServer.h"

#include "service_plugin/Common/TextureFolder.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Raster/OpDeleteRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFileInfo.h"
#include "service_plugin/Operations/Http/Raster/OpListRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"

#include "service_plugin/Frame/LowDelaySockets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace {

using ymrtest::NimbraLocal;

const QString kRoot = QStringLiteral("/store/terrain");

// Objects live below models, so the service gets models to hold them.
class RasterOperations : public ymrtest::TextureServer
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
    void TearDown() override
    {
        SetPageSize(1000);
        m_session.reset();
    }

    // The key prefix of a model (its RasterUrlPath).
    static QString ModelPath(int modelId)
    {
        return QStringLiteral("/%1/7/%2").arg(QString::fromLatin1(AccountId())).arg(modelId);
    }
    QString ModelFolder(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".files")); }

    // Writes a texture file of the model folder and returns its path.
    QString Texture(const QString& model, const QString& folder, const QString& file,
                    const QByteArray& bytes) const
    {
        const QString dir = ModelFolder(model) + QStringLiteral("/Resources/TerrainTextures/") + folder;
        QDir().mkpath(dir);
        QFile out(dir + QLatin1Char('/') + file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    void Put(const QString& path, int modelId) const
    {
        kvo::OpPutRasterFile op;
        op.Initialize(Access(), kRoot, ModelPath(modelId), path, nullptr);
        ASSERT_TRUE(op.Execute()) << op.GetErrorMessage().toStdString();
    }
    void SetPageSize(int size) const
    {
        const NimbraLocal::Reply r = Server().Call(
            "PUT", QStringLiteral("/admin/store"),
            QByteArray("{\"PageSize\": ") + QByteArray::number(size) + "}",
            {{"Content-Type", "application/json"}, {"X-Nimbra-Admin-Token", Server().AdminToken()}});
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<ymrtest::TestSession> m_session;
};

TEST_F(RasterOperations, ListsFiveKeysInPagesOfTwo)
{
    for (int i = 1; i <= 5; ++i) {
        Put(Texture("m", "f1", QStringLiteral("t%1.dds").arg(i), QByteArray(100 * i, 'x')), 42);
    }
    // Another folder whose name starts like the listed one stays out of its listing.
    Put(Texture("m", "f10", "other.dds", "o"), 42);
    SetPageSize(2);
    Server().ClearLog();

    kvo::OpListRasterFile list;
    list.Initialize(Access(), kRoot, ModelPath(42) + "/f1", QString());
    ASSERT_TRUE(list.Execute()) << list.GetErrorMessage().toStdString();
    EXPECT_EQ(list.GetPageCount(), 3);
    ASSERT_EQ(list.GetContents().size(), 5);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5; ++i) {
        const kvo::RasterOperation::ContentInfo& entry = list.GetContents()[i];
        EXPECT_EQ(entry.Key, ModelPath(42) + QStringLiteral("/f1/t%1.dds").arg(i + 1));
        EXPECT_EQ(entry.Size, 100u * (i + 1));
        EXPECT_EQ(entry.LastModified.timeSpec(), Qt::UTC);
        EXPECT_EQ(entry.LastModified.time().msec(), 0);
        EXPECT_LE(qAbs(entry.LastModified.secsTo(now)), 30);
    }
    // Pages: no marker, then the last key of each page before; the prefix carries the "/". The
    // first request to the host carries the credentials too: none is refused and asked again.
    const QList<QJsonObject> pages = Logged("GET");
    ASSERT_EQ(pages.size(), 3);
    const QStringList markers = {QString(), ModelPath(42) + "/f1/t2.dds", ModelPath(42) + "/f1/t4.dds"};
    for (int i = 0; i < 3; ++i) {
        const QUrlQuery query(pages[i].value("Query").toString());
        EXPECT_EQ(query.queryItemValue("prefix", QUrl::FullyDecoded), ModelPath(42) + "/f1/");
        EXPECT_EQ(query.queryItemValue("marker", QUrl::FullyDecoded), markers[i]);
        // Credentials went as Basic credentials, never in a logged URL.
        EXPECT_EQ(pages[i].value("Status").toInt(), 200);
        EXPECT_EQ(pages[i].value("Via").toString(), "Basic");
    }
}

TEST_F(RasterOperations, BrokenListingsEndWithoutLooping)
{
    const QString xmlPage =
        QStringLiteral("<ListBucketResult><IsTruncated>%1</IsTruncated>%2</ListBucketResult>");
    const QString repeated = QStringLiteral("<Contents><Key>/k/a</Key><Size>x</Size></Contents>");
    const struct
    {
        const char* name;
        int status;
        QString body;
        bool throws;
        bool ok;
        int entries;
    } cases[] = {
        {"a truncated page repeating the marker", 200, xmlPage.arg("true", repeated), true},
        {"a truncated page without entries", 200, xmlPage.arg("TRUE", QString()), true},
        {"a body that is not XML", 200, QStringLiteral("<<not xml"), false, true, 0},
        {"a complete page", 200, xmlPage.arg("False", repeated), false, true, 1},
        {"a failed page", 503, QStringLiteral("busy"), false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server().ClearFaults();
        Server().AddFault({{"Method", "GET"},
                           {"Path", kRoot},
                           {"Status", c.status},
                           {"ContentType", "application/xml"},
                           {"Body", c.body}});
        kvo::OpListRasterFile list;
        list.Initialize(Access(), kRoot, ModelPath(42) + "/f1", QString());
        if (c.throws) {
            try {
                list.Execute();
                FAIL() << "no exception";
            } catch (const kvo::ServiceException& e) {
                EXPECT_EQ(e.GetErrorCode(), kvo::SEC_INVALID_ARGUMENT);
            }
            EXPECT_LE(list.GetPageCount(), 2);
            continue;
        }
        EXPECT_EQ(list.Execute(), c.ok);
        EXPECT_EQ(list.GetContents().size(), c.entries);
        EXPECT_EQ(list.GetHttpStatus(), c.status);
        if (c.entries > 0) {
            EXPECT_EQ(list.GetContents()[0].Size, 0u);
            EXPECT_FALSE(list.GetContents()[0].LastModified.isValid());
        }
    }
}

TEST_F(RasterOperations, DownloadsIntoTheTextureFolderWithTheStoreDate)
{
    Put(Texture("up", "f1", "t.dds", "texture bytes"), 43);
    kvo::OpListRasterFile list;
    list.Initialize(Access(), kRoot, ModelPath(43) + "/f1", QString());
    ASSERT_TRUE(list.Execute());
    ASSERT_EQ(list.GetContents().size(), 1);
    const kvo::RasterOperation::ContentInfo entry = list.GetContents()[0];

    // An older copy is replaced whole; the file carries the store's date.
    const QString target = Texture("down", "f1", "t.dds", "old and longer content");
    kvo::OpGetRasterFile get;
    get.Initialize(Access(), kRoot, entry.Key, ModelFolder("down"), entry.LastModified, nullptr);
    ASSERT_TRUE(get.Execute()) << get.GetErrorMessage().toStdString();
    EXPECT_EQ(get.GetLocalPath(), target);
    QFile in(target);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("texture bytes"));
    EXPECT_EQ(QFileInfo(target).lastModified().toUTC(), entry.LastModified);

    // A missing object writes nothing and keeps the local file.
    kvo::OpGetRasterFile missing;
    missing.Initialize(Access(), kRoot, ModelPath(43) + "/f1/none.dds", ModelFolder("down"), QDateTime(),
                       nullptr);
    EXPECT_FALSE(missing.Execute());
    EXPECT_EQ(missing.GetHttpStatus(), 404);
    EXPECT_FALSE(QFileInfo::exists(ModelFolder("down") + "/Resources/TerrainTextures/f1/none.dds"));

    // A file that cannot be written fails the download (here a folder stands in its place).
    QDir().mkpath(ModelFolder("blocked") + "/Resources/TerrainTextures/f1/t.dds");
    kvo::OpGetRasterFile blocked;
    blocked.Initialize(Access(), kRoot, entry.Key, ModelFolder("blocked"), entry.LastModified, nullptr);
    EXPECT_FALSE(blocked.Execute());
    EXPECT_FALSE(blocked.GetErrorMessage().isEmpty());
}

// The files of a texture folder, names only.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST_F(RasterOperations, ABatchPlacesItsFilesOnlyWhenCommitted)
{
    Put(Texture("up", "f2", "a.dds", "new a"), 43);
    Put(Texture("up", "f2", "b.dds", "new b"), 43);
    kvo::OpListRasterFile list;
    list.Initialize(Access(), kRoot, ModelPath(43) + "/f2", QString());
    ASSERT_TRUE(list.Execute());
    ASSERT_EQ(list.GetContents().size(), 2);
    const QString folder = ModelFolder("batch") + "/Resources/TerrainTextures/f2";
    const QString oldA = Texture("batch", "f2", "a.dds", "old a");

    const auto download = [&](kvo::RasterDownloadBatch& batch, const QString& model) {
        for (const kvo::RasterOperation::ContentInfo& entry : list.GetContents()) {
            kvo::OpGetRasterFile get;
            get.Initialize(Access(), kRoot, entry.Key, ModelFolder(model), entry.LastModified, nullptr);
            get.SetBatch(&batch);
            ASSERT_TRUE(get.Execute()) << get.GetErrorMessage().toStdString();
        }
    };
    {
        // Dropped without Commit: the old file stays and nothing else is left behind.
        kvo::RasterDownloadBatch batch;
        download(batch, "batch");
        EXPECT_EQ(batch.Size(), 2);
        EXPECT_EQ(filesIn(folder).size(), 3);
    }
    EXPECT_EQ(filesIn(folder), QStringList{"a.dds"});
    QFile kept(oldA);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old a"));

    kvo::RasterDownloadBatch batch;
    download(batch, "batch");
    QString why;
    ASSERT_TRUE(batch.Commit(&why)) << why.toStdString();
    EXPECT_EQ(filesIn(folder), (QStringList{"a.dds", "b.dds"}));
    for (const kvo::RasterOperation::ContentInfo& entry : list.GetContents()) {
        const QString path = folder + "/" + entry.Key.section('/', -1);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), "new " + entry.Key.section('/', -1).left(1).toUtf8());
        EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), entry.LastModified);
    }

    // The early writeback is a hint: its failure fails nothing, and a commit run on the batch's
    // own thread places the files as well.
    kvo::RasterDownloadBatch hinted;
    hinted.SetWritebackStart([](int) {
        errno = EIO;
        return -1;
    });
    download(hinted, "hinted");
    hinted.StartCommit();
    ASSERT_TRUE(hinted.FinishCommit(&why)) << why.toStdString();
    const QString hintedFolder = ModelFolder("hinted") + "/Resources/TerrainTextures/f2";
    EXPECT_EQ(filesIn(hintedFolder), (QStringList{"a.dds", "b.dds"}));
    QFile hintedA(hintedFolder + "/a.dds");
    ASSERT_TRUE(hintedA.open(QIODevice::ReadOnly));
    EXPECT_EQ(hintedA.readAll(), QByteArray("new a"));

    // A staged file gone before the batch is committed (flushed away or about to be placed)
    // fails the commit, named.
    kvo::RasterDownloadBatch lost;
    download(lost, "lost");
    for (const QString& name : filesIn(ModelFolder("lost") + "/Resources/TerrainTextures/f2")) {
        if (name.startsWith("b.dds\\")) {
            QFile::remove(ModelFolder("lost") + "/Resources/TerrainTextures/f2/" + name);
        }
    }
    EXPECT_FALSE(lost.Commit(&why));
    EXPECT_TRUE(why.contains("b.dds")) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ModelFolder("lost") + "/Resources/TerrainTextures/f2/b.dds"));

    // A folder that took a file's place meanwhile is not replaced, and the batch says so.
    kvo::RasterDownloadBatch blocked;
    download(blocked, "blocked");
    QDir().mkpath(ModelFolder("blocked") + "/Resources/TerrainTextures/f2/b.dds");
    EXPECT_FALSE(blocked.Commit(&why));
    EXPECT_TRUE(why.contains("b.dds")) << why.toStdString();
    EXPECT_EQ(filesIn(ModelFolder("blocked") + "/Resources/TerrainTextures/f2"), QStringList{"a.dds"});

    // The staged file made ahead of an answer that fails (no such object) does not stay.
    {
        kvo::RasterDownloadBatch missing;
        kvo::OpGetRasterFile get;
        get.Initialize(Access(), kRoot, ModelPath(43) + "/f2/none.dds", ModelFolder("missing"), QDateTime(),
                       nullptr);
        get.SetBatch(&missing);
        EXPECT_FALSE(get.Execute());
        EXPECT_EQ(get.GetHttpStatus(), 404);
        EXPECT_EQ(missing.Size(), 0);
    }
    EXPECT_EQ(filesIn(ModelFolder("missing") + "/Resources/TerrainTextures/f2"), QStringList());
}

// A file the disk refuses (here past the process's file size limit) fails its download, alone or
// in a batch, whether the refusal comes at the end of a small file (written in one go) or within
// a large one: the old file stays and no staged file is left.
TEST_F(RasterOperations, AWriteTheDiskRefusesFailsTheDownload)
{
    const struct
    {
        const char* name;
        int bytes;
        bool batch;
    } cases[] = {
        {"small.dds", 300 * 1024, false},
        {"small.dds", 300 * 1024, true},
        {"large.dds", 3 * 1024 * 1024, false},
        {"large.dds", 3 * 1024 * 1024, true},
    };
    for (const auto& c : cases) {
        Put(Texture("up", "f4", c.name, QByteArray(c.bytes, 'n')), 43);
        Texture("full", "f4", c.name, "old");
    }
    const QString folder = ModelFolder("full") + "/Resources/TerrainTextures/f4";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Past the limit a write fails with EFBIG instead of the signal ending the process.
    const sighandler_t signalBefore = ::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.batch ? " in a batch" : " alone"));
        kvo::RasterDownloadBatch batch;
        kvo::OpGetRasterFile get;
        get.Initialize(Access(), kRoot, ModelPath(43) + "/f4/" + c.name, ModelFolder("full"), QDateTime(),
                       nullptr);
        if (c.batch) {
            get.SetBatch(&batch);
        }
        const rlimit small{100 * 1024, before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool done = get.Execute();
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(done);
        EXPECT_TRUE(get.GetErrorMessage().contains(c.name)) << get.GetErrorMessage().toStdString();
        EXPECT_EQ(batch.Size(), 0);
        QString why;
        EXPECT_TRUE(batch.Commit(&why)) << why.toStdString();
        EXPECT_EQ(filesIn(folder), (QStringList{"large.dds", "small.dds"}));
        QFile in(folder + "/" + c.name);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), QByteArray("old"));
    }
    ::signal(SIGXFSZ, signalBefore);
}

// Files are gathered in the thread's buffer up to 1 MiB and written directly past it: files of
// every size about that bound arrive byte for byte, alone and in batches, also when two threads
// download and commit batches at once (each with its own buffer, both with the shared flushes).
TEST_F(RasterOperations, FilesAboutTheGatherBoundArriveWholeFromOneThreadOrTwo)
{
    const int sizes[] = {0, 1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 * (1 << 20) + 7};
    QList<QByteArray> bodies;
    for (const int size : sizes) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            bytes[i] = char((i * 2654435761u + unsigned(size)) >> 13);
        }
        bodies.append(bytes);
        Put(Texture("up", "f5", QStringLiteral("s%1.dds").arg(size), bytes), 44);
    }
    kvo::OpListRasterFile list;
    list.Initialize(Access(), kRoot, ModelPath(44) + "/f5", QString());
    ASSERT_TRUE(list.Execute());
    ASSERT_EQ(list.GetContents().size(), bodies.size());

    // Downloads every file into model's folder (in a batch when one is given); the failures.
    const auto download = [&](const QString& model, kvo::RasterDownloadBatch* batch) {
        QStringList failures;
        for (const kvo::RasterOperation::ContentInfo& entry : list.GetContents()) {
            kvo::OpGetRasterFile get;
            get.Initialize(Access(), kRoot, entry.Key, ModelFolder(model), entry.LastModified, nullptr);
            get.SetBatch(batch);
            if (!get.Execute()) {
                failures << entry.Key + ": " + get.GetErrorMessage();
            }
        }
        QString why;
        if (batch && !batch->Commit(&why)) {
            failures << why;
        }
        return failures;
    };
    const auto expectWhole = [&](const QString& model) {
        SCOPED_TRACE(model.toStdString());
        const QString folder = ModelFolder(model) + "/Resources/TerrainTextures/f5";
        EXPECT_EQ(filesIn(folder).size(), bodies.size()) << filesIn(folder).join(' ').toStdString();
        for (int i = 0; i < bodies.size(); ++i) {
            QFile in(folder + QStringLiteral("/s%1.dds").arg(sizes[i]));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << sizes[i];
            EXPECT_TRUE(in.readAll() == bodies[i]) << sizes[i];
        }
    };

    EXPECT_EQ(download("alone", nullptr), QStringList());
    expectWhole("alone");
    kvo::RasterDownloadBatch batch;
    EXPECT_EQ(download("batch", &batch), QStringList());
    expectWhole("batch");

    QStringList failures[2];
    std::unique_ptr<QThread> threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t].reset(QThread::create([&, t] {
            for (int round = 0; round < 3; ++round) {
                kvo::RasterDownloadBatch own;
                failures[t] << download(QStringLiteral("thread%1").arg(t), &own);
            }
        }));
        threads[t]->start();
    }
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(threads[t]->wait(120000));
        EXPECT_EQ(failures[t], QStringList());
        expectWhole(QStringLiteral("thread%1").arg(t));
    }
}

// A body shorter than its Content-Length (the service broke off or fell silent for the transfer
// timeout, before or past the size the thread's buffer gathers) fails the download, alone or in a batch, and
// leaves the old file and no staged one; a longer one gives the announced bytes only; an empty one an empty
// file.
TEST(RasterDownloadLength, OnlyAWholeBodyReplacesTheFile)
{
    NimbraLocal::Session session;
    session.token = "token";
    session.secret = "secret";
    session.userId = "501";
    ymrtest::TestSession signedIn(session, QStringLiteral("ann"), 1000);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("Town.files/Resources/TerrainTextures/f1");
    const struct
    {
        qint64 announced;
        qint64 sent;
        bool batch;
        bool stall; // the service falls silent instead of ending the connection
    } cases[] = {
        {1000, 600, false, false},
        {1000, 600, true, false},
        {3 << 20, (3 << 20) - 1, false, false},
        {3 << 20, 1 << 20, true, false},
        {(1 << 20) + 1, 1 << 20, false, false},
        {1000, 600, false, true},
        {3 << 20, 2 << 20, true, true},
        {1000, 1400, false, false},
        {1000, 1400, true, false},
        {0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.announced) + " announced, " + std::to_string(c.sent) + " sent" +
                     (c.batch ? ", in a batch" : "") + (c.stall ? ", then silence" : ""));
        ymrtest::LengthServer server(c.announced, c.sent, c.stall);
        ASSERT_GT(server.port(), 0);
        const kvo::AccessInfo access(QStringLiteral("Test Town"),
                                     QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                     QStringLiteral("0123456789abcdef0123456789abcdef"));
        QDir().mkpath(folder);
        QFile old(folder + "/a.dds");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old");
        old.close();
        kvo::RasterDownloadBatch batch;
        kvo::OpGetRasterFile get;
        get.Initialize(access, kRoot, QStringLiteral("/0123456789abcdef0123456789abcdef/7/42/f1/a.dds"),
                       dir.filePath("Town.files"), QDateTime(), nullptr);
        if (c.batch) {
            get.SetBatch(&batch);
        }
        const bool done = get.Execute();
        QString why;
        EXPECT_TRUE(batch.Commit(&why)) << why.toStdString();
        EXPECT_EQ(filesIn(folder), QStringList{"a.dds"});
        QFile in(folder + "/a.dds");
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray got = in.readAll();
        if (c.sent < c.announced) {
            EXPECT_FALSE(done);
            EXPECT_TRUE(get.GetErrorMessage().contains("a.dds")) << get.GetErrorMessage().toStdString();
            EXPECT_EQ(got, QByteArray("old"));
        } else {
            EXPECT_TRUE(done) << get.GetErrorMessage().toStdString();
            QByteArray expected(int(c.announced), Qt::Uninitialized);
            for (int i = 0; i < expected.size(); ++i) {
                expected[i] = ymrtest::LengthServer::Byte(i);
            }
            EXPECT_TRUE(got == expected) << got.size();
        }
    }
}

// A listing page that breaks off after its OK fails the listing: taken as an empty, complete page
// it would end the listing without the files it did not show.
TEST(RasterDownloadLength, AListingCutShortFails)
{
    NimbraLocal::Session session;
    session.token = "token";
    session.secret = "secret";
    session.userId = "501";
    ymrtest::TestSession signedIn(session, QStringLiteral("ann"), 5000);
    ymrtest::LengthServer server(1000, 600);
    ASSERT_GT(server.port(), 0);
    const kvo::AccessInfo access(QStringLiteral("Test Town"),
                                 QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                 QStringLiteral("0123456789abcdef0123456789abcdef"));
    kvo::OpListRasterFile list;
    list.Initialize(access, kRoot, QStringLiteral("/0123456789abcdef0123456789abcdef/7/42/f1"), QString());
    EXPECT_FALSE(list.Execute());
    EXPECT_TRUE(list.GetContents().isEmpty());
    EXPECT_FALSE(list.GetErrorMessage().isEmpty());
}

// Looks into the texture folder while a download's data arrives: what is there, and what a
// clean-up of leftovers would take.
class DownloadProbe : public QObject
{
    Q_OBJECT
public:
    explicit DownloadProbe(const QString& folder) : m_folder(folder) {}
    QStringList seen;
    int removed = -1;

public slots:
    // The first data has been written when this is called (readyRead comes first), and the file
    // is placed only after the reply's last progress.
    void Update(qint64 received, qint64)
    {
        if (removed < 0 && received > 0) {
            seen = filesIn(m_folder);
            removed = kvo::TextureFolder::RemoveLeftovers(m_folder);
        }
    }

private:
    QString m_folder;
};

// A lone download stages its file as a batch does, under a name that uploads skip and clean-ups
// recognise, and no clean-up takes it while it is written.
TEST_F(RasterOperations, ALoneDownloadStagesUnderARecognisedNameThatNoCleanUpTakes)
{
    QByteArray bytes(3 * 1024 * 1024, 'x');
    for (int i = 0; i < bytes.size(); i += 4096) {
        bytes[i] = char(i / 4096);
    }
    Put(Texture("up", "f3", "big.dds", bytes), 43);
    kvo::OpListRasterFile list;
    list.Initialize(Access(), kRoot, ModelPath(43) + "/f3", QString());
    ASSERT_TRUE(list.Execute());
    ASSERT_EQ(list.GetContents().size(), 1);
    const QString folder = ModelFolder("lone") + "/Resources/TerrainTextures/f3";
    Texture("lone", "f3", "big.dds", "old");

    DownloadProbe probe(folder);
    kvo::OpGetRasterFile get;
    get.Initialize(Access(), kRoot, list.GetContents()[0].Key, ModelFolder("lone"),
                   list.GetContents()[0].LastModified, &probe);
    ASSERT_TRUE(get.Execute()) << get.GetErrorMessage().toStdString();
    ASSERT_EQ(probe.seen.size(), 2) << probe.seen.join(' ').toStdString();
    EXPECT_EQ(probe.seen[0], "big.dds");
    EXPECT_TRUE(probe.seen[1].startsWith("big.dds\\")) << probe.seen[1].toStdString();
    EXPECT_TRUE(kvo::TextureFolder::IsStagedName(probe.seen[1])) << probe.seen[1].toStdString();
    EXPECT_EQ(probe.removed, 0);
    EXPECT_EQ(filesIn(folder), QStringList{"big.dds"});
    EXPECT_EQ(QFileInfo(folder + "/big.dds").lastModified().toUTC(), list.GetContents()[0].LastModified);
    QFile in(folder + "/big.dds");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(in.readAll() == bytes);
}

// Runs a download of its own from the progress of another, once, on the same thread.
class NestedDownload : public QObject
{
    Q_OBJECT
public:
    explicit NestedDownload(std::function<bool()> run) : m_run(std::move(run)) {}
    int runs = 0;
    bool done = false;

public slots:
    void Update(qint64 received, qint64)
    {
        if (runs == 0 && received > 0) {
            ++runs;
            done = m_run();
        }
    }

private:
    std::function<bool()> m_run;
};

// A download started from the progress of a running one on the same thread (the first holds the
// thread's gather buffer) writes its file directly; both files arrive byte for byte.
TEST_F(RasterOperations, ADownloadStartedFromAnotherOnItsThreadKeepsBothWhole)
{
    QByteArray outer(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    QByteArray inner(700 * 1024 + 3, Qt::Uninitialized);
    for (int i = 0; i < outer.size(); ++i) {
        outer[i] = char(i * 13 + (i >> 11));
    }
    for (int i = 0; i < inner.size(); ++i) {
        inner[i] = char(i * 29 + 7);
    }
    Put(Texture("up", "f6", "outer.dds", outer), 44);
    Put(Texture("up", "f6", "inner.dds", inner), 44);
    const QString key = kRoot + "/" + ModelPath(44) + "/f6/";
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "in a batch" : "alone");
        const QString model = batched ? "nestedBatch" : "nested";
        kvo::RasterDownloadBatch batch;
        NestedDownload nested([&] {
            kvo::OpGetRasterFile get;
            get.Initialize(Access(), kRoot, ModelPath(44) + "/f6/inner.dds", ModelFolder(model), QDateTime(),
                           nullptr);
            get.SetBatch(batched ? &batch : nullptr);
            return get.Execute();
        });
        kvo::OpGetRasterFile get;
        get.Initialize(Access(), kRoot, ModelPath(44) + "/f6/outer.dds", ModelFolder(model), QDateTime(),
                       &nested);
        get.SetBatch(batched ? &batch : nullptr);
        ASSERT_TRUE(get.Execute()) << get.GetErrorMessage().toStdString();
        EXPECT_EQ(nested.runs, 1);
        EXPECT_TRUE(nested.done);
        QString why;
        ASSERT_TRUE(batch.Commit(&why)) << why.toStdString();
        const QString folder = ModelFolder(model) + "/Resources/TerrainTextures/f6";
        EXPECT_EQ(filesIn(folder), (QStringList{"inner.dds", "outer.dds"}));
        for (const auto& [name, bytes] : {std::pair{"inner.dds", inner}, {"outer.dds", outer}}) {
            QFile in(folder + "/" + name);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_TRUE(in.readAll() == bytes) << name;
        }
    }
}

// Only names of the form StagedName gives, or the one earlier versions gave, count as staged:
// they are never uploaded (clean-ups remove only the first, which no texture can have).
TEST(TextureFolderNames, OnlyTheStagedFormIsRecognised)
{
    const struct
    {
        const char* name;
        bool staged;
    } cases[] = {
        {"t.dds\\0123abcd.part", true},  {"x\\00000000.part", true},      {"\\0123abcd.part", false},
        {"t.dds\\0123ABCD.part", false}, {"t.dds\\0123abc.part", false},  {"t.dds/0123abcd.part", false},
        {"t.dds.0123abcd.part", true},   {"x.00000000.part", true},       {".0123abcd.part", false},
        {"t.dds.0123ABCD.part", false},  {"t.dds.0123abc.part", false},   {"t.dds.0123abcde.part", false},
        {"t.dds.0123abcg.part", false},  {"t.dds-0123abcd.part", false},  {"t.dds.0123abcd.PART", false},
        {"t.dds.0123abcd.part~", false}, {"t.dds.0123abcd.parts", false}, {"t.dds", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvo::TextureFolder::IsStagedName(QString::fromUtf8(c.name)), c.staged) << c.name;
    }
    EXPECT_EQ(kvo::TextureFolder::StagedName("/m/f1/t.dds", 0xc0ffee), "/m/f1/t.dds\\00c0ffee.part");
    EXPECT_TRUE(kvo::TextureFolder::IsStagedName("t.dds\\ffffffff.part"));
}

// The flush threads ended (as the plug-in's unload does) while two threads commit batches: every
// commit still places all its files, whole, on the threads it finds or on its own.
TEST(RasterDownloadBatchThreads, EndingThemWhileBatchesCommitLosesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<int> running{2};
    QStringList failures[2];
    const auto commitAll = [&](int t) {
        for (int round = 0; round < 15; ++round) {
            const QString folder =
                dir.filePath(QStringLiteral("m%1.files/Resources/TerrainTextures/f%2").arg(t).arg(round));
            kvo::RasterDownloadBatch batch;
            QString why;
            if (!batch.PrepareFolder(folder, &why)) {
                failures[t] << why;
                continue;
            }
            for (int i = 0; i < 24; ++i) {
                const QString target = folder + QStringLiteral("/t%1.dds").arg(i);
                const QString staged = kvo::TextureFolder::StagedName(target, quint32(i));
                QFile file(staged);
                if (!file.open(QIODevice::WriteOnly) || file.write(target.toUtf8()) <= 0) {
                    failures[t] << staged;
                }
                file.close();
                batch.Add(staged, target);
            }
            if (!batch.Commit(&why)) {
                failures[t] << why;
            }
        }
        --running;
    };
    std::thread first(commitAll, 0);
    std::thread second(commitAll, 1);
    while (running > 0) {
        kvo::RasterDownloadBatch::EndThreads();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first.join();
    second.join();
    kvo::RasterDownloadBatch::EndThreads();
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(failures[t], QStringList());
        for (int round = 0; round < 15; ++round) {
            const QString folder =
                dir.filePath(QStringLiteral("m%1.files/Resources/TerrainTextures/f%2").arg(t).arg(round));
            ASSERT_EQ(filesIn(folder).size(), 24) << folder.toStdString();
            for (int i = 0; i < 24; ++i) {
                QFile in(folder + QStringLiteral("/t%1.dds").arg(i));
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll(), in.fileName().toUtf8());
            }
        }
    }
}

// Staged files stay while a download of any process holds their folder; once the holder is
// killed, they are leftovers and go. Other files, names that only look alike (a texture named as
// earlier versions staged included) and links stay.
TEST_F(RasterOperations, LeftoversGoOnlyWhenNoDownloadHoldsTheirFolder)
{
    const QString folder = ModelFolder("left") + "/Resources/TerrainTextures/f1";
    for (const char* name : {"a.dds", "a.dds\\00c0ffee.part", "b.png\\0123abcd.part", "c.dds\\0123ABCD.part",
                             "e.dds.0123abcd.part"}) {
        Texture("left", "f1", name, "x");
    }
    ASSERT_TRUE(QFile::link(folder + "/a.dds", folder + "/d.dds\\89abcdef.part"));
    const QStringList left{"a.dds", "c.dds\\0123ABCD.part", "d.dds\\89abcdef.part", "e.dds.0123abcd.part"};
    const QStringList all = filesIn(folder);

    {
        // A batch of this process holds the folder from its preparation to its end.
        kvo::RasterDownloadBatch batch;
        QString why;
        ASSERT_TRUE(batch.PrepareFolder(folder, &why)) << why.toStdString();
        EXPECT_EQ(kvo::TextureFolder::RemoveLeftovers(folder), 0);
        EXPECT_EQ(filesIn(folder), all);
    }

    // Another process's download, killed while it held the folder.
    const QByteArray path = QFile::encodeName(folder);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0 || ::write(ready[1], "h", 1) != 1) {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(kvo::TextureFolder::RemoveLeftovers(folder), 0);
    EXPECT_EQ(filesIn(folder), all);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(kvo::TextureFolder::RemoveLeftovers(folder), 2);
    EXPECT_EQ(filesIn(folder), left);
}

// Transfers run in the calling thread leave no reply behind for an event loop to delete: each
// goes with the operation's next request or the operation itself, with no event processed.
TEST_F(RasterOperations, TransfersLeaveNoReplyForAnEventLoop)
{
    const QString path = Texture("loopless", "f1", "t.dds", "bytes");
    kvo::OpPutRasterFile put;
    put.Initialize(Access(), kRoot, ModelPath(48), path, nullptr);
    ASSERT_TRUE(put.Execute());
    QPointer<QNetworkReply> sent = put.GetRequestHandler().GetReply();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(put.Execute());
    EXPECT_TRUE(sent.isNull());

    QPointer<QNetworkReply> got;
    {
        kvo::OpGetRasterFile get;
        get.Initialize(Access(), kRoot, ModelPath(48) + "/f1/t.dds", ModelFolder("loopless2"), QDateTime(),
                       nullptr);
        ASSERT_TRUE(get.Execute()) << get.GetErrorMessage().toStdString();
        got = get.GetRequestHandler().GetReply();
        ASSERT_TRUE(got);
        sent = put.GetRequestHandler().GetReply();
    }
    EXPECT_TRUE(got.isNull());
    EXPECT_TRUE(sent);
}

// Connections to the store do not wait for delayed acknowledgements: every socket of the process
// connected to the service's port has TCP_NODELAY after a transfer.
TEST_F(RasterOperations, StoreConnectionsSendWithoutDelay)
{
    Put(Texture("nodelay", "f1", "t.dds", QByteArray(64 * 1024, 'x')), 47);
    const int port = Server().Host().section(':', -1).toInt();
    int connections = 0;
    DIR* dir = opendir("/proc/self/fd");
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
        const int fd = atoi(entry->d_name);
        sockaddr_storage peer{};
        socklen_t length = sizeof(peer);
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.ss_family != AF_INET || ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) != port) {
            continue;
        }
        ++connections;
        EXPECT_TRUE(kvo::LowDelaySockets::IsSet(fd)) << "descriptor " << fd;
    }
    closedir(dir);
    EXPECT_GE(connections, 1);
}

TEST_F(RasterOperations, KeysNeverLeaveTheirFolders)
{
    // The client refuses to place such an object and sends nothing.
    Server().ClearLog();
    for (const QString& key :
         {ModelPath(44) + "/../../../../escape.dds", ModelPath(44) + "/f1/../x.dds",
          ModelPath(44) + "/f1//x.dds", ModelPath(44) + "/f1\\..\\x.dds", QStringLiteral("/a/b/c")}) {
        SCOPED_TRACE(key.toStdString());
        kvo::OpGetRasterFile get;
        get.Initialize(Access(), kRoot, key, ModelFolder("safe"), QDateTime(), nullptr);
        EXPECT_FALSE(get.Execute());
        EXPECT_TRUE(get.GetLocalPath().isEmpty());
    }
    EXPECT_TRUE(Logged("GET").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("escape.dds")));
}

TEST_F(RasterOperations, AnUnreadableUploadSendsNothing)
{
    Put(Texture("keep", "f1", "t.dds", "stored"), 45);
    Server().ClearLog();
    const QString path = ModelFolder("keep") + "/Resources/TerrainTextures/f1/t.dds";
    QFile::remove(path);
    kvo::OpPutRasterFile put;
    put.Initialize(Access(), kRoot, ModelPath(45), path, nullptr);
    EXPECT_FALSE(put.Execute());
    EXPECT_TRUE(put.GetErrorMessage().contains("Unable to read"));
    EXPECT_TRUE(Logged("PUT").isEmpty());

    // The stored object is untouched; a delete removes it.
    kvo::OpGetRasterFile get;
    get.Initialize(Access(), kRoot, ModelPath(45) + "/f1/t.dds", ModelFolder("again"), QDateTime(), nullptr);
    ASSERT_TRUE(get.Execute());
    kvo::OpDeleteRasterFile del;
    del.Initialize(Access(), kRoot, ModelPath(45) + "/f1/t.dds");
    ASSERT_TRUE(del.Execute());
    kvo::OpListRasterFile list;
    list.Initialize(Access(), kRoot, ModelPath(45), QString());
    ASSERT_TRUE(list.Execute());
    EXPECT_TRUE(list.GetContents().isEmpty());
}

TEST_F(RasterOperations, EachUploadSendsItsWholeFile)
{
    // One thread's uploads in a row, larger and smaller than the one before (the body's buffer is
    // reused from file to file), then read back from the store by a plain client.
    QList<QByteArray> bodies;
    for (const int size : {300 * 1024 + 3, 10, 0, 200 * 1024}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            bytes[i] = char((i * 131 + size) >> 2);
        }
        bodies.append(bytes);
    }
    Server().ClearLog();
    for (int i = 0; i < bodies.size(); ++i) {
        Put(Texture("up", "f1", QStringLiteral("t%1.dds").arg(i), bodies.at(i)), 47);
    }
    const QByteArray clientInfo = NimbraLocal::ClientInfo(Server().SignIn("admin.ann", "ann-pass"));
    for (int i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        const NimbraLocal::Reply r =
            Server().Call("GET", kRoot + "/" + ModelPath(47) + QStringLiteral("/f1/t%1.dds").arg(i), {},
                          {{"X-YMR-ClientInfo", clientInfo}});
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, bodies.at(i));
    }
    // Each went once, with the encryption header and Basic credentials.
    const QList<QJsonObject> puts = Logged("PUT");
    ASSERT_EQ(puts.size(), bodies.size());
    for (const QJsonObject& put : puts) {
        EXPECT_EQ(put.value("Status").toInt(), 200);
        EXPECT_EQ(put.value("Via").toString(), "Basic");
    }
}

// A large file's body is not kept by the thread once sent: the allocator's mapped blocks (where
// glibc always puts a block this large) are back to what they were, and the file went whole.
TEST_F(RasterOperations, ALargeUploadLeavesNoBufferBehind)
{
    const int size = 48 << 20; // above glibc's largest threshold for mapped blocks (32 MiB)
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(i * 7 >> 3);
    }
    const QString path = Texture("large", "f1", "big.dds", bytes);
    bytes = QByteArray(bytes.left(64));
    Put(Texture("large", "f1", "small.dds", "small"), 48); // the thread's buffer exists already
    const size_t mappedBefore = mallinfo2().hblkhd;
    Put(path, 48);
    EXPECT_LT(mallinfo2().hblkhd, mappedBefore + size_t(size)) << "the body is still held";
    const NimbraLocal::Reply r = Server().Call(
        "GET", kRoot + "/" + ModelPath(48) + QStringLiteral("/f1/big.dds"), {},
        {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(Server().SignIn("admin.ann", "ann-pass"))}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), size);
    EXPECT_EQ(r.body.left(64), bytes);
}

TEST_F(RasterOperations, TheStoreWantsEncryptionAndMembers)
{
    const QByteArray clientInfo = NimbraLocal::ClientInfo(Server().SignIn("admin.ann", "ann-pass"));
    const QString url = kRoot + "/" + ModelPath(46) + "/f1/t.dds";
    EXPECT_EQ(Server().Call("PUT", url, "bytes", {{"X-YMR-ClientInfo", clientInfo}}).status, 400);
    const QByteArray outsider = NimbraLocal::ClientInfo(Server().SignIn("outsider.olga", "olga-pass"));
    EXPECT_EQ(Server()
                  .Call("PUT", url, "bytes",
                        {{"X-YMR-ClientInfo", outsider}, {"x-amz-server-side-encryption", "AES256"}})
                  .status,
              403);
    EXPECT_EQ(
        Server().Call("GET", kRoot + "?prefix=" + ModelPath(46), {}, {{"X-YMR-ClientInfo", outsider}}).status,
        403);
    EXPECT_EQ(Server().Call("GET", url).status, 401);
    // Objects are kept only below a model of the account.
    EXPECT_EQ(Server()
                  .Call("PUT", kRoot + "/" + ModelPath(99) + "/f1/t.dds", "bytes",
                        {{"X-YMR-ClientInfo", clientInfo}, {"x-amz-server-side-encryption", "AES256"}})
                  .status,
              404);
}

} // namespace

#include "RasterOperationsTest.moc"
