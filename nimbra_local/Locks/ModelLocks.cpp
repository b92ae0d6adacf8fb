#include "nimbra_local/Locks/ModelLocks.h"

namespace nimbra {

void ModelLocks::dropExpired(int64_t now)
{
    for (auto it = m_locks.begin(); it != m_locks.end();) {
        it = it->second.expires <= now ? m_locks.erase(it) : std::next(it);
    }
}

ModelLocks::Result ModelLocks::Acquire(ModelLock& lock, int64_t now, ModelLock* blocking)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    dropExpired(now);
    for (const auto& [id, held] : m_locks) {
        if (held.accountId != lock.accountId || held.modelId != lock.modelId) {
            continue;
        }
        // Readers share a model; a writer shares it with nobody.
        if (held.type == "W" || lock.type == "W") {
            if (blocking) {
                *blocking = held;
            }
            return Result::Held;
        }
    }
    lock.lockId = m_nextId++;
    m_locks[lock.lockId] = lock;
    return Result::Ok;
}

ModelLocks::Result ModelLocks::Renew(const std::string& accountId, int64_t modelId, int64_t lockId,
                                     int64_t userId, int64_t expires, int64_t now, ModelLock* renewed)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    dropExpired(now);
    const auto it = m_locks.find(lockId);
    if (it == m_locks.end() || it->second.accountId != accountId || it->second.modelId != modelId) {
        return Result::Missing;
    }
    if (it->second.userId != userId) {
        return Result::NotOwner;
    }
    it->second.expires = expires;
    if (renewed) {
        *renewed = it->second;
    }
    return Result::Ok;
}

ModelLocks::Result ModelLocks::Release(const std::string& accountId, int64_t modelId, int64_t lockId,
                                       int64_t userId, int64_t now)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    dropExpired(now);
    const auto it = m_locks.find(lockId);
    if (it == m_locks.end() || it->second.accountId != accountId || it->second.modelId != modelId) {
        return Result::Missing;
    }
    if (it->second.userId != userId) {
        return Result::NotOwner;
    }
    m_locks.erase(it);
    return Result::Ok;
}

std::vector<ModelLock> ModelLocks::List(const std::string& accountId, int64_t modelId, int64_t now)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    dropExpired(now);
    std::vector<ModelLock> locks;
    for (const auto& [id, lock] : m_locks) {
        if (lock.accountId == accountId && lock.modelId == modelId) {
            locks.push_back(lock);
        }
    }
    return locks;
}

} // namespace nimbra
