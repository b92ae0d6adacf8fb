// Model locks against nimbra-local: the lock calls on the wire, the renewal thread, the scoped
// lock, and every way a lock can fail (held, refused, renewal failed or hung, release failed).

#include "support/LogCapture.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"
#include "support/TextureServer.h"

#include "service_plugin/Managers/Model/ModelLockGuard.h"
#include "service_plugin/Managers/Model/ModelLockManager.h"
#include "service_plugin/Operations/Http/ModelLock/OpAddModelLock.h"
#include "service_plugin/Operations/Http/ModelLock/OpListModelLock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using ymrtest::NimbraLocal;

// Runs the lock manager, its renewal task and the scoped lock against a local server, and checks
// each from two sides. The request log shows what was sent, and the list call shows which locks
// the server still holds. A test signs in with a session, takes a lock, starts the task that
// renews it, and hands lock id and task back together for the release. Failures are produced by
// faults added to the server, or by a second user or a short expiry. Intervals are cut to one
// second so that several renewals fit into a test.
QString lockPath(int modelId)
{
    return QStringLiteral("/api/account/%1/model/%2/lock")
        .arg(ymrtest::TextureServer::AccountId())
        .arg(modelId);
}
// Built during static initialization, so AccountId() has to work before any fixture is set up.
const QString kLockPath = lockPath(42);

class ModelLocks : public ymrtest::TextureServer
{
protected:
    // The live locks of the model, read with the client's list call.
    QJsonArray LiveLocks(int modelId) const
    {
        // A failed call must be reported here: a reply that is not a JSON array also parses to an
        // empty array, which callers would read as no locks left.
        kvo::OpListModelLock op;
        op.Initialize(Access(), true, modelId, QString());
        EXPECT_TRUE(op.Execute()) << op.GetErrorMessage().toStdString();
        return QJsonDocument::fromJson(op.GetReplyData()).array();
    }
};

TEST_F(ModelLocks, ALockIsTakenRenewedAndReleased)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    kvo::ModelLockManager manager;
    // Taken before the call, so the measured lifetime can only come out slightly long by the time
    // the request needs.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QString lockId = manager.LockModel(Access(), 42, kvo::kstr_LOCK_TYPE_READ);
    ASSERT_FALSE(lockId.isEmpty());

    const QList<QJsonObject> posts = Logged("POST", kLockPath);
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].value("Body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("ModelId").toInt(), 42);
    EXPECT_EQ(body.value("LockType").toString(), "R");
    const QDateTime expiry = QDateTime::fromString(body.value("ExpirationDate").toString(), Qt::ISODate);
    // The digits are read as UTC whatever zone the parser assumed; without this a text with no
    // zone would be off by the local offset. With before at 12:00:00 and a sent 12:01:30 the
    // result is 90.
    EXPECT_NEAR(before.secsTo(QDateTime(expiry.date(), expiry.time(), Qt::UTC)), 90, 2);
    ASSERT_EQ(LiveLocks(42).size(), 1);

    std::shared_ptr<kvo::ModelLockingTask> task = manager.CreateModelLockingTask(Access(), lockId, 42);
    // Renewing every 60 seconds leaves 30 seconds before a 90 second lock runs out.
    EXPECT_EQ(task->GetInterval(), 60);
    task->SetInterval(1);
    task->start();
    // At one renewal a second about three fit in here; asking for two leaves room for a slow
    // machine.
    QThread::msleep(3500);
    EXPECT_FALSE(task->HasException());
    const QList<QJsonObject> renewals = Logged("PUT", kLockPath + "/" + lockId);
    EXPECT_GE(renewals.size(), 2);
    for (const QJsonObject& r : renewals) {
        EXPECT_EQ(r.value("Status").toInt(), 200);
    }

    // The task goes along because its thread has to be over when the call returns; otherwise it
    // would go on renewing a lock that is gone.
    manager.UnlockModel(Access(), lockId, 42, task);
    EXPECT_FALSE(task->isRunning());
    ASSERT_EQ(Logged("DELETE", kLockPath + "/" + lockId).size(), 1);
    EXPECT_EQ(LiveLocks(42).size(), 0);
}

TEST_F(ModelLocks, AHeldLockRefusesASecondUserWith0xC00AndLogsTheCause)
{
    {
        ymrtest::TestSession ann(Ann(), QStringLiteral("admin.ann"));
        // Nothing unlocks model 47, so the lock outlives both the temporary manager and this
        // session, and no task renews it.
        kvo::ModelLockManager().LockModel(Access(), 47, kvo::kstr_LOCK_TYPE_WRITE);
    }
    ymrtest::TestSession rob(Rob(), QStringLiteral("reader.rob"));
    ymrtest::LogCapture log;
    try {
        kvo::ModelLockManager().LockModel(Access(), 47, kvo::kstr_LOCK_TYPE_READ);
        FAIL() << "locked twice";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_MODEL_LOCKED);
        EXPECT_EQ(std::string(e.what()), "The model is currently locked and cannot be accessed");
    }
    // The user's message does not say who holds the lock; that detail goes to the log only.
    EXPECT_TRUE(log.contains(30000, "locked by admin.ann"));
    // Readers share a model with each other, not with a writer: another model is free.
    kvo::OpAddModelLock other;
    // Sent as a bare request to choose the expiry: after five seconds the lock lapses without a
    // release.
    other.Initialize(Access(), true, 43, QDateTime::currentDateTimeUtc().addSecs(5), QStringLiteral("R"));
    EXPECT_TRUE(other.Execute());
}

TEST_F(ModelLocks, AnExpiredLockFreesTheModel)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    kvo::OpAddModelLock shortLock;
    // LockModel takes no expiry, so the request is sent directly to get a lock of two seconds. The
    // refused attempt below has to happen within that time.
    shortLock.Initialize(Access(), true, 44, QDateTime::currentDateTimeUtc().addSecs(2), QStringLiteral("W"));
    ASSERT_TRUE(shortLock.Execute());
    EXPECT_THROW(kvo::ModelLockManager().LockModel(Access(), 44, kvo::kstr_LOCK_TYPE_WRITE),
                 kvo::ServiceException);
    // Longer than the whole lifetime of the lock by about a second, so rounding of the expiry does
    // not matter.
    QThread::msleep(3100);
    EXPECT_FALSE(kvo::ModelLockManager().LockModel(Access(), 44, kvo::kstr_LOCK_TYPE_WRITE).isEmpty());
}

TEST_F(ModelLocks, AFailedRenewalIsKeptAndEndsTheRenewals)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    kvo::ModelLockManager manager;
    const QString lockId = manager.LockModel(Access(), 45, kvo::kstr_LOCK_TYPE_WRITE);
    const QString path =
        QStringLiteral("/api/account/%1/model/45/lock/%2").arg(QString::fromLatin1(AccountId()), lockId);
    // The second renewal fails.
    Server().AddFault({{"Method", "PUT"},
                       {"Path", path},
                       {"Skip", 1},
                       {"Status", 503},
                       {"ContentType", "application/json"},
                       {"Body", R"({"ErrorCode": 3077, "Message": "Lock store unavailable"})"}});
    auto task = manager.CreateModelLockingTask(Access(), lockId, 45);
    task->SetInterval(1);
    task->start();
    // Nobody has asked the thread to stop, so a true result means that it ended by itself after
    // the failure.
    ASSERT_TRUE(task->wait(8000));
    ASSERT_TRUE(task->HasException());
    // The code is the one in the reply's body, not the HTTP status 503, and the service's text is
    // appended to the client's own sentence.
    EXPECT_EQ(task->GetException()->GetErrorCode(), 3077);
    EXPECT_EQ(QString::fromStdWString(task->GetException()->message()),
              QStringLiteral("The model locking operation failed.\n\nLock store unavailable"));
    // More than one interval, so a thread that kept renewing would add a third PUT. The two
    // expected are one success and one failure.
    QThread::msleep(1500);
    EXPECT_EQ(Logged("PUT", path).size(), 2);
    manager.UnlockModel(Access(), lockId, 45, task);
}

TEST_F(ModelLocks, AHungRenewalEndsWithTheTransferTimeout)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"), 1500);
    kvo::ModelLockManager manager;
    const QString lockId = manager.LockModel(Access(), 46, kvo::kstr_LOCK_TYPE_WRITE);
    // The wildcard stands for the lock id. The reply would come after 20 seconds, far beyond the
    // 1500 ms given to the session.
    Server().AddFault({{"Method", "PUT"}, {"Path", lockPath(46) + "/*"}, {"DelayMs", 20000}});
    auto task = manager.CreateModelLockingTask(Access(), lockId, 46);
    task->SetInterval(1);
    QElapsedTimer timer;
    timer.start();
    task->start();
    ASSERT_TRUE(task->wait(10000));
    // One second of interval plus 1.5 seconds of timeout is about 2.5 seconds; 6 leaves slack and
    // is still well below the 20 second delay.
    EXPECT_LT(timer.elapsed(), 6000);
    ASSERT_TRUE(task->HasException());
    Server().ClearFaults();
    manager.UnlockModel(Access(), lockId, 46, task);
    EXPECT_EQ(LiveLocks(46).size(), 0);
}

TEST_F(ModelLocks, TheScopedLockHoldsTheLockForItsBlock)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    {
        // The constructor takes the lock and starts the renewals; leaving the block has to release
        // it, which the count of zero after it shows.
        kvo::ModelLockGuard guard(Access(), 48, kvo::kstr_LOCK_TYPE_WRITE);
        ASSERT_TRUE(guard.GetLockingTask());
        EXPECT_TRUE(guard.GetLockingTask()->isRunning());
        EXPECT_EQ(LiveLocks(48).size(), 1);
    }
    EXPECT_EQ(LiveLocks(48).size(), 0);

    // A reply without "LockId" counts as locked, and nothing is released.
    Server().ClearLog();
    // The status is a success, so only the missing id can cause the refusal. Count limits the
    // fault to this one request.
    Server().AddFault({{"Method", "POST"},
                       {"Path", lockPath(48)},
                       {"Status", 200},
                       {"ContentType", "application/json"},
                       {"Body", "{}"},
                       {"Count", 1}});
    try {
        // When a constructor throws, the destructor does not run, so the guard has no later chance
        // to send a release.
        kvo::ModelLockGuard guard(Access(), 48, kvo::kstr_LOCK_TYPE_WRITE);
        FAIL() << "no lock id, yet locked";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), kvo::SEC_MODEL_LOCKED);
    }
    EXPECT_TRUE(Logged("DELETE", lockPath(48)).isEmpty());
}

TEST_F(ModelLocks, AFailedReleaseIsAWarningOnly)
{
    ymrtest::TestSession session(Ann(), QStringLiteral("admin.ann"));
    ymrtest::LogCapture log;
    kvo::ModelLockManager manager;
    // No lock with this id was taken, so the release fails. A null task is allowed and means that
    // no renewal thread has to be stopped.
    EXPECT_NO_THROW(manager.UnlockModel(Access(), QStringLiteral("999"), 42, nullptr));
    EXPECT_TRUE(log.contains(30000, "Could not delete the model lock."));
}

} // namespace
