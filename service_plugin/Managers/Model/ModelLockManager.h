#pragma once
// Takes, keeps and releases the service's lock on an online model. A new lock expires 90
// seconds after it was taken; its renewal task renews it every 60 seconds to 120 seconds ahead,
// so a lock whose holder died frees itself. Use ModelLockGuard to tie a lock to a block.
//
// Every call waits for its reply on the caller's thread (the model flows' worker thread).

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Managers/Model/ModelLockingTask.h"
#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kvo {

// Lock types sent as "LockType": write (publish, delete) and read (download).
YMR_SERVICE_EXPORT extern const QString kstr_LOCK_TYPE_WRITE;
YMR_SERVICE_EXPORT extern const QString kstr_LOCK_TYPE_READ;

class YMR_SERVICE_EXPORT ModelLockManager : public QObject
{
    Q_OBJECT
public:
    // The renewal interval; the base plus the padding is the lifetime of a new lock.
    static const int sm_LOCK_EXPIRATION_BASE_SECONDS;
    static const int sm_LOCK_EXPIRATION_PADDING_SECONDS;

    ModelLockManager();
    ~ModelLockManager() override;

    // The lock id the service gave (empty when its reply named none). Throws ServiceException
    // 0xC00 "The model is currently locked and cannot be accessed" for every failure; the real
    // cause (status, network error, the service's message) goes to the log.
    QString LockModel(const AccessInfo& access, int modelId, const QString& lockType);
    // A renewal task with the interval and lock set, not started. Throws 0xC00 for an empty id.
    std::shared_ptr<ModelLockingTask> CreateModelLockingTask(const AccessInfo& access, const QString& lockId,
                                                             int modelId);
    // Stops the task (waits up to 5 s; an ERROR line when it runs on) and deletes the lock.
    // Never throws: a failed release is a WARN line and the lock then expires by itself.
    void UnlockModel(const AccessInfo& access, const QString& lockId, int modelId,
                     std::shared_ptr<ModelLockingTask> task);
    // UnlockModel for a model that was just deleted: the service may have dropped its locks with
    // it, so a lock it no longer knows (0xC02) is a debug line, not a warning.
    void UnlockDeletedModel(const AccessInfo& access, const QString& lockId, int modelId,
                            std::shared_ptr<ModelLockingTask> task);

private:
    void unlock(const AccessInfo& access, const QString& lockId, int modelId,
                std::shared_ptr<ModelLockingTask> task, bool modelDeleted);
};

} // namespace kvo
