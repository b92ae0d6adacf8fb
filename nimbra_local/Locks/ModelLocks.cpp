/*
 * Grants, renews and releases model locks in one map keyed by lock id, with m_mutex guarding the
 * map and the hold state. Each operation on locks first drops the expired ones against the
 * caller's clock, so what it then finds is live. A test hold passes from HoldFirstGrant to the
 * next successful Acquire, and WaitWhileHeld then blocks that lock's answer until a conflict, a
 * disarm or the timeout.
 */
#include "nimbra_local/Locks/ModelLocks.h"

#include <chrono>

namespace nimbra {

void ModelLocks::dropExpired(int64_t now)
{
    for (auto it = m_locks.begin(); it != m_locks.end();) {
        // The expiry second itself no longer counts: a lock with expires 100 is gone at now 100.
        it = it->second.expires <= now ? m_locks.erase(it) : std::next(it);
    }
}

ModelLocks::Result ModelLocks::Acquire(ModelLock& lock, int64_t now, ModelLock* blocking)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    dropExpired(now);
    const ModelLock* first = nullptr;
    for (const auto& [id, held] : m_locks) {
        // The user is not compared, so a caller's own earlier lock can block it as well.
        if (held.accountId != lock.accountId || held.modelId != lock.modelId) {
            continue;
        }
        // Readers share a model; a writer shares it with nobody.
        if (held.type == "W" || lock.type == "W") {
            // Ids ascend in the map, so the oldest conflict is reported. The loop goes on because
            // the held lock may be a later one: with readers 4 and 5 and 5 held, a writer is
            // blocked by 4 yet must still end the hold.
            first = first ? first : &held;
            if (id == m_heldLockId) {
                m_heldMet = true;
                m_holdEnded.notify_all();
            }
        }
    }
    if (first) {
        if (blocking) {
            *blocking = *first;
        }
        return Result::Held;
    }
    lock.lockId = m_nextId++;
    m_locks[lock.lockId] = lock;
    // The grant uses up the arming. A refusal may come before the holder starts to wait, so
    // m_heldMet records it and the wait then ends at once.
    if (m_holdArmedMs > 0) {
        m_heldLockId = lock.lockId;
        m_holdTimeoutMs = m_holdArmedMs;
        m_heldMet = false;
        m_holdArmedMs = 0;
    }
    return Result::Ok;
}

void ModelLocks::HoldFirstGrant(int timeoutMs)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_holdArmedMs = timeoutMs > 0 ? timeoutMs : 0;
    if (m_holdArmedMs == 0) {
        // No lock has id 0, so the waiter sees that its lock is no longer held and returns.
        m_heldLockId = 0;
        m_holdEnded.notify_all();
    }
}

int ModelLocks::HoldFirstGrantTimeout()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_holdArmedMs;
}

int64_t ModelLocks::HeldLockId()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_heldLockId;
}

void ModelLocks::WaitWhileHeld(int64_t lockId)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (lockId == 0 || lockId != m_heldLockId) {
        return;
    }
    // The wait releases m_mutex, which lets the conflicting Acquire in; the predicate guards
    // against spurious wakeups.
    m_holdEnded.wait_for(guard, std::chrono::milliseconds(m_holdTimeoutMs),
                         [&] { return m_heldMet || m_heldLockId != lockId; });
    // After a disarm or a newer hold the id differs, and that state must stay untouched.
    if (m_heldLockId == lockId) {
        m_heldLockId = 0;
        m_heldMet = false;
    }
}

ModelLocks::Result ModelLocks::Renew(const std::string& accountId, int64_t modelId, int64_t lockId,
                                     int64_t userId, int64_t expires, int64_t now, ModelLock* renewed)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    dropExpired(now);
    const auto it = m_locks.find(lockId);
    // A lock of another account or model is answered like an unknown id.
    if (it == m_locks.end() || it->second.accountId != accountId || it->second.modelId != modelId) {
        return Result::Missing;
    }
    if (it->second.userId != userId) {
        return Result::NotOwner;
    }
    // The new expiry replaces the old one outright, so it can also shorten the lock.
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
