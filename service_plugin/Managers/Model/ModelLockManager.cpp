/*
 * Sends the requests that add and delete a model's lock on the service and sets up the task that
 * renews it in between. The expected order is LockModel, CreateModelLockingTask, starting the
 * task, then one of the two unlock calls, which share unlock. Taking a lock reports failure by
 * exception, releasing one only by log lines.
 */
#include "service_plugin/Managers/Model/ModelLockManager.h"

#include "service_plugin/Operations/Http/ModelLock/OpAddModelLock.h"
#include "service_plugin/Operations/Http/ModelLock/OpDeleteModelLock.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

#include <QDateTime>

namespace kvo {

namespace {

QString lockedText()
{
    return ModelLockManager::tr("The model is currently locked and cannot be accessed");
}

} // namespace

const QString kstr_LOCK_TYPE_WRITE = QStringLiteral("W");
const QString kstr_LOCK_TYPE_READ = QStringLiteral("R");

// The padding is the time a renewal has to get through: a lock taken at 10:00:00 runs until
// 10:01:30, while the interval is over at 10:01:00. Raising the interval alone also lengthens both
// lifetimes, since each is computed from it.
const int ModelLockManager::sm_LOCK_EXPIRATION_BASE_SECONDS = 60;
const int ModelLockManager::sm_LOCK_EXPIRATION_PADDING_SECONDS = 30;

ModelLockManager::ModelLockManager() = default;

ModelLockManager::~ModelLockManager() = default;

QString ModelLockManager::LockModel(const AccessInfo& access, int modelId, const QString& lockType)
{
    // The expiry is an absolute UTC time taken from this computer's clock, not a duration counted
    // by the service.
    const QDateTime expiry =
        QDateTime::currentDateTime()
            .addSecs(sm_LOCK_EXPIRATION_BASE_SECONDS + sm_LOCK_EXPIRATION_PADDING_SECONDS)
            .toUTC();
    OpAddModelLock op;
    op.Initialize(access, true, modelId, expiry, lockType);
    if (!op.Execute()) {
        // Callers only learn "locked"; a network failure or an expired session must still show.
        KVO_LOG_WARN(logsrc::ModelLockManager,
                     QStringLiteral("Locking model %1 failed (HTTP %2, network error %3, code %4): %5")
                         .arg(modelId)
                         .arg(op.GetHttpStatus())
                         .arg(static_cast<int>(op.GetError()))
                         .arg(static_cast<int>(op.GetErrorCode()))
                         .arg(op.GetErrorMessage())
                         .toStdWString());
        throw ServiceException(logsrc::ModelLockManager, __LINE__, SEC_MODEL_LOCKED,
                               lockedText().toStdWString());
    }
    return op.GetLockId();
}

std::shared_ptr<ModelLockingTask> ModelLockManager::CreateModelLockingTask(const AccessInfo& access,
                                                                           const QString& lockId, int modelId)
{
    std::shared_ptr<ModelLockingTask> task = std::make_shared<ModelLockingTask>();
    // LockModel can succeed and still return an empty id; this check turns that case into the same
    // "locked" failure, since a renewal could not name its lock.
    if (lockId.isEmpty()) {
        throw ServiceException(logsrc::ModelLockManager, __LINE__, SEC_MODEL_LOCKED,
                               lockedText().toStdWString());
    }
    task->SetInterval(sm_LOCK_EXPIRATION_BASE_SECONDS);
    task->Initialize(access, lockId, modelId);
    return task;
}

void ModelLockManager::UnlockModel(const AccessInfo& access, const QString& lockId, int modelId,
                                   std::shared_ptr<ModelLockingTask> task)
{
    unlock(access, lockId, modelId, std::move(task), false);
}

void ModelLockManager::UnlockDeletedModel(const AccessInfo& access, const QString& lockId, int modelId,
                                          std::shared_ptr<ModelLockingTask> task)
{
    unlock(access, lockId, modelId, std::move(task), true);
}

void ModelLockManager::unlock(const AccessInfo& access, const QString& lockId, int modelId,
                              std::shared_ptr<ModelLockingTask> task, bool modelDeleted)
{
    // The renewal is stopped before the lock is deleted, so that it does not try to renew a lock
    // that is already gone. A task that outlasts the 5 seconds does not hold back the delete
    // request.
    if (task && task->isRunning()) {
        task->SetStopRequested(true);
        if (!task->wait(5000)) {
            KVO_LOG_ERROR(logsrc::ModelLockManager, std::wstring(L"The model lock thread is still running."));
        }
    }
    OpDeleteModelLock op;
    op.Initialize(access, true, lockId, modelId);
    if (op.Execute()) {
        return;
    }
    // Only the combination counts as expected: the same error code after a plain UnlockModel is
    // logged as a warning.
    if (modelDeleted && op.GetErrorCode() == SEC_MODEL_NOT_FOUND) {
        KVO_LOG_DEBUG(logsrc::ModelLockManager, std::wstring(L"The lock went with the deleted model."));
    } else {
        KVO_LOG_WARN(logsrc::ModelLockManager, std::wstring(L"Could not delete the model lock."));
    }
}

} // namespace kvo
