#pragma once
// The service's locks on models: any number of readers ("R") or one writer ("W") per model, each
// lock with an expiry. An expired lock no longer counts and frees the model; renewing moves the
// expiry. Lock ids grow from 1 and are never reused while the process lives.
//
// Locks are kept in memory, like the fault switches: a lock outlives its holder by at most its
// expiry, and a restart of the service frees every model. Thread-safe. Times are whole seconds.
//
// A grant latency (tests only, off by default) holds the answer to a granted lock back, so the
// holder keeps the model for at least that long before it can go on: two flows started together
// then meet each other's lock for sure.
//
// A held first grant (tests only, off by default, one use per arming) keeps the answer to the
// next lock granted back until another request on the same model is refused because of it, or a
// timeout passes: the second flow meets the first one's lock however the two are scheduled. A
// request that shares the model with the held lock does not end the hold.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nimbra {

struct ModelLock
{
    int64_t lockId = 0;
    std::string accountId;
    int64_t modelId = 0;
    int64_t userId = 0;
    std::string loginName;
    std::string type;
    int64_t expires = 0;
};

class ModelLocks
{
public:
    enum class Result
    {
        Ok,
        // Another holder's live lock stands in the way (Acquire).
        Held,
        // No live lock of that id on that model.
        Missing,
        // The lock belongs to another user.
        NotOwner,
    };

    // The new lock, or Held with the lock in the way in *blocking.
    Result Acquire(ModelLock& lock, int64_t now, ModelLock* blocking);
    Result Renew(const std::string& accountId, int64_t modelId, int64_t lockId, int64_t userId,
                 int64_t expires, int64_t now, ModelLock* renewed);
    Result Release(const std::string& accountId, int64_t modelId, int64_t lockId, int64_t userId,
                   int64_t now);
    // Live locks of the model, oldest first.
    std::vector<ModelLock> List(const std::string& accountId, int64_t modelId, int64_t now);

    // Milliseconds a granted lock's answer waits; 0 turns it off.
    void SetGrantLatency(int milliseconds) { m_grantLatencyMs = milliseconds > 0 ? milliseconds : 0; }
    int GrantLatency() const { return m_grantLatencyMs; }

    // Arms the held first grant with that timeout in milliseconds; 0 disarms it and lets a
    // waiting answer go.
    void HoldFirstGrant(int timeoutMs);
    // The armed timeout (0 once a grant took it or when off), and the lock whose answer waits.
    int HoldFirstGrantTimeout();
    int64_t HeldLockId();
    // Called with a granted lock before its answer goes out: returns at once unless it is the
    // held one, else when the hold ends.
    void WaitWhileHeld(int64_t lockId);

private:
    void dropExpired(int64_t now);

    std::mutex m_mutex;
    int64_t m_nextId = 1;
    std::atomic<int> m_grantLatencyMs{0};
    std::map<int64_t, ModelLock> m_locks;
    // The held first grant, under m_mutex.
    std::condition_variable m_holdEnded;
    int m_holdArmedMs = 0;
    int m_holdTimeoutMs = 0;
    int64_t m_heldLockId = 0;
    bool m_heldMet = false;
};

} // namespace nimbra
