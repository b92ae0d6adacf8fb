// The main road end to end, the way a user's scripts drive it: ymr-host runs headless against
// nimbra-local; one user publishes a small model (two texture folders, one proposal), a second one
// downloads it, both change it and synchronise in turn, and the model is deleted. The test checks
// the service's own state (its database, object folder and git repositories) and both local
// copies row by row.

#include "HostRun.h"
#include "support/ModelCopy.h"
#include "support/NimbraLocal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace {

using ymrtest::NimbraLocal;

// Drives models through publishing, download, synchronisation and deletion with scripts run in
// ymr-host, then compares the replies with what the local service has stored. One server serves
// the whole suite, so models left by one test are still there for the next, while the local
// folder, settings and sign-on states are new for each test. Run signs a user in, runs the script
// and hands back its last line as JSON. CreateModel goes to the service directly, without a host,
// and SqliteQuery and StoredObjects read the server's state folder behind its interface.
const int kGroup = 9;
// Part of the request paths in CreateModel, and the account a script must see on a listed model.
const QString kAccount = QStringLiteral("fedcba9876543210fedcba9876543210");

struct User
{
    const char* login;
    const char* password;
};
// The publisher creates, publishes and deletes; the author downloads and synchronises changes to
// master; the reader can list models and proposals but is refused a deletion.
const User kPublisher = {"pia.publisher", "pia-pass"};
const User kAuthor = {"abe.author", "abe-pass"};
const User kReader = {"rea.reader", "rea-pass"};

class MainRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Held in a static pointer because this runs once, before a fixture object exists. Whether
        // the server really came up is checked in SetUp.
        s_server = new NimbraLocal(QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/mainroad.json"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a server that did not
        // start shows up with its own error text rather than as a row of failed scripts.
        ASSERT_TRUE(s_server->IsRunning()) << s_server->Error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        // The values reach host.ini at the latest when this object is destroyed at the end of
        // SetUp, before a test can start the host that reads them.
        QSettings settings(m_dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHost", s_server->Host());
        settings.setValue("ShowTestingMenu", true);
        settings.setValue("HelixidConsumerKey", "test-consumer");
        settings.setValue("HelixidConsumerSecret", "test-consumer-secret");
    }

    // Runs code in ymr-host as user (signed in first, each user with a sign-on state of its own);
    // the last line the script prints, read as JSON.
    QJsonObject Run(const User& user, const QString& code)
    {
        const ymrtest::HostRun run = ymrtest::runHostScript(
            m_dir.path(),
            QStringLiteral("service.signIn('%1', '%2');\n").arg(user.login, user.password).toUtf8() +
                code.toUtf8(),
            180000, {"XDG_CONFIG_HOME=" + m_dir.filePath(QStringLiteral("config-") + user.login)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject reply = run.LastJson();
        // A missing "code" reads as 0, the same as success, so this check is what exposes a script
        // that printed no JSON object. It is not fatal, and the caller goes on with the empty
        // reply.
        EXPECT_FALSE(reply.isEmpty()) << run.out.toStdString() << "\n" << run.err.toStdString();
        return reply;
    }

    // A published road: a model at "<dir>/a/Town.sqlite" with buildings, two texture folders
    // named by the GUIDs of their data sources, and a proposal "Harbour" that renames a building.
    void MakeModel(ymrtest::ModelCopy& model)
    {
        ASSERT_TRUE(model.Create());
        m_buildings = model.AddBuildings(12, "Building");
        // Each GUID serves both as a DataSource row and as a folder name. They stand in ascending
        // order because the publish test compares the joined list with names sorted by SQL.
        for (const char* folder :
             {"11111111-aaaa-4aaa-8aaa-000000000001", "22222222-bbbb-4bbb-8bbb-000000000002"}) {
            ASSERT_TRUE(ymrtest::execSql(model.path,
                                         std::string("INSERT INTO DataSource(GUID, Name, TargetClassName) "
                                                     "VALUES ('") +
                                             folder + "', 'relief', 'TerrainTextures')"));
            m_folders.append(QString::fromLatin1(folder));
        }
        // Both folders hold a "0_0.dds" with different content, so a transfer that confused the
        // folders would show in Textures.
        WriteTexture(model, m_folders[0], "0_0.dds", QByteArray(3000, 'a'));
        WriteTexture(model, m_folders[0], "0_1.dds", QByteArray(70000, 'b'));
        WriteTexture(model, m_folders[1], "0_0.dds", "second folder");
        // The order matters: the first commit is the common base of both branches, the rename is
        // committed after the branch is made, and the return to master leaves the copy on the main
        // line for publishing and the later changes.
        ASSERT_TRUE(model.Repo().Commit(L"Town"));
        ASSERT_TRUE(model.Repo().CreateBranch(L"Harbour", true));
        model.Rename(m_buildings[5], "Harbour master house");
        ASSERT_TRUE(model.Repo().Commit(L"Harbour"));
        ASSERT_TRUE(model.Repo().SwitchBranch(L"master", nullptr));
    }
    static void WriteTexture(ymrtest::ModelCopy& model, const QString& folder, const QString& name,
                             const QByteArray& bytes)
    {
        // Files() is joined without a separator, so its result has to end with one.
        const QString dir = kvo::toQ(model.Files()) + "Resources/TerrainTextures/" + folder;
        // Also succeeds when the folder is already there, as it is for the second texture of a
        // folder.
        QDir().mkpath(dir);
        QFile out(dir + "/" + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // "<folder>/<file>" -> bytes and UTC time at whole seconds, of a copy's textures.
    static std::map<QString, QString> Textures(ymrtest::ModelCopy& model)
    {
        // Keyed by the path below the texture root, so that copies in different places can be
        // compared directly.
        std::map<QString, QString> files;
        const QString root = kvo::toQ(model.Files()) + "Resources/TerrainTextures/";
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile in(path);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            // Dropping the milliseconds turns 12:00:05.730 into 12:00:05, so a copy whose file
            // times kept whole seconds only still compares equal.
            const QDateTime time = QFileInfo(path).lastModified().toUTC();
            // Sixteen hex digits are the first eight bytes; the size follows. The file holding
            // "second folder" gives "7365636f6e642066 13 bytes at " and then its time.
            files[path.mid(root.size())] = QString::fromLatin1(in.readAll().toHex().left(16)) +
                                           QStringLiteral(" %1 bytes at ").arg(in.size()) +
                                           time.addMSecs(-time.time().msec()).toString(Qt::ISODate);
        }
        return files;
    }
    // A new empty model in the group, made by its publisher through the service; its id.
    static int CreateModel(const QString& name)
    {
        const NimbraLocal::Session pia = s_server->SignIn(kPublisher.login, kPublisher.password);
        const QByteArray body =
            QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{QJsonObject{{"ModelName", name}}}}}).toJson();
        const NimbraLocal::Reply reply = s_server->Call(
            "POST", QStringLiteral("/api/account/%1/group/%2/model").arg(kAccount).arg(kGroup), body,
            {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia, "addgroupmodels")},
             {"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // The reply is taken in either of two shapes: a bare array of models, or an object with
        // the array under "ModelInfos".
        QJsonArray created = reply.Json().array();
        if (created.isEmpty()) {
            created = reply.Json().object().value("ModelInfos").toArray();
        }
        // 0 means that the reply held no model.
        const int modelId = created.isEmpty() ? 0 : created[0].toObject().value("ModelId").toInt();
        // A publish ends with the publisher's update of the model; until then the group does not see it.
        const NimbraLocal::Reply done =
            s_server->Call("POST", QStringLiteral("/api/account/%1/model").arg(kAccount),
                           QJsonDocument(QJsonArray{QJsonObject{{"ModelId", modelId}}}).toJson(),
                           {{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(pia, "updateaccountmodels")},
                            {"Content-Type", "application/json"}});
        EXPECT_EQ(done.status, 200) << done.body.toStdString();
        return modelId;
    }
    // What the service's database answers to sql (read-only), trimmed.
    static QString SqliteQuery(const QString& sql)
    {
        // Needs the sqlite3 command-line tool on the path. If it cannot be started the result is
        // an empty string, which matches none of the expected answers, so a count of "0" is never
        // mistaken for a missing tool.
        QProcess p;
        p.start("sqlite3", {"-readonly", s_server->StateDir() + "/nimbra.sqlite", sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Relative paths of the files under the service's object folder.
    static QStringList StoredObjects()
    {
        QStringList files;
        const QString root = s_server->StateDir() + "/objects/";
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next().mid(root.size()));
        }
        // The directory iterator promises no order; sorting keeps lists comparable and messages
        // stable.
        files.sort();
        return files;
    }

    // Shared by all tests of the suite, and static so that the static helpers can reach it.
    static NimbraLocal* s_server;
    QTemporaryDir m_dir;
    // Filled by MakeModel. The entries are the keys of the rows that Buildings() returns, and
    // Rename takes them to pick a building.
    std::vector<std::string> m_buildings;
    QStringList m_folders;
};

NimbraLocal* MainRoad::s_server = nullptr;

// Compact JSON is also a valid JavaScript object literal, so the result is used both in failure
// messages and pasted into scripts as the model argument.
QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

TEST_F(MainRoad, PublishDownloadChangeBothSynchroniseInTurnAndDelete)
{
    ymrtest::ModelCopy a(m_dir.filePath("a"));
    QDir().mkpath(m_dir.filePath("a"));
    MakeModel(a);
    const QString pathA = kvo::toQ(a.path);

    // Publish: the online model, its repository with both branches, the objects and records.
    const QJsonObject published =
        Run(kPublisher, QStringLiteral("print(JSON.stringify(service.publishModel('%1', "
                                       "{group: %2, name: 'Main Road Town', description: 'first'})));\n")
                            .arg(pathA)
                            .arg(kGroup));
    ASSERT_EQ(published["code"].toInt(), 0) << json(published).toStdString();
    // This object is passed back unchanged to the later proposals, download and delete calls.
    const QJsonObject model = published["model"].toObject();
    const int modelId = model["id"].toInt();
    ASSERT_GT(modelId, 0);
    EXPECT_EQ(SqliteQuery(QStringLiteral("SELECT model_name FROM models WHERE model_id = %1").arg(modelId)),
              "Main Road Town");
    // The resource records carry the names of the texture folders, one record for each folder
    // rather than for each file.
    EXPECT_EQ(SqliteQuery(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name "
                                         "FROM model_resources WHERE model_id = %1 ORDER BY 1)")
                              .arg(modelId)),
              m_folders.join(' '));
    // Two textures in the first folder and one in the second make three. The count covers the
    // whole object folder of the server, so it relies on no other test having left objects there.
    EXPECT_EQ(StoredObjects().size(), 3) << StoredObjects().join(' ').toStdString();
    const QJsonObject proposals =
        Run(kReader, QStringLiteral("var p = service.modelProposals(%1);\n"
                                    "print(JSON.stringify({names: p.map(function (x) "
                                    "{ return x.name; }).sort().join(' ')}));\n")
                         .arg(json(model)));
    // These are two names, "Harbour" and "master", joined by a space; the sort puts the capital
    // letter first.
    EXPECT_EQ(proposals["names"].toString(), "Harbour master")
        << "the main line is listed with the proposals";

    // Download as the second user: the same rows and textures with their dates.
    ymrtest::ModelCopy b(m_dir.filePath("b"));
    // The last argument names the local model, which makes the database "b/Town.sqlite", the path
    // that b expects. Both values go in with a single arg call, so a percent sign in the model's
    // JSON is not taken for a placeholder.
    const QJsonObject downloaded =
        Run(kAuthor, QStringLiteral("print(JSON.stringify(service.downloadModel(%1, '%2', 'Town')));\n")
                         .arg(json(model), m_dir.filePath("b")));
    ASSERT_EQ(downloaded["code"].toInt(), 0) << json(downloaded).toStdString();
    EXPECT_EQ(downloaded["path"].toString(), kvo::toQ(b.path));
    // Opened, not created: the database has to come from the download.
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(b.Buildings(), a.Buildings());
    EXPECT_EQ(ymrtest::rowsByGuid(b.path, "DataSource"), ymrtest::rowsByGuid(a.path, "DataSource"));
    EXPECT_EQ(Textures(b), Textures(a));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("b/Town.filestemp")));

    // Both change different rows; the second user also adds a texture to a folder. Each
    // synchronises in turn until both have seen everything.
    a.Rename(m_buildings[0], "Town hall (A)");
    b.Rename(m_buildings[1], "Station (B)");
    WriteTexture(b, m_folders[1], "0_1.dds", "added by B");
    // A template: arg returns a new string, so each synchronisation fills in its own path and
    // description.
    const QString sync = QStringLiteral("print(JSON.stringify(service.synchronizeModel('%1', "
                                        "{publish: ['master'], description: '%2'})));\n");
    // B goes first and finds nothing new from A, so its "changed" is not checked. A then receives
    // B's rename while publishing its own, and B needs a second turn to get A's. Both of those
    // later runs must therefore report at least one change.
    const QJsonObject syncB = Run(kAuthor, sync.arg(kvo::toQ(b.path), "station by B"));
    ASSERT_EQ(syncB["code"].toInt(), 0) << json(syncB).toStdString();
    const QJsonObject syncA = Run(kPublisher, sync.arg(pathA, "town hall by A"));
    ASSERT_EQ(syncA["code"].toInt(), 0) << json(syncA).toStdString();
    EXPECT_GE(syncA["changed"].toInt(), 1) << json(syncA).toStdString();
    const QJsonObject syncB2 = Run(kAuthor, sync.arg(kvo::toQ(b.path), "nothing new"));
    ASSERT_EQ(syncB2["code"].toInt(), 0) << json(syncB2).toStdString();
    EXPECT_GE(syncB2["changed"].toInt(), 1) << json(syncB2).toStdString();

    const auto rows = a.Buildings();
    EXPECT_EQ(b.Buildings(), rows);
    // Equal copies could still both have lost a change, so each rename is looked up by its
    // building as well.
    EXPECT_NE(rows.at(m_buildings[0]).find("Town hall (A)"), std::string::npos);
    EXPECT_NE(rows.at(m_buildings[1]).find("Station (B)"), std::string::npos);
    EXPECT_EQ(Textures(a), Textures(b));
    // Guards against both copies lacking the new texture, which the comparison above would accept.
    EXPECT_EQ(Textures(a).count(m_folders[1] + "/0_1.dds"), 1u);
    // The three objects of the publish plus the one texture B added; the unchanged textures are
    // not stored again.
    EXPECT_EQ(StoredObjects().size(), 4) << StoredObjects().join(' ').toStdString();

    // Delete: the model, its records and its objects are gone from the service.
    const QJsonObject deleted =
        Run(kPublisher,
            QStringLiteral("print(JSON.stringify(service.deleteModel(%1, false)));\n").arg(json(model)));
    ASSERT_EQ(deleted["code"].toInt(), 0) << json(deleted).toStdString();
    EXPECT_EQ(SqliteQuery(QStringLiteral("SELECT count(*) FROM models WHERE model_id = %1").arg(modelId)),
              "0");
    EXPECT_EQ(
        SqliteQuery(QStringLiteral("SELECT count(*) FROM model_resources WHERE model_id = %1").arg(modelId)),
        "0");
    // Compares the whole object folder, so the texture added by B has to be gone along with the
    // published ones.
    EXPECT_EQ(StoredObjects(), QStringList());
}

TEST_F(MainRoad, AScriptListsAGroupsModelsAndDeletesOneWithItsRecords)
{
    const int modelId = CreateModel("Listed and deleted");
    ASSERT_GT(modelId, 0);
    // The extra values are hung on the object that deleteModel returns, so one printed line
    // carries the result code and both list lengths. The two %1 are filled by the first arg call
    // and %2 by the second.
    const QJsonObject run = Run(
        kPublisher, QStringLiteral("var models = service.groupModels({group: %1});\n"
                                   "var mine = models.filter(function (m) { return m.id == %2; })[0];\n"
                                   "var r = service.deleteModel(mine, false);\n"
                                   "r.listed = models.length; r.name = mine.name; r.account = mine.account;\n"
                                   "r.after = service.groupModels({group: %1}).length;\n"
                                   "print(JSON.stringify(r));\n")
                        .arg(kGroup)
                        .arg(modelId));
    EXPECT_EQ(run["code"].toInt(), 0) << json(run).toStdString();
    EXPECT_EQ(run["name"].toString(), "Listed and deleted");
    EXPECT_EQ(run["account"].toString(), kAccount);
    // Relative to the first listing, since the shared server may hold models from other tests.
    EXPECT_EQ(run["after"].toInt(), run["listed"].toInt() - 1);
    EXPECT_EQ(SqliteQuery(QStringLiteral("SELECT count(*) FROM models WHERE model_id = %1").arg(modelId)),
              "0");

    // A reader may list but not delete: the flow's code comes back, and the model stays.
    const int kept = CreateModel("Kept");
    const QJsonObject refused = Run(
        kReader, QStringLiteral("print(JSON.stringify(service.deleteModel({group: %1, id: %2, name: 'Kept'}, "
                                "false)));\n")
                     .arg(kGroup)
                     .arg(kept));
    // The refusal is returned as a code and not thrown, so the script still ends with exit code 0,
    // as Run expects.
    EXPECT_EQ(refused["code"].toInt(), 0x602) << json(refused).toStdString();
    EXPECT_EQ(SqliteQuery(QStringLiteral("SELECT count(*) FROM models WHERE model_id = %1").arg(kept)), "1");
}

TEST_F(MainRoad, ArgumentsThatNameNothingUsableAreScriptErrorsBeforeAnyRequest)
{
    // A model with a commit that was never published, for the cases that need a valid local copy
    // unknown to the service.
    ymrtest::ModelCopy local(m_dir.filePath("local"));
    QDir().mkpath(m_dir.filePath("local"));
    ASSERT_TRUE(local.Create());
    ASSERT_TRUE(local.Repo().Commit(L"Town"));
    const QString path = kvo::toQ(local.path);
    struct Case
    {
        const char* call;
        QString error;
    };
    // The names missing, path and folder inside the calls are script variables, declared at the
    // top of the script built below. A name such as '../..' must be refused as if no usable name
    // had been given.
    const Case cases[] = {
        {"service.groupModels({})", "Listing models needs a group id."},
        {"service.groupModels({group: 9, account: 'Nowhere'})",
         "The signed-in user reaches no account \"Nowhere\"."},
        {"service.modelProposals({group: 9})", "The model needs its group and id."},
        {"service.modelProposals(missing)",
         QStringLiteral("There is no model database at \"%1\".").arg(m_dir.filePath("none.sqlite"))},
        {"service.modelProposals(path)",
         QStringLiteral("\"%1\" is not the copy of an online model of this service.").arg(path)},
        {"service.downloadModel({group: 9}, folder)", "The model needs its group and id."},
        {"service.downloadModel({group: 9, id: 4, name: '../..'}, folder)",
         "Downloading needs a name for the local model."},
        {"service.synchronizeModel(path)", QStringLiteral("\"%1\" has not been published.").arg(path)},
        {"service.deleteModel({group: 9, id: 4})", "The name of the model is not specified."},
    };
    QString code = QStringLiteral("var missing = '%1', path = '%2', folder = '%3', errors = [];\n")
                       .arg(m_dir.filePath("none.sqlite"), path, m_dir.filePath("down"));
    for (const Case& c : cases) {
        // Every call has its own try block and adds exactly one entry, either the message or 'no
        // error', so entry i always belongs to case i and one failure does not hide the rest.
        code += QStringLiteral("try { %1; errors.push('no error'); } catch (e) { errors.push(e.message); }\n")
                    .arg(c.call);
    }
    code += "print(JSON.stringify({errors: errors}));\n";
    const QJsonArray errors = Run(kPublisher, code)["errors"].toArray();
    // Fatal, because the loop below pairs both lists by index.
    ASSERT_EQ(errors.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(errors[int(i)].toString(), cases[i].error) << cases[i].call;
    }
    // The refused downloads must not even have created their target folder.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("down")));
}

} // namespace
