/*
 * Runs a background thread that regularly has ModelRules remove models left unfinished for the
 * expiry time. The constructor starts it, watch() waits on the condition variable between passes,
 * and the destructor sets the stop flag, wakes the thread and joins it.
 */
#include "nimbra_local/Routes/UnfinishedModelExpiry.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Routes/ModelRules.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

namespace nimbra {

// m_thread is declared last in the class, so the mutex, condition variable and flag exist before
// watch() starts.
UnfinishedModelExpiry::UnfinishedModelExpiry(Store& store, ModelContent& content, ModelLocks& locks,
                                             int64_t expiry)
    : m_store(store), m_content(content), m_locks(locks), m_expiry(expiry), m_thread([this] { watch(); })
{
}

UnfinishedModelExpiry::~UnfinishedModelExpiry()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between watch()'s test
        // and its wait.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void UnfinishedModelExpiry::watch()
{
    // A quarter of the expiry, within 1 to 60 seconds: 100 gives 25, 3600 gives 60, and 2 gives 1
    // instead of a busy loop.
    const std::chrono::seconds period(std::clamp<int64_t>(m_expiry / 4, 1, 60));
    std::unique_lock<std::mutex> hold(m_mutex);
    while (!m_wake.wait_for(hold, period, [this] { return m_stopping; })) {
        // The mutex is free during a pass, so the destructor can set the flag meanwhile; its join
        // then waits for the pass to end.
        hold.unlock();
        try {
            const int removed =
                ModelRules::ExpireUnfinished(m_store, m_content, m_locks, NowSeconds(), m_expiry);
            if (removed > 0) {
                std::cout << "nimbra-local: removed " << removed
                          << " unfinished model(s) left by their publisher" << std::endl;
            }
        } catch (const std::exception& e) {
            // Caught here because an exception leaving the thread would end the process; the next
            // period tries again.
            std::cerr << "nimbra-local: removing unfinished models failed: " << e.what() << '\n';
        }
        hold.lock();
    }
}

} // namespace nimbra
