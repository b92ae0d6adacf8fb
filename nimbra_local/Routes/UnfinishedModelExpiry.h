#pragma once
// The watch over models whose publish never completed (the publisher's client died, or the
// publisher left the group): a thread that removes each once its publisher has left it alone for
// the expiry (ModelRules::ExpireUnfinished), looking a few times per expiry and at least every
// minute. Stops with the object.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace nimbra {

class ModelContent;
class ModelLocks;
class Store;

class UnfinishedModelExpiry
{
public:
    // expiry in seconds.
    UnfinishedModelExpiry(Store& store, ModelContent& content, ModelLocks& locks, int64_t expiry);
    ~UnfinishedModelExpiry();
    UnfinishedModelExpiry(const UnfinishedModelExpiry&) = delete;
    UnfinishedModelExpiry& operator=(const UnfinishedModelExpiry&) = delete;

private:
    void watch();

    Store& m_store;
    ModelContent& m_content;
    ModelLocks& m_locks;
    int64_t m_expiry;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace nimbra
