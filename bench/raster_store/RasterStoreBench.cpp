// 200 and 2,000 texture files of 100 KB (20 and 200 MB) in ten folders, uploaded and downloaded
// one after the other through the object-store operations against nimbra-local (downloads in one
// batch per folder, as the raster manager makes them), then the same PUTs and GETs by curl (one
// process per series, keep-alive) in the same run, and the same again through Qt's network layer
// alone (one manager, the same TLS settings, files written without the operations' durable
// replace), which tells the network layer's share from the operations' own. Prints MB/s and
// files/s of each and the operations' time over curl's (goals: upload within 1.2x, download
// within 1.1x).

#include "bench/BenchGoal.h"

#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"
#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVector>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFolders = 10;
constexpr double kUploadGoal = 1.2;
constexpr double kDownloadGoal = 1.1;
// Time the download series waited for the batches' commits (their flushes to disk).
double commitSeconds = 0;
// Processor seconds of the thread that runs the operations (the transfers' own path, without
// the batches' writeback and flush threads), per series.
double callerCpuSeconds = 0;
// Times that thread lost its processor while it could run, per series: a thread of ours woken on
// it, or on a loaded machine any other process.
long callerPreempted = 0;
// Files per folder of the current size.
int filesPerFolder = 20;
constexpr int kFileBytes = 100 * 1024;
// Which series run (the arguments "up", "down", "noqt" narrow them for profiling).
bool runUp = true;
bool runDown = true;
bool runQt = true;
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kRoot = QStringLiteral("/store/terrain");

// Processor seconds used so far by this process, by the curl processes already ended, and by
// nimbra-local.
struct Cpu
{
    double self = 0;
    double children = 0;
    double server = 0;
    long faults = 0;
    long preempted = 0;

    static double seconds(const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; }
    static Cpu Now(qint64 serverPid)
    {
        Cpu cpu;
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        cpu.self = seconds(use.ru_utime) + seconds(use.ru_stime);
        cpu.faults = use.ru_minflt;
        cpu.preempted = use.ru_nivcsw;
        getrusage(RUSAGE_CHILDREN, &use);
        cpu.children = seconds(use.ru_utime) + seconds(use.ru_stime);
        cpu.faults += use.ru_minflt;
        cpu.preempted += use.ru_nivcsw;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(serverPid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // Fields 14 and 15 (user and system ticks) follow the name's closing parenthesis.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 13) {
                cpu.server =
                    (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
            }
        }
        return cpu;
    }
};
qint64 serverPid = 0;

struct Result
{
    double seconds = 0;
    bool ok = false;
    // Processor seconds of the client (this process or curl) and of nimbra-local.
    double clientCpu = 0;
    double serverCpu = 0;
    // Page faults of the client: memory taken fresh from the system for each file shows here.
    long faults = 0;
    // Times the client's threads lost their processor while they could run.
    long preempted = 0;
    void Print(const char* name) const
    {
        const double mb = double(kFolders) * filesPerFolder * kFileBytes / (1024.0 * 1024.0);
        std::printf("%-26s %7.2f s  %7.1f MB/s  %7.0f files/s  cpu %5.2f s + server %5.2f s, %ld faults, %ld "
                    "preempted\n",
                    name, seconds, mb / seconds, kFolders * filesPerFolder / seconds, clientCpu, serverCpu,
                    faults, preempted);
    }
};

// Runs one series and adds the processor time it used.
template <typename F> Result timed(F&& series)
{
    // What earlier series and the set-up left unwritten (the server's stored objects, hundreds of
    // MB) goes to disk first: else the kernel writes it back during the next series, and a
    // series that flushes its own files waits for it where one that does not (curl) never does.
    ::sync();
    const Cpu before = Cpu::Now(serverPid);
    Result result = series();
    const Cpu after = Cpu::Now(serverPid);
    result.clientCpu = (after.self - before.self) + (after.children - before.children);
    result.serverCpu = after.server - before.server;
    result.faults = after.faults - before.faults;
    result.preempted = after.preempted - before.preempted;
    return result;
}

QString keyPrefix(int modelId)
{
    return QStringLiteral("/%1/7/%2").arg(kAccount).arg(modelId);
}

QString relative(int folder, int file)
{
    return QStringLiteral("f%1/t%2.dds").arg(folder).arg(file);
}

Result operations(const kvo::AccessInfo& access, const QString& source, const QString& target, bool upload)
{
    const auto threadUse = [] {
        rusage use{};
        getrusage(RUSAGE_THREAD, &use);
        return use;
    };
    const auto threadCpu = [](const rusage& use) {
        return Cpu::seconds(use.ru_utime) + Cpu::seconds(use.ru_stime);
    };
    const rusage useBefore = threadUse();
    QElapsedTimer timer;
    timer.start();
    // As the raster manager does: a folder's commit runs while the next folder downloads, and is
    // waited for before the next commit starts and at the end.
    std::unique_ptr<kvo::RasterDownloadBatch> committing;
    const auto finishCommitting = [&] {
        if (!committing) {
            return true;
        }
        QString why;
        QElapsedTimer commitTimer;
        commitTimer.start();
        const bool committed = committing->FinishCommit(&why);
        commitSeconds += commitTimer.nsecsElapsed() / 1e9;
        committing.reset();
        if (!committed) {
            std::fprintf(stderr, "download of a folder failed: %s\n", qPrintable(why));
        }
        return committed;
    };
    for (int f = 0; f < kFolders; ++f) {
        auto batch = std::make_unique<kvo::RasterDownloadBatch>();
        for (int i = 0; i < filesPerFolder; ++i) {
            bool ok = false;
            if (upload) {
                kvo::OpPutRasterFile put;
                put.Initialize(access, kRoot, keyPrefix(42),
                               source + "/Resources/TerrainTextures/" + relative(f, i), nullptr);
                ok = put.Execute();
            } else {
                kvo::OpGetRasterFile get;
                get.Initialize(access, kRoot, keyPrefix(42) + "/" + relative(f, i), target, QDateTime(),
                               nullptr);
                get.SetBatch(batch.get());
                ok = get.Execute();
            }
            if (!ok) {
                std::fprintf(stderr, "transfer %s failed\n", qPrintable(relative(f, i)));
                return {};
            }
        }
        if (!finishCommitting()) {
            return {};
        }
        batch->StartCommit();
        committing = std::move(batch);
    }
    if (!finishCommitting()) {
        return {};
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const rusage useAfter = threadUse();
    callerCpuSeconds = threadCpu(useAfter) - threadCpu(useBefore);
    callerPreempted = useAfter.ru_nivcsw - useBefore.ru_nivcsw;
    return {seconds, true};
}

// The same transfers through one QNetworkAccessManager on this thread, Basic credentials sent
// from the start, each file written with a plain QFile.
Result qtAlone(const ymrtest::NimbraLocal& server, const ymrtest::NimbraLocal::Session& session,
               const QString& source, const QString& target, bool upload)
{
    QNetworkAccessManager manager;
    const kvo::NetworkSettings settings = kvo::NetworkSettings::Current();
    const QByteArray basic = "Basic " + (kAccount + ".." + session.userId + "." + session.token)
                                            .toUtf8()
                                            .append(':')
                                            .append(session.secret)
                                            .toBase64();
    QElapsedTimer timer;
    timer.start();
    for (int f = 0; f < kFolders; ++f) {
        QDir().mkpath(target + QStringLiteral("/f%1").arg(f));
        for (int i = 0; i < filesPerFolder; ++i) {
            QNetworkRequest request(QUrl(QStringLiteral("https://%1%2/%3/%4")
                                             .arg(server.Host(), kRoot, keyPrefix(44), relative(f, i))));
            request.setSslConfiguration(settings.GetSslConfiguration());
            request.setRawHeader("Authorization", basic);
            QNetworkReply* reply = nullptr;
            if (upload) {
                QFile in(source + "/Resources/TerrainTextures/" + relative(f, i));
                if (!in.open(QIODevice::ReadOnly)) {
                    return {};
                }
                request.setRawHeader("x-amz-server-side-encryption", "AES256");
                reply = manager.put(request, in.readAll());
            } else {
                reply = manager.get(request);
            }
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished()) {
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            }
            const QByteArray bytes = reply->readAll();
            const bool ok = reply->error() == QNetworkReply::NoError;
            reply->deleteLater();
            if (!ok) {
                std::fprintf(stderr, "Qt transfer %s failed\n", qPrintable(relative(f, i)));
                return {};
            }
            if (!upload) {
                QFile out(target + "/" + relative(f, i));
                if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
                    return {};
                }
            }
        }
    }
    return {timer.nsecsElapsed() / 1e9, true};
}

Result curl(const ymrtest::NimbraLocal& server, const ymrtest::NimbraLocal::Session& session,
            const QString& source, const QString& target, bool upload, const QTemporaryDir& dir,
            int model = 43)
{
    QFile config(dir.filePath(QStringLiteral("%1-%2.cfg").arg(upload ? "put" : "get").arg(model)));
    if (!config.open(QIODevice::WriteOnly)) {
        return {};
    }
    config.write("silent\nshow-error\nfail\n");
    config.write("cacert = \"" + ymrtest::NimbraLocal::CertificatePath().toUtf8() + "\"\n");
    config.write("user = \"" + (kAccount + ".." + session.userId + "." + session.token).toUtf8() + ":" +
                 session.secret + "\"\n");
    if (upload) {
        config.write("header = \"x-amz-server-side-encryption: AES256\"\n");
    }
    for (int f = 0; f < kFolders; ++f) {
        QDir().mkpath(target + QStringLiteral("/f%1").arg(f));
        for (int i = 0; i < filesPerFolder; ++i) {
            const QString url = QStringLiteral("https://%1%2/%3/%4")
                                    .arg(server.Host(), kRoot, keyPrefix(model), relative(f, i));
            config.write("url = \"" + url.toUtf8() + "\"\n");
            if (upload) {
                config.write("upload-file = \"" +
                             (source + "/Resources/TerrainTextures/" + relative(f, i)).toUtf8() +
                             "\"\noutput = \"/dev/null\"\n");
            } else {
                config.write("output = \"" + (target + "/" + relative(f, i)).toUtf8() + "\"\n");
            }
        }
    }
    config.close();
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("curl"), {QStringLiteral("-K"), config.fileName()});
    if (!process.waitForFinished(1800000) || process.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
        return {};
    }
    return {timer.nsecsElapsed() / 1e9, true};
}

bool measure(const ymrtest::NimbraLocal& server, const ymrtest::NimbraLocal::Session& ann,
             const kvo::AccessInfo& access, const QTemporaryDir& dir)
{
    const QString source = dir.filePath("m.files");
    QByteArray bytes(kFileBytes, '\0');
    for (int f = 0; f < kFolders; ++f) {
        QDir().mkpath(source + "/Resources/TerrainTextures/" + QStringLiteral("f%1").arg(f));
        for (int i = 0; i < filesPerFolder; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), kFileBytes / 4);
            QFile out(source + "/Resources/TerrainTextures/" + relative(f, i));
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != kFileBytes) {
                return false;
            }
        }
    }
    const Result skipped{1, true};
    if (!runUp) {
        // The downloads need the objects: curl puts them in place unmeasured.
        for (const int model : {42, 43, 44}) {
            if (!curl(server, ann, source, dir.filePath("curl-down"), true, dir, model).ok) {
                return false;
            }
        }
    }
    const Result opsUp = runUp ? timed([&] { return operations(access, source, QString(), true); }) : skipped;
    const Result curlUp =
        runUp ? timed([&] { return curl(server, ann, source, dir.filePath("curl-down"), true, dir); })
              : skipped;
    const Result qtUp =
        runUp && runQt ? timed([&] { return qtAlone(server, ann, source, QString(), true); }) : skipped;
    const Result opsDown =
        runDown ? timed([&] { return operations(access, QString(), dir.filePath("down.files"), false); })
                : skipped;
    const Result curlDown =
        runDown ? timed([&] { return curl(server, ann, QString(), dir.filePath("curl-down"), false, dir); })
                : skipped;
    const Result qtDown =
        runDown && runQt
            ? timed([&] { return qtAlone(server, ann, QString(), dir.filePath("qt-down"), false); })
            : skipped;
    if (!opsUp.ok || !curlUp.ok || !qtUp.ok || !opsDown.ok || !curlDown.ok || !qtDown.ok) {
        std::fprintf(stderr, "a series did not complete\n");
        return false;
    }
    const std::string size = ymrbench::countText(kFolders * filesPerFolder) + " files of " +
                             std::to_string(kFileBytes / 1024) + " KB";
    std::printf("%d texture files of %d KB through the object store of nimbra-local at %s\n",
                kFolders * filesPerFolder, kFileBytes / 1024, qPrintable(server.Host()));
    if (runUp) {
        opsUp.Print("operations, upload");
        curlUp.Print("curl, upload");
        if (runQt) {
            qtUp.Print("Qt network alone, upload");
        }
        const double up = opsUp.seconds / curlUp.seconds;
        std::printf("upload: ours %.2f s, curl %.2f s, %.2fx\n", opsUp.seconds, curlUp.seconds, up);
        ymrbench::reportGoal("raster_store", "texture upload", size, ymrbench::secondsText(opsUp.seconds),
                             "curl " + ymrbench::secondsText(curlUp.seconds), up, "<=", kUploadGoal, "x");
    }
    if (runDown) {
        opsDown.Print("operations, download");
        std::printf("  of which waiting for the batches' commits %.2f s; cpu of the calling thread %.2f s, "
                    "preempted %ld times\n",
                    commitSeconds, callerCpuSeconds, callerPreempted);
        commitSeconds = 0;
        curlDown.Print("curl, download");
        if (runQt) {
            qtDown.Print("Qt network alone, download");
        }
        const double down = opsDown.seconds / curlDown.seconds;
        std::printf("download: ours %.2f s, curl %.2f s, %.2fx\n", opsDown.seconds, curlDown.seconds, down);
        ymrbench::reportGoal("raster_store", "texture download", size, ymrbench::secondsText(opsDown.seconds),
                             "curl " + ymrbench::secondsText(curlDown.seconds), down, "<=", kDownloadGoal,
                             "x");
    }
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logInit;
    QCoreApplication app(argc, argv);
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR")).setLogLevel(log4cplus::WARN_LOG_LEVEL);
    // The texture fixture: objects need a model to belong to (42 for the operations, 43 for curl,
    // 44 for Qt alone).
    ymrtest::NimbraLocal server(QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/textures.json"));
    QTemporaryDir dir;
    if (!server.IsRunning() || !dir.isValid()) {
        std::fprintf(stderr, "nimbra-local did not start: %s\n", qPrintable(server.Error()));
        return 1;
    }
    serverPid = server.ProcessId();
    const ymrtest::NimbraLocal::Session ann =
        server.SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    ymrtest::TestSession session(ann, QStringLiteral("admin.ann"), 120000);
    const kvo::AccessInfo access(QStringLiteral("Test Town"), server.Host(), kAccount);

    // Files per folder to measure: the arguments (for profiling one size), else both sizes.
    QVector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "up" || arg == "down") {
            runUp = arg == "up";
            runDown = arg == "down";
            continue;
        }
        if (arg == "noqt") {
            runQt = false;
            continue;
        }
        const int n = arg.toInt();
        if (n <= 0) {
            std::fprintf(stderr, "usage: %s [up|down] [noqt] [files per folder...]\n", argv[0]);
            return 2;
        }
        sizes.append(n);
    }
    if (sizes.isEmpty()) {
        sizes = {20, 200};
    }
    for (const int perFolder : sizes) {
        filesPerFolder = perFolder;
        QTemporaryDir run(dir.filePath("run-XXXXXX"));
        if (!run.isValid() || !measure(server, ann, access, run)) {
            return 1;
        }
    }
    return 0;
}
