/*
 * Acquires a model lock in the constructor and gives it up in the destructor or earlier through
 * ReleaseAfterModelDeleted. A non-empty m_lockId marks a lock still to be released, so whichever
 * path runs first decides.
 */
#include "service_plugin/Managers/Model/ModelLockGuard.h"

#include "service_plugin/Managers/Model/ModelLockManager.h"

namespace kvo {

namespace {

ModelLockManager& sharedManager()
{
    static ModelLockManager manager;
    return manager;
}

} // namespace

ModelLockGuard::ModelLockGuard(const AccessInfo& access, int modelId, const QString& lockType,
                               ModelLockManager* manager)
    : m_access(access), m_modelId(modelId), m_manager(manager ? manager : &sharedManager())
{
    m_lockId = m_manager->LockModel(m_access, m_modelId, lockType);
    try {
        m_lockingTask = m_manager->CreateModelLockingTask(m_access, m_lockId, m_modelId);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        m_lockId.clear();
        throw;
    }
    m_lockingTask->start(QThread::NormalPriority);
}

ModelLockGuard::~ModelLockGuard()
{
    if (!m_lockId.isEmpty()) {
        m_manager->UnlockModel(m_access, m_lockId, m_modelId, m_lockingTask);
    }
}

void ModelLockGuard::ReleaseAfterModelDeleted()
{
    if (!m_lockId.isEmpty()) {
        // The id is copied because the member is cleared before the call; the cleared member keeps
        // the destructor from unlocking a second time.
        const QString lockId = m_lockId;
        m_lockId.clear();
        m_manager->UnlockDeletedModel(m_access, lockId, m_modelId, m_lockingTask);
    }
}

} // namespace kvo
