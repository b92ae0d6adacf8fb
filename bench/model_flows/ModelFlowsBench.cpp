// The model flows against nimbra-local, run by ymr-host scripts the way a user's script runs them:
// publish a model of N buildings (default 50,000) and M texture files (default 500 of 64 KB),
// download it as a second user, change 1,000 rows and one texture folder there and synchronise
// both copies. Beside each flow, in the same run, the plain transfers it rests on: "git push" /
// "git clone" / "git fetch" of the same repository and curl PUTs and GETs of the same files.
// Each flow's time is measured inside the host around the flow's call.
//
// Usage: bench_model_flows [buildings=50000] [textures=500] [textureKB=64]
// Goals: each flow within 1.2x of the plain transfers it rests on. Beside the goals, the synchronisations are
// also set against plain git doing their own steps too (the fetch before the push, the tagged empty commit
// and its push).

#include "support/NimbraLocal.h"

#include "bench/BenchGoal.h"
#include "bench/BenchSql.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ymrtest::NimbraLocal;

const QString kAccount = QStringLiteral("fedcba9876543210fedcba9876543210");
const int kGroup = 9;
const int kFolders = 5;

struct Login
{
    QString name;
    QString password;
};
const Login kPublisher = {"pia.publisher", "pia-pass"};
const Login kAuthor = {"abe.author", "abe-pass"};

QString folderName(int folder)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(folder, 12, 10, QLatin1Char('0'));
}

// Writes count files of bytes random bytes into the texture folder; false on a write error. Each
// file replaces its old one by a rename, as the application writes textures: the folder's time
// moves, which is how a synchronisation sees a changed folder (files rewritten in place would
// leave it, and nothing would be transferred).
bool writeTextures(const QString& filesFolder, int folder, int count, int bytes)
{
    const QString dir = filesFolder + "Resources/TerrainTextures/" + folderName(folder);
    QDir().mkpath(dir);
    QByteArray data(bytes, '\0');
    for (int i = 0; i < count; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
        const QString path = QStringLiteral("%1/t%2.dds").arg(dir).arg(i);
        QFile out(path + ".new");
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != bytes) {
            return false;
        }
        out.close();
        if (std::rename(qPrintable(out.fileName()), qPrintable(path)) != 0) {
            return false;
        }
    }
    return true;
}

class Bench
{
public:
    Bench(NimbraLocal& server, const QTemporaryDir& dir) : m_server(server), m_dir(dir)
    {
        QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHost", server.Host());
        settings.setValue("ShowTestingMenu", true);
        settings.setValue("HelixidConsumerKey", "test-consumer");
        settings.setValue("HelixidConsumerSecret", "test-consumer-secret");
    }

    // Runs code in ymr-host signed in as login; the script's last line read as JSON (empty when
    // the run failed, with the reason printed).
    QJsonObject Host(const Login& login, const QString& code) const
    {
        const QString script = m_dir.filePath("bench.js");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return {};
        }
        file.write(QStringLiteral("service.signIn('%1', '%2');\nvar t0 = Date.now();\n")
                       .arg(login.name, login.password)
                       .toUtf8());
        file.write(code.toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config-" + login.name));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess host;
        host.setProcessEnvironment(env);
        QStringList args{
            "--settings", m_dir.filePath("host.ini"), "--data", m_dir.filePath("data"), "--script", script};
        // BENCH_HOST_PREFIX runs the host under a tracer ("strace -f -tt -o /tmp/flow%n"; %n is the
        // flow's number, 1 to 4).
        QString program = QStringLiteral(YMR_HOST_EXE);
        const QString prefix = qEnvironmentVariable("BENCH_HOST_PREFIX");
        if (!prefix.isEmpty()) {
            QStringList words = prefix.split(' ', Qt::SkipEmptyParts);
            const QString run = QString::number(++m_hostRuns);
            for (QString& word : words) {
                word.replace("%n", run);
            }
            args = words.mid(1) + QStringList{program} + args;
            program = words.first();
        }
        host.start(program, args);
        host.waitForFinished(-1);
        const QString out = QString::fromUtf8(host.readAllStandardOutput()).trimmed();
        const QJsonObject reply = QJsonDocument::fromJson(out.section('\n', -1).toUtf8()).object();
        if (host.exitCode() != 0 || reply.value("code").toInt(-1) != 0) {
            std::fprintf(stderr, "host script failed: %s\n%s\n", qPrintable(out),
                         host.readAllStandardError().constData());
            return {};
        }
        return reply;
    }

    // A new empty model made through the service's REST interface; its repository URL.
    QString CreateModel(const QString& name) const
    {
        const NimbraLocal::Session pia = m_server.SignIn(kPublisher.name, kPublisher.password);
        const QJsonObject item{{"ModelName", name}};
        const QByteArray body = QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{item}}}).toJson();
        const NimbraLocal::Reply reply =
            m_server.Call("POST", QString("/api/account/%1/group/%2/model").arg(kAccount).arg(kGroup), body,
                          {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia, "addgroupmodels")},
                           {"Content-Type", "application/json"}});
        QJsonArray created = reply.Json().array();
        if (created.isEmpty()) {
            created = reply.Json().object().value("ModelInfos").toArray();
        }
        if (created.isEmpty()) {
            return QString();
        }
        // A publish ends with the publisher's update of the model; until then only the publisher sees it.
        const QJsonObject done{{"ModelId", created[0].toObject().value("ModelId")}};
        m_server.Call("POST", QString("/api/account/%1/model").arg(kAccount),
                      QJsonDocument(QJsonArray{done}).toJson(),
                      {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia, "updateaccountmodels")},
                       {"Content-Type", "application/json"}});
        return Url(created[0].toObject().value("ModelUrlPath").toString());
    }

    // The service URL of a path with the publisher's git credentials in it.
    QString Url(const QString& path) const
    {
        if (m_session.token.isEmpty()) {
            m_session = m_server.SignIn(kPublisher.name, kPublisher.password);
        }
        QUrl url(QStringLiteral("https://%1%2").arg(m_server.Host(), path));
        url.setUserName(kAccount + ".." + m_session.userId + "." + QString::fromLatin1(m_session.token));
        url.setPassword(QString::fromLatin1(m_session.secret));
        return url.toString(QUrl::FullyEncoded);
    }

    // Seconds git took; negative on failure.
    double Git(const QString& dir, const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GIT_SSL_CAINFO", NimbraLocal::CertificatePath());
        env.insert("GIT_TERMINAL_PROMPT", "0");
        // The application runs its git children with glibc keeping freed memory (without it a
        // clone or fetch of many rows spends most of its time handing memory back); the plain
        // side gets the same, so the ratios compare transfers and not allocators
        // (BENCH_PLAIN_GLIBC=1 leaves glibc's defaults, as a shell would).
        const bool defaults = !qEnvironmentVariableIsEmpty("BENCH_PLAIN_GLIBC");
        for (const char* setting : {"MALLOC_TRIM_THRESHOLD_=268435456", "MALLOC_TOP_PAD_=67108864",
                                    "MALLOC_MMAP_THRESHOLD_=16777216"}) {
            if (defaults) {
                break;
            }
            const QString item = QString::fromLatin1(setting);
            if (!env.contains(item.section('=', 0, 0))) {
                env.insert(item.section('=', 0, 0), item.section('=', 1));
            }
        }
        QProcess git;
        git.setProcessEnvironment(env);
        git.setWorkingDirectory(dir);
        QElapsedTimer timer;
        timer.start();
        git.start("git", args);
        git.waitForFinished(-1);
        if (git.exitCode() != 0) {
            std::fprintf(stderr, "git %s failed: %s\n", qPrintable(args.value(0)),
                         git.readAllStandardError().constData());
            return -1;
        }
        return timer.nsecsElapsed() / 1e9;
    }

    // Seconds curl took to PUT (upload) or GET the files of the folders under keyPrefix, one
    // process with keep-alive; negative on failure.
    double Curl(const QString& textures, const QString& keyPrefix, const QList<int>& folders, int files,
                bool upload) const
    {
        if (m_session.token.isEmpty()) {
            m_session = m_server.SignIn(kPublisher.name, kPublisher.password);
        }
        QFile config(m_dir.filePath(upload ? "put.cfg" : "get.cfg"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return -1;
        }
        config.write("silent\nshow-error\nfail\n");
        config.write("cacert = \"" + NimbraLocal::CertificatePath().toUtf8() + "\"\n");
        config.write("user = \"" + (kAccount + ".." + m_session.userId + "." + m_session.token).toUtf8() +
                     ":" + m_session.secret + "\"\n");
        if (upload) {
            config.write("header = \"x-amz-server-side-encryption: AES256\"\n");
        }
        for (int f : folders) {
            QDir().mkpath(textures + folderName(f));
            for (int i = 0; i < files; ++i) {
                // Keys start with "/": the store's root is followed by a second slash.
                const QString name = QStringLiteral("%1/t%2.dds").arg(folderName(f)).arg(i);
                config.write("url = \"" +
                             QStringLiteral("https://%1/store/terrain/%2/%3")
                                 .arg(m_server.Host(), keyPrefix, name)
                                 .toUtf8() +
                             "\"\n");
                config.write((upload ? "upload-file = \"" : "output = \"") + (textures + name).toUtf8() +
                             "\"\n");
                if (upload) {
                    config.write("output = \"/dev/null\"\n");
                }
            }
        }
        config.close();
        QElapsedTimer timer;
        timer.start();
        QProcess curl;
        curl.start("curl", {"-K", config.fileName()});
        curl.waitForFinished(-1);
        if (curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return -1;
        }
        return timer.nsecsElapsed() / 1e9;
    }

private:
    NimbraLocal& m_server;
    const QTemporaryDir& m_dir;
    mutable NimbraLocal::Session m_session;
    mutable int m_hostRuns = 0;
};

void row(const char* flow, double seconds, const char* plain, double plainSeconds)
{
    std::printf("  %-36s %8.2f s   %-30s %8.2f s   %5.2fx\n", flow, seconds, plain, plainSeconds,
                seconds / plainSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int buildings = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int textures = argc > 2 ? std::atoi(argv[2]) : 500;
    const int textureBytes = (argc > 3 ? std::atoi(argv[3]) : 64) * 1024;
    const int perFolder = textures / kFolders;

    NimbraLocal server(QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/mainroad.json"));
    QTemporaryDir dir;
    // BENCH_KEEP=1 leaves the models, clones and host settings behind for a closer look.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    if (!server.IsRunning() || !dir.isValid()) {
        std::fprintf(stderr, "nimbra-local did not start: %s\n", qPrintable(server.Error()));
        return 1;
    }
    Bench bench(server, dir);

    // The model: buildings, and texture folders named by their data sources' GUIDs.
    QDir().mkpath(dir.filePath("a"));
    const std::wstring pathA = kvo::fromQ(dir.filePath("a/Town.sqlite"));
    {
        kvo::Database db;
        if (!db.Create(pathA, kvo::SRSCoordSys::Create(L"LL84"), L"")) {
            std::fprintf(stderr, "cannot make the model database\n");
            return 1;
        }
        std::string sql = "BEGIN;" + ymrbench::buildingRows(buildings);
        for (int f = 0; f < kFolders; ++f) {
            sql += "INSERT INTO DataSource(GUID, Name, TargetClassName) VALUES ('" +
                   folderName(f).toStdString() + "', 'relief', 'TerrainTextures');";
        }
        const QString files = kvo::toQ(db.FilesPath());
        for (int f = 0; f < kFolders; ++f) {
            if (!writeTextures(files, f, perFolder, textureBytes)) {
                return 1;
            }
        }
        QElapsedTimer timer;
        timer.start();
        if (!ymrbench::execSql(pathA, sql + "COMMIT;") || !db.FeatureRepo()->Commit(L"Town")) {
            std::fprintf(stderr, "cannot fill or commit the model\n");
            return 1;
        }
        std::printf("model: %d buildings, %d texture files of %d KB in %d folders; first commit %.2f s\n",
                    buildings, perFolder * kFolders, textureBytes / 1024, kFolders,
                    timer.nsecsElapsed() / 1e9);
    }
    const QString filesA = dir.filePath("a/Town.files/");
    const QString filesB = dir.filePath("b/Town.files/");
    QList<int> all;
    for (int f = 0; f < kFolders; ++f) {
        all.append(f);
    }

    // Publish, and beside it a push of the same repository into a new model and curl PUTs.
    const QJsonObject published = bench.Host(
        kPublisher,
        QStringLiteral("var r = service.publishModel('%1', {group: %2, name: 'Bench', notify: false});\n"
                       "r.ms = Date.now() - t0;\nprint(JSON.stringify(r));\n")
            .arg(kvo::toQ(pathA))
            .arg(kGroup));
    if (published.isEmpty()) {
        return 1;
    }
    const QJsonObject model = published["model"].toObject();
    const QString plainUrl = bench.CreateModel("Plain");
    const double push = bench.Git(filesA, {"push", "-q", plainUrl, "--all"});
    // The plain model's key prefix in the store, as the service lays keys out.
    const QString plainPrefix =
        QStringLiteral("/%1/%2/%3").arg(kAccount).arg(kGroup).arg(QUrl(plainUrl).path().section('/', -1));
    const double put = bench.Curl(filesA + "Resources/TerrainTextures/", plainPrefix, all, perFolder, true);

    // Download as the second user, and beside it a clone and curl GETs.
    const QString modelJson = QString::fromUtf8(QJsonDocument(model).toJson(QJsonDocument::Compact));
    const QJsonObject downloaded =
        bench.Host(kAuthor, QStringLiteral("var r = service.downloadModel(%1, '%2', 'Town');\n"
                                           "r.ms = Date.now() - t0;\nprint(JSON.stringify(r));\n")
                                .arg(modelJson, dir.filePath("b")));
    if (downloaded.isEmpty()) {
        return 1;
    }
    const double clone = bench.Git(dir.path(), {"clone", "-q", plainUrl, dir.filePath("plain-clone")});
    const double get = bench.Curl(dir.filePath("plain-get/"), plainPrefix, all, perFolder, false);

    // B changes 1,000 rows and rewrites one texture folder and synchronises (upload); then A
    // synchronises (download). Beside them: B's new commit pushed, fetched into the plain clone,
    // and the folder's files PUT and GET.
    const int changed = qMin(1000, buildings);
    if (!ymrbench::execSql(kvo::fromQ(dir.filePath("b/Town.sqlite")),
                           "UPDATE Buildings SET Name = Name || ' changed' WHERE ID % " +
                               std::to_string(qMax(1, buildings / changed)) + " = 0;") ||
        !writeTextures(filesB, 0, perFolder, textureBytes)) {
        return 1;
    }
    const QString sync = QStringLiteral("var r = service.synchronizeModel('%1', {publish: ['master'], "
                                        "description: 'bench'});\nr.ms = Date.now() - t0;\n"
                                        "print(JSON.stringify(r));\n");
    const QJsonObject syncB = bench.Host(kAuthor, sync.arg(dir.filePath("b/Town.sqlite")));
    if (syncB.isEmpty()) {
        return 1;
    }
    const double pushChange = bench.Git(filesB, {"push", "-q", "-f", plainUrl, "master"});
    const double putChange =
        bench.Curl(filesB + "Resources/TerrainTextures/", plainPrefix, {0}, perFolder, true);
    const QJsonObject syncA = bench.Host(kPublisher, sync.arg(kvo::toQ(pathA)));
    if (syncA.isEmpty()) {
        return 1;
    }
    const double fetch = bench.Git(dir.filePath("plain-clone"), {"fetch", "-q", "origin"});
    const double getChange = bench.Curl(dir.filePath("plain-get2/"), plainPrefix, {0}, perFolder, false);
    if (push < 0 || put < 0 || clone < 0 || get < 0 || pushChange < 0 || putChange < 0 || fetch < 0 ||
        getChange < 0) {
        std::fprintf(stderr, "a plain transfer failed\n");
        return 1;
    }

    // What a user of plain git would add to do what the synchronisations must do, in a clone of
    // its own (the figures above stay as they were): a synchronise fetches before it pushes (here
    // nothing is new, as for B), and leaves on each published branch an empty commit by the user
    // with a tag, pushed with the tag. B's plain push above carries B's empty commit already, so
    // up adds the fetch and the local commit and tag; down adds all of it with its push.
    const QString extra = dir.filePath("plain-extra");
    const QStringList who{"-c", "user.name=Bench", "-c", "user.email=bench@example.org"};
    const bool cloned = bench.Git(dir.path(), {"clone", "-q", plainUrl, extra}) >= 0;
    const double fetchFirst = cloned ? bench.Git(extra, {"fetch", "-q", "origin"}) : -1;
    const double emptyCommit =
        bench.Git(extra, who + QStringList{"commit", "-q", "--allow-empty", "-m", "bench"});
    const double tag = bench.Git(extra, who + QStringList{"tag", "-a", "-m", "bench", "Nimbra.bench"});
    const double tagPush = bench.Git(extra, {"push", "-q", "--follow-tags", "origin", "master"});
    if (fetchFirst < 0 || emptyCommit < 0 || tag < 0 || tagPush < 0) {
        std::fprintf(stderr, "a plain step of the flows' own failed\n");
        return 1;
    }

    const double flows[4] = {published["ms"].toDouble() / 1000, downloaded["ms"].toDouble() / 1000,
                             syncB["ms"].toDouble() / 1000, syncA["ms"].toDouble() / 1000};
    const double plain[4] = {push + put, clone + get, pushChange + putChange, fetch + getChange};
    if (!dir.autoRemove()) {
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    std::printf("model flows against nimbra-local at %s (flow time measured in ymr-host around the call)\n",
                qPrintable(server.Host()));
    std::printf("  %-36s %10s   %-30s %10s   %6s\n", "flow", "time", "plain transfers", "time", "ratio");
    row("publish", flows[0], "git push --all + curl PUT", plain[0]);
    row("download", flows[1], "git clone + curl GET", plain[1]);
    row("synchronise, 1,000 rows + folder up", flows[2], "git push + curl PUT (folder)", plain[2]);
    row("synchronise, the same down", flows[3], "git fetch + curl GET (folder)", plain[3]);
    std::printf("  plain parts: push %.2f + PUT %.2f, clone %.2f + GET %.2f, push %.2f + PUT %.2f, "
                "fetch %.2f + GET %.2f s\n",
                push, put, clone, get, pushChange, putChange, fetch, getChange);
    const double upSame = pushChange + putChange + fetchFirst + emptyCommit + tag;
    const double downSame = fetch + getChange + emptyCommit + tag + tagPush;
    std::printf("  with plain git doing the flows' own steps too (fetch before the push %.2f s, empty "
                "commit and tag %.2f s, their push %.2f s; not part of the target):\n",
                fetchFirst, emptyCommit + tag, tagPush);
    row("synchronise up", flows[2], "+ fetch, empty commit, tag", upSame);
    row("synchronise down", flows[3], "+ empty commit, tag, push", downSame);
    const std::string size = ymrbench::countText(buildings) + " buildings, " +
                             ymrbench::countText(perFolder * kFolders) + " textures";
    const char* const names[4] = {"publish", "download", "synchronise up", "synchronise down"};
    const char* const peers[4] = {"git push + curl PUT", "git clone + curl GET", "git push + curl PUT",
                                  "git fetch + curl GET"};
    for (int i = 0; i < 4; ++i) {
        ymrbench::reportGoal("model_flows", names[i], size, ymrbench::secondsText(flows[i]),
                             std::string(peers[i]) + " " + ymrbench::secondsText(plain[i]),
                             flows[i] / plain[i], "<=", 1.2, "x");
    }
    return 0;
}
