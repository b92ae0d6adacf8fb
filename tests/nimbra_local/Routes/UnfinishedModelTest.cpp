// A publish that the service's crash cut short: the model it made stays out of everyone's sight
// but its publisher's and the account administrators' until the publisher's final update, and the
// publisher's retry replaces it. One its publisher left for good is deleted by an administrator
// or expires.
#include "support/NimbraLocal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using ymrtest::NimbraLocal;

namespace {

const QString kTown = QStringLiteral("0123456789abcdef0123456789abcdef");

NimbraLocal::Reply as(const NimbraLocal& server, const QString& login, const QByteArray& verb,
                      const QString& path, const QByteArray& body = QByteArray(),
                      const QString& opName = QStringLiteral("test"))
{
    const NimbraLocal::Session session = server.SignIn(login, login + "!");
    EXPECT_TRUE(session.IsValid()) << login.toStdString();
    NimbraLocal::Headers headers{{"X-YMR-ClientInfo", NimbraLocal::ClientInfo(session, opName)},
                                 {"Content-Type", "application/json"}};
    if (verb == "PUT" && path.startsWith("/store/")) {
        headers.append(qMakePair(QByteArray("x-amz-server-side-encryption"), QByteArray("AES256")));
    }
    return server.Call(verb, path, body, headers);
}

// The publish flow's first call: the online model; its id, 0 when refused.
qint64 createModel(const NimbraLocal& server, const QString& login, const QString& name,
                   int* status = nullptr)
{
    const NimbraLocal::Reply reply =
        as(server, login, "POST", QStringLiteral("/api/account/%1/group/7/model").arg(kTown),
           QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{QJsonObject{{"ModelName", name}}}}}).toJson(),
           QStringLiteral("addgroupmodels"));
    if (status) {
        *status = reply.status;
    }
    const QJsonArray made = reply.Json().array();
    return made.isEmpty() ? 0 : made[0].toObject().value("ModelId").toVariant().toLongLong();
}

QStringList listedNames(const NimbraLocal& server, const QString& login)
{
    QStringList names;
    const NimbraLocal::Reply reply =
        as(server, login, "POST", QStringLiteral("/api/account/%1/group/7/model").arg(kTown), "{}");
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    for (const QJsonValue& model : reply.Json().array()) {
        names << model.toObject().value("ModelName").toString();
    }
    const NimbraLocal::Reply all =
        as(server, login, "POST", QStringLiteral("/api/account/%1/model").arg(kTown), "[]");
    for (const QJsonValue& model : all.Json().array()) {
        names << "account: " + model.toObject().value("ModelName").toString();
    }
    return names;
}

QString texture(qint64 modelId, int n)
{
    return QStringLiteral("/store/terrain//%1/7/%2/f1/t%3.dds").arg(kTown).arg(modelId).arg(n);
}

} // namespace

TEST(UnfinishedModel, AKilledPublishStaysHiddenAndItsPublishersRetryReplacesIt)
{
    // The administration fixture: in group 7, pia publishes, rob reads; ann administers.
    NimbraLocal server(NimbraLocal::AdministrationFixture());
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    const qint64 first = createModel(server, "publisher.pia", "Half town");
    ASSERT_GT(first, 0);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(as(server, "publisher.pia", "PUT", texture(first, n), QByteArray(2000, 't')).status, 200);
    }
    ::kill(static_cast<pid_t>(server.ProcessId()), SIGKILL);
    ASSERT_TRUE(server.Restart(false)) << server.Error().toStdString();

    // Nobody but the publisher and the account's administrators sees or reaches the half model.
    EXPECT_FALSE(listedNames(server, "reader.rob").join(",").contains("Half town"));
    EXPECT_TRUE(listedNames(server, "admin.ann").contains("Half town"));
    const QString modelPath = QStringLiteral("/api/account/%1/model/%2").arg(kTown).arg(first);
    EXPECT_EQ(as(server, "reader.rob", "GET", modelPath + "/lock").status, 404);
    EXPECT_EQ(as(server, "reader.rob", "POST", modelPath + "/modelresource", "[]").status, 404);
    EXPECT_EQ(as(server, "reader.rob", "GET", texture(first, 0)).status, 403);
    const NimbraLocal::Reply wide =
        as(server, "admin.ann", "GET", QStringLiteral("/store/terrain?prefix=/%1/7/").arg(kTown));
    EXPECT_EQ(wide.status, 200);
    EXPECT_TRUE(wide.body.contains("t0.dds")) << wide.body.toStdString();
    const NimbraLocal::Reply robs =
        as(server, "reader.rob", "GET", QStringLiteral("/store/terrain?prefix=/%1/7/").arg(kTown));
    EXPECT_FALSE(robs.body.contains("t0.dds")) << robs.body.toStdString();
    // Its name stays taken for others while it is being published.
    int status = 0;
    EXPECT_EQ(createModel(server, "admin.ann", "half TOWN", &status), 0);
    EXPECT_EQ(status, 409);

    // The publisher's retry replaces it: a new model, nothing of the old one left.
    const qint64 second = createModel(server, "publisher.pia", "Half town");
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    const NimbraLocal::Reply old =
        as(server, "publisher.pia", "GET",
           QStringLiteral("/store/terrain?prefix=/%1/7/%2/").arg(kTown).arg(first));
    EXPECT_FALSE(old.body.contains("<Contents>")) << old.body.toStdString();
    EXPECT_FALSE(listedNames(server, "reader.rob").join(",").contains("Half town"));

    // The publish flow ends with its update of the model: now the group has it.
    const NimbraLocal::Reply done =
        as(server, "publisher.pia", "POST", QStringLiteral("/api/account/%1/model").arg(kTown),
           QJsonDocument(QJsonArray{QJsonObject{{"ModelId", second}, {"GroupId", 7}}}).toJson(),
           QStringLiteral("updateaccountmodels"));
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    const QStringList names = listedNames(server, "reader.rob");
    EXPECT_TRUE(names.contains("Half town")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("account: Half town")) << names.join(",").toStdString();
    EXPECT_EQ(as(server, "reader.rob", "GET",
                 QStringLiteral("/api/account/%1/model/%2/lock").arg(kTown).arg(second))
                  .status,
              200);
    // Once published, the name is taken for its publisher too.
    EXPECT_EQ(createModel(server, "publisher.pia", "Half town", &status), 0);
    EXPECT_EQ(status, 409);
}

namespace {

qint64 accountDiskUsage(const NimbraLocal& server)
{
    const NimbraLocal::Reply reply =
        as(server, "admin.ann", "POST", QStringLiteral("/api/account/%1/model").arg(kTown), "[]");
    const QJsonArray models = reply.Json().array();
    return models.isEmpty() ? -1 : models[0].toObject().value("AccountDiskUsage").toVariant().toLongLong();
}

} // namespace

// A publish whose publisher never comes back (removed from the group, say): an account
// administrator sees the half model and deletes it, and one nobody deletes is removed once its
// publisher has left it alone for the expiry; a publish still under its publisher's lock stays.
TEST(UnfinishedModel, OneItsPublisherLeftIsDeletedByAnAdministratorOrExpires)
{
    NimbraLocal server(NimbraLocal::AdministrationFixture(),
                       {QStringLiteral("--unfinished-expiry"), QStringLiteral("3")});
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    const qint64 usage = accountDiskUsage(server);
    const qint64 left = createModel(server, "publisher.pia", "Left harbour");
    const qint64 gone = createModel(server, "publisher.pia", "Gone quay");
    const qint64 busy = createModel(server, "publisher.pia", "Busy dock");
    ASSERT_GT(left, 0);
    ASSERT_GT(gone, 0);
    ASSERT_GT(busy, 0);
    ASSERT_EQ(as(server, "publisher.pia", "PUT", texture(gone, 0), QByteArray(5000, 't')).status, 200);
    const QString expires =
        QDateTime::currentDateTimeUtc().addSecs(120).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const NimbraLocal::Reply lock = as(
        server, "publisher.pia", "POST", QStringLiteral("/api/account/%1/model/%2/lock").arg(kTown).arg(busy),
        QJsonDocument(QJsonObject{{"ExpirationDate", expires}, {"LockType", "W"}}).toJson());
    ASSERT_EQ(lock.status, 200) << lock.body.toStdString();

    // The administrator deletes what the publisher left; the name is free again.
    const NimbraLocal::Reply deleted =
        as(server, "admin.ann", "DELETE", QStringLiteral("/api/account/%1/group/7/model").arg(kTown),
           QJsonDocument(QJsonObject{{"ModelIds", QJsonArray{left}}}).toJson());
    EXPECT_EQ(deleted.status, 200) << deleted.body.toStdString();
    EXPECT_GT(createModel(server, "admin.ann", "left HARBOUR"), 0);

    // Past the expiry the model nobody finished is gone, its objects and size with it; the one
    // under its publisher's lock stays.
    QThread::sleep(6);
    const QStringList names = listedNames(server, "admin.ann");
    EXPECT_FALSE(names.contains("Gone quay")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("Busy dock")) << names.join(",").toStdString();
    EXPECT_EQ(as(server, "publisher.pia", "GET", texture(gone, 0)).status, 404);
    EXPECT_EQ(accountDiskUsage(server), usage);
    EXPECT_GT(createModel(server, "admin.ann", "Gone quay"), 0);
}
