// Model locks and model deletion on nimbra-local: who may lock which model, and what a deleted
// model leaves behind (nothing: records, repository, texture objects and their disk usage go).
#include "support/NimbraLocal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

using ymrtest::NimbraLocal;

namespace {

// Drives a running nimbra-local over HTTP under different logins and checks statuses, lock lists,
// disk usage and the files below the server's state directory. Requests made for a user go through
// one signing-in helper, and the other helpers build on it to create, measure, lock and delete
// models in group 7. The lock switches are set through Server() itself, with an admin token where
// the route is called directly. A new model has to be measured by its publisher before other
// logins can lock it, so tests that need this create, measure, lock, release and delete in that
// order.
const QString kLockAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

// The administration fixture: account "Test Town" with group 7 (models 11 and 12) where rob is a
// Reader, abe an Author and pia a Publisher; olga belongs to no group of it; model 21 lies in
// another account.
class ModelLockRoutes : public ymrtest::NimbraLocalSuite<&NimbraLocal::AdministrationFixture>
{
protected:
    // Signs in afresh for each call, with the login plus "!" as password, so one test can switch
    // users freely and a worker thread can call it too. A failed sign-in is recorded but does not
    // stop the request. The reply comes back unchecked, because many callers expect a refusal.
    static NimbraLocal::Reply As(const QString& login, const QByteArray& verb, const QString& path,
                                 const QByteArray& body = QByteArray(),
                                 const QByteArray& header = QByteArray(),
                                 const QString& opName = QStringLiteral("test"))
    {
        const NimbraLocal::Session session = Server().SignIn(login, login + "!");
        EXPECT_TRUE(session.IsValid()) << login.toStdString();
        NimbraLocal::Headers headers = {{"Content-Type", "application/json"},
                                        {"X-YMR-ClientInfo", NimbraLocal::ClientInfo(session, opName)}};
        // The extra header is one "Name: value" text and must contain a colon. It is split at the
        // first one: "x-amz-server-side-encryption: AES256" gives that name and the value
        // "AES256", with the blank trimmed off.
        if (!header.isEmpty()) {
            headers.append({header.left(header.indexOf(':')), header.mid(header.indexOf(':') + 1).trimmed()});
        }
        return Server().Call(verb, path, body, headers);
    }
    // Measures the model again, as the service does after a push.
    static void Measure(qint64 modelId)
    {
        // The update names the model by its id alone. It also completes the publish of a new
        // model, which is why the latency and hold tests call it before abe or rob asks for a
        // lock.
        const NimbraLocal::Reply update =
            As("publisher.pia", "PUT", QStringLiteral("/api/account/%1/group/7/model").arg(kLockAccount),
               QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{QJsonObject{{"ModelId", modelId}}}}})
                   .toJson());
        EXPECT_EQ(update.status, 200) << update.body.toStdString();
    }
    // Serves as it stands for taking (POST) and listing (GET) locks; giving one back needs "/" and
    // the lock's id appended.
    static QString LockPath(qint64 modelId)
    {
        return QStringLiteral("/api/account/%1/model/%2/lock").arg(kLockAccount).arg(modelId);
    }
    static QByteArray LockBody(const char* type)
    {
        // The expiry is worked out anew on each call, in UTC and written without a zone suffix.
        // Its 120 seconds outlast the longest hold used here, 60000 ms, so a lock does not run out
        // while its answer is being held.
        const QString expires =
            QDateTime::currentDateTimeUtc().addSecs(120).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        return QJsonDocument(QJsonObject{{"ExpirationDate", expires}, {"LockType", type}}).toJson();
    }
    // The models of group 7 that the publisher made, named as asked; the new model's id.
    static qint64 CreateModel(const QString& name)
    {
        // The operation name goes along because the same verb and path also serve to list the
        // group's models.
        const NimbraLocal::Reply created = As(
            "publisher.pia", "POST", QStringLiteral("/api/account/%1/group/7/model").arg(kLockAccount),
            QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{QJsonObject{{"ModelName", name}}}}}).toJson(),
            QByteArray(), QStringLiteral("addgroupmodels"));
        EXPECT_EQ(created.status, 200) << created.body.toStdString();
        // The reply may be a bare array or an object with the array under "ModelInfos". array() is
        // empty for an object, which leads to the second try.
        QJsonArray models = created.Json().array();
        if (models.isEmpty()) {
            models = created.Json().object().value("ModelInfos").toArray();
        }
        // 0 means that no model came back, so callers can test for an id above 0. Going through a
        // variant keeps the full 64-bit range of the id.
        return models.isEmpty() ? 0 : models[0].toObject().value("ModelId").toVariant().toLongLong();
    }
    // Deletes as the publisher. The body lists plain ids under "ModelIds", unlike the objects
    // under "ModelInfos" that creating and measuring send.
    static void DeleteModel(qint64 modelId)
    {
        const NimbraLocal::Reply deleted =
            As("publisher.pia", "DELETE", QStringLiteral("/api/account/%1/group/7/model").arg(kLockAccount),
               QJsonDocument(QJsonObject{{"ModelIds", QJsonArray{modelId}}}).toJson());
        EXPECT_EQ(deleted.status, 200) << deleted.body.toStdString();
    }
    // Reads the account's total from the first model in the administrator's listing, so it needs
    // at least one model in the account. An empty listing gives -1, which cannot be mistaken for a
    // usage of 0.
    static qint64 AccountDiskUsage()
    {
        const NimbraLocal::Reply reply =
            As("admin.ann", "POST", "/api/account/" + kLockAccount + "/model", "[]");
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const QJsonArray models = reply.Json().array();
        return models.isEmpty() ? -1
                                : models[0].toObject().value("AccountDiskUsage").toVariant().toLongLong();
    }
};

// The rows run in order against the same server and build on each other: abe's write lock on model
// 12 must stand before rob asks for one there, and rob's read lock on 11 is the one counted at the
// end.
TEST_F(ModelLockRoutes, TakingOrListingLocksNeedsTheModelAndARoleInItsGroup)
{
    const struct
    {
        const char* login;
        const char* verb;
        qint64 modelId;
        // An empty type marks a row that sends no body, as the GET rows do.
        const char* type;
        int status;
        // 0 means that the reply's error code is not looked at.
        int errorCode;
    } cases[] = {
        {"reader.rob", "POST", 11, "R", 200, 0},
        {"author.abe", "POST", 12, "W", 200, 0},
        // The role is checked before the lock that stands in the way.
        {"reader.rob", "POST", 12, "W", 403, 0x602},
        {"outsider.olga", "POST", 11, "R", 403, 0x602},
        {"admin.ann", "POST", 999, "R", 404, 0x1202},
        // A model of another account, named under this one: its group is not this account's.
        {"admin.ann", "POST", 21, "W", 404, 0x1003},
        {"reader.rob", "GET", 11, "", 200, 0},
        {"outsider.olga", "GET", 11, "", 403, 0x602},
        {"admin.ann", "GET", 999, "", 404, 0x1202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.verb + " " + std::to_string(c.modelId) + c.type);
        const NimbraLocal::Reply reply =
            As(c.login, c.verb, LockPath(c.modelId), *c.type ? LockBody(c.type) : QByteArray());
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (c.errorCode != 0) {
            EXPECT_EQ(reply.Json().object().value("ErrorCode").toInt(), c.errorCode)
                << reply.body.toStdString();
        }
    }
    // Only rob's read lock stands on model 11: the refused ones left nothing behind.
    const QJsonArray live = As("admin.ann", "GET", LockPath(11)).Json().array();
    // Fatal, because the next line reads the first entry. Abe's lock does not count here, since
    // the list covers model 11 alone.
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].toObject().value("LoginName").toString(), "reader.rob");
}

TEST_F(ModelLockRoutes, ADeletedModelTakesItsRepositoryAndTextureObjectsWithIt)
{
    // The baseline has to be read before the model exists; the usage after the deletion must come
    // back to exactly this number.
    const qint64 empty = AccountDiskUsage();
    const NimbraLocal::Reply created =
        As("publisher.pia", "POST", QStringLiteral("/api/account/%1/group/7/model").arg(kLockAccount),
           QJsonDocument(QJsonObject{{"ModelInfos", QJsonArray{QJsonObject{{"ModelName", "Textured"}}}}})
               .toJson(),
           QByteArray(), QStringLiteral("addgroupmodels"));
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    QJsonArray models = created.Json().array();
    if (models.isEmpty()) {
        models = created.Json().object().value("ModelInfos").toArray();
    }
    // The checks on creation are fatal here, since the id goes into every path below.
    ASSERT_FALSE(models.isEmpty()) << created.body.toStdString();
    const qint64 modelId = models[0].toObject().value("ModelId").toVariant().toLongLong();
    // The two-argument arg() fills %1 and %2 and leaves %3 for the id: model 30 would lie in
    // git/<account>/7/30.git below the state directory.
    const QString repository =
        QStringLiteral("%1/git/%2/7/%3.git").arg(Server().StateDir(), kLockAccount).arg(modelId);
    const QString objects =
        QStringLiteral("%1/objects/%2/7/%3").arg(Server().StateDir(), kLockAccount).arg(modelId);
    ASSERT_TRUE(QFileInfo(repository + "/HEAD").isFile());
    Measure(modelId);
    // The repository's size is not known in advance, so the test only asks that the total grew and
    // then uses this value as the base for the exact texture sums.
    const qint64 withRepository = AccountDiskUsage();
    EXPECT_GT(withRepository, empty);

    // The publisher's flow: a write lock, then the textures.
    const NimbraLocal::Reply lock = As("publisher.pia", "POST", LockPath(modelId), LockBody("W"));
    ASSERT_EQ(lock.status, 200) << lock.body.toStdString();
    const QByteArray texture(4000, 't');
    for (const char* key : {"f1/a.dds", "f2/deep/b.dds"}) {
        // The double slash is intended: the object's key itself begins with "/". The second key
        // has one more folder level, so nested folders are covered by the clean-up check as well.
        const NimbraLocal::Reply put =
            As("publisher.pia", "PUT",
               QStringLiteral("/store/terrain//%1/7/%2/%3").arg(kLockAccount).arg(modelId).arg(key), texture,
               "x-amz-server-side-encryption: AES256");
        ASSERT_EQ(put.status, 200) << put.body.toStdString();
    }
    EXPECT_TRUE(QFileInfo(objects + "/f2/deep/b.dds").isFile());
    // Two textures of 4000 bytes each make 8000, counted as soon as they are stored and before the
    // model is measured again.
    EXPECT_EQ(AccountDiskUsage(), withRepository + 8000);
    // Measuring the model again still counts its textures.
    Measure(modelId);
    EXPECT_EQ(AccountDiskUsage(), withRepository + 8000);

    // The publisher's own write lock is still in force at this point and must not stop the
    // deletion.
    const NimbraLocal::Reply deleted =
        As("publisher.pia", "DELETE", QStringLiteral("/api/account/%1/group/7/model").arg(kLockAccount),
           QJsonDocument(QJsonObject{{"ModelIds", QJsonArray{modelId}}}).toJson());
    ASSERT_EQ(deleted.status, 200) << deleted.body.toStdString();
    EXPECT_FALSE(QFileInfo::exists(repository));
    EXPECT_FALSE(QFileInfo::exists(objects));
    // Checked apart from the files, since these could be gone while their bytes were still
    // counted.
    EXPECT_EQ(AccountDiskUsage(), empty);
    // Listing a prefix without objects still answers 200, so the proof is that the body has no
    // "<Contents>" entry.
    const NimbraLocal::Reply listing =
        As("publisher.pia", "GET",
           QStringLiteral("/store/terrain?prefix=/%1/7/%2/").arg(kLockAccount).arg(modelId));
    EXPECT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body.indexOf("<Contents>"), -1) << listing.body.toStdString();

    // The holder still gives the lock back once the model is gone; nobody can take a new one.
    const QString lockId = QString::number(lock.Json().object().value("LockId").toVariant().toLongLong());
    EXPECT_EQ(As("publisher.pia", "DELETE", LockPath(modelId) + "/" + lockId).status, 200);
    EXPECT_EQ(As("publisher.pia", "POST", LockPath(modelId), LockBody("W")).status, 404);
}

TEST_F(ModelLockRoutes, ANameRepublishedIntoItsGroupGetsItsIdBackWithNothingOfTheOldModel)
{
    const qint64 first = CreateModel("Returning");
    ASSERT_GT(first, 0);
    const QString repository =
        QStringLiteral("%1/git/%2/7/%3.git").arg(Server().StateDir(), kLockAccount).arg(first);
    // What a deleted model could leave behind when its clean-up failed.
    const QString stray =
        QStringLiteral("%1/objects/%2/7/%3/f1/a.dds").arg(Server().StateDir(), kLockAccount).arg(first);
    // The deletion comes before the leftovers are planted, or it would remove them itself. The
    // planted repository has no HEAD, so one found later comes from the new creation.
    DeleteModel(first);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stray).path()));
    QFile file(stray);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir().mkpath(repository + "/refs/heads/stale"));

    // Made before the old name returns, to show that the freed id is tied to the name and not
    // handed to whichever model comes next.
    const qint64 other = CreateModel("Elsewhere");
    EXPECT_NE(other, first) << "another name gets a new id";
    EXPECT_EQ(CreateModel("RETURNING"), first) << "the name, in any case, gets its id back";
    EXPECT_TRUE(QFileInfo(repository + "/HEAD").isFile());
    EXPECT_FALSE(QFileInfo::exists(repository + "/refs/heads/stale"));
    EXPECT_FALSE(QFileInfo::exists(stray));
    // Once it is taken again, the next new model does not get it.
    const qint64 third = CreateModel("Third");
    EXPECT_NE(third, first);
    EXPECT_GT(third, other);
    for (const qint64 id : {first, other, third}) {
        DeleteModel(id);
    }
}

TEST_F(ModelLockRoutes, GrantLatencyHoldsTheAnswerWhileTheLockStands)
{
    // A negative latency must be refused. The route is called directly, because it takes the admin
    // token and not a user's session.
    const NimbraLocal::Reply refused = Server().Call(
        "PUT", "/admin/locks", "{\"GrantLatencyMs\": -1}",
        {{"X-Nimbra-Admin-Token", Server().AdminToken()}, {"Content-Type", "application/json"}});
    EXPECT_EQ(refused.status, 400);
    const qint64 modelId = CreateModel("Latency");
    ASSERT_GT(modelId, 0);
    Measure(modelId); // the publisher's update makes it the group's
    const QString path = LockPath(modelId);
    Server().SetLockGrantLatency(5000);

    // The first writer's lock is granted at once but its answer waits: a second writer meets it.
    NimbraLocal::Reply first;
    // The request blocks until its answer comes, so it runs on a thread of its own. That thread
    // writes the reply, which must not be read before wait() has returned.
    std::unique_ptr<QThread> holder(
        QThread::create([&] { first = As("author.abe", "POST", path, LockBody("W")); }));
    holder->start();
    QJsonArray held;
    // Asks repeatedly, at most 500 times, until the lock shows up in the list. This has to succeed
    // within the 5000 ms latency for the check that the answer is still pending to hold.
    for (int attempt = 0; attempt < 500 && held.isEmpty(); ++attempt) {
        held = As("publisher.pia", "GET", path).Json().array();
    }
    ASSERT_EQ(held.size(), 1);
    EXPECT_FALSE(holder->isFinished()) << "the answer is still held back";
    const NimbraLocal::Reply second = As("publisher.pia", "POST", path, LockBody("W"));
    EXPECT_EQ(second.status, 409) << second.body.toStdString();

    holder->wait();
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // The same id in both places shows that the lock listed during the wait is the one finally
    // answered.
    EXPECT_EQ(first.Json().object().value("LockId"), held[0].toObject().value("LockId"));

    // Clearing the switches ends the latency.
    Server().ClearFaults();
    const NimbraLocal::Reply state =
        Server().Call("GET", "/admin/locks", QByteArray(), {{"X-Nimbra-Admin-Token", Server().AdminToken()}});
    EXPECT_EQ(state.Json().object().value("GrantLatencyMs").toInt(), 0);
    const QString heldId = QString::number(held[0].toObject().value("LockId").toVariant().toLongLong());
    EXPECT_EQ(As("author.abe", "DELETE", path + "/" + heldId).status, 200);
    DeleteModel(modelId);
}

TEST_F(ModelLockRoutes, AHeldFirstGrantWaitsUntilASecondFlowMeetsItsLock)
{
    const auto admin = [](const QByteArray& body) {
        return Server()
            .Call("PUT", "/admin/locks", body,
                  {{"X-Nimbra-Admin-Token", Server().AdminToken()}, {"Content-Type", "application/json"}})
            .status;
    };
    // Refused are a body with no switch, a negative value, one past the limit of 60000, a string
    // and a fraction. The last body pairs a valid latency with a bad hold and must fail as a
    // whole.
    for (const char* body :
         {"{}", "{\"HoldFirstGrantMs\": -1}", "{\"HoldFirstGrantMs\": 60001}",
          "{\"HoldFirstGrantMs\": \"5\"}", "{\"GrantLatencyMs\": 0, \"HoldFirstGrantMs\": 1.5}"}) {
        EXPECT_EQ(admin(body), 400) << body;
    }
    // Read after the refused bodies, so it also shows that none of them set a hold.
    EXPECT_EQ(Server().LockSwitches().value("HoldFirstGrantMs").toInt(), 0) << "off by default";
    const qint64 modelId = CreateModel("Held");
    ASSERT_GT(modelId, 0);
    Measure(modelId);
    const QString path = LockPath(modelId);
    // Polls the switches until a held lock is reported. 0 stands for none, and is also the result
    // when 500 tries bring nothing.
    const auto heldLock = [] {
        qint64 held = 0;
        for (int attempt = 0; attempt < 500 && held == 0; ++attempt) {
            held = Server().LockSwitches().value("HeldLockId").toVariant().toLongLong();
        }
        return held;
    };
    // Gives back the lock named in a reply; the login must be the one that took it.
    const auto release = [&](const char* login, const NimbraLocal::Reply& lock) {
        const QString id = QString::number(lock.Json().object().value("LockId").toVariant().toLongLong());
        EXPECT_EQ(As(login, "DELETE", path + "/" + id).status, 200);
    };

    // Only a refusal ends the hold: the timeout is far beyond what the test waits for.
    Server().HoldFirstLockGrant(60000);
    NimbraLocal::Reply first;
    std::unique_ptr<QThread> holder(
        QThread::create([&] { first = As("reader.rob", "POST", path, LockBody("R")); }));
    holder->start();
    const qint64 held = heldLock();
    ASSERT_GT(held, 0);
    // The setting drops back to 0 once it has caught a grant, which is why the next reader's lock
    // is answered without being held.
    EXPECT_EQ(Server().LockSwitches().value("HoldFirstGrantMs").toInt(), 0) << "one grant per setting";
    // A second reader shares the model: granted at once, and the first answer still waits.
    const NimbraLocal::Reply shared = As("author.abe", "POST", path, LockBody("R"));
    EXPECT_EQ(shared.status, 200) << shared.body.toStdString();
    EXPECT_EQ(Server().LockSwitches().value("HeldLockId").toVariant().toLongLong(), held);
    EXPECT_FALSE(holder->isFinished());
    // A writer meets the held lock; that lets its answer go.
    const NimbraLocal::Reply writer = As("publisher.pia", "POST", path, LockBody("W"));
    EXPECT_EQ(writer.status, 409) << writer.body.toStdString();
    holder->wait();
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.Json().object().value("LockId").toVariant().toLongLong(), held);
    EXPECT_EQ(Server().LockSwitches().value("HeldLockId").toInt(), 0);
    // Both read locks have to go before the next step, where a write lock on the same model must
    // be granted.
    release("reader.rob", first);
    release("author.abe", shared);

    // Clearing the switches lets a waiting answer go.
    Server().HoldFirstLockGrant(60000);
    // The earlier thread has been waited for, so replacing it here destroys a finished one. The
    // reply variable is used again under the same rule: no reading before wait().
    holder.reset(QThread::create([&] { first = As("author.abe", "POST", path, LockBody("W")); }));
    holder->start();
    // The hold must be seen first; clearing the switches too early would leave no waiting answer
    // to let go.
    ASSERT_GT(heldLock(), 0);
    Server().ClearFaults();
    holder->wait();
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    release("author.abe", first);

    // Nobody meets it: the timeout ends the hold.
    Server().HoldFirstLockGrant(50);
    // Needs no second thread, as the hold ends by itself after 50 ms and the call then returns.
    const NimbraLocal::Reply alone = As("author.abe", "POST", path, LockBody("W"));
    EXPECT_EQ(alone.status, 200) << alone.body.toStdString();
    release("author.abe", alone);
    // Compares the whole object, so an extra switch would fail the test just as a value left above
    // 0 would.
    EXPECT_EQ(Server().LockSwitches(),
              QJsonObject({{"GrantLatencyMs", 0}, {"HoldFirstGrantMs", 0}, {"HeldLockId", 0}}));
    DeleteModel(modelId);
}

} // namespace
