#pragma once
// Ties a model lock to a block: the constructor locks the model and starts the lock's renewal
// thread; the destructor stops the renewal and releases the lock, also when the block is left by
// an exception. Lives on the stack of a model flow's worker function; not copyable.
//
// The constructor throws what locking throws (0xC00); no lock is held then. The transfers of the
// flow check GetLockingTask() between files for a failed renewal.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Managers/Model/ModelLockingTask.h"
#include "service_plugin/ServicePluginExport.h"

#include <QString>

#include <memory>

namespace kvo {

class ModelLockManager;

class YMR_SERVICE_EXPORT ModelLockGuard
{
public:
    // Uses the given manager; without one a shared one (the manager keeps no state).
    ModelLockGuard(const AccessInfo& access, int modelId, const QString& lockType,
                   ModelLockManager* manager = nullptr);
    ~ModelLockGuard();
    ModelLockGuard(const ModelLockGuard&) = delete;
    ModelLockGuard& operator=(const ModelLockGuard&) = delete;

    // Releases the lock now, after the model it locks was deleted on the service; a lock that
    // went with the model is no failure. The destructor then sends nothing.
    void ReleaseAfterModelDeleted();

    const std::shared_ptr<ModelLockingTask>& GetLockingTask() const { return m_lockingTask; }
    const QString& GetLockId() const { return m_lockId; }

private:
    AccessInfo m_access;
    QString m_lockId;
    int m_modelId;
    std::shared_ptr<ModelLockingTask> m_lockingTask;
    ModelLockManager* m_manager;
};

} // namespace kvo
