/*
 * Counts one-second waits on the task's thread and calls DoWork when they reach the interval.
 * Owner and loop share state behind one mutex: the stop flag goes in, and a captured exception
 * comes out once the loop has ended.
 */
#include "service_plugin/Common/Task/ConcurrentTask.h"

#include "service_plugin/Utils/LogSources.h"

#include <chrono>

namespace kvo {

ConcurrentTask::ConcurrentTask() = default;

ConcurrentTask::~ConcurrentTask()
{
    if (isRunning()) {
        SetStopRequested(true);
        wait();
    }
}

void ConcurrentTask::Initialize()
{
    // Written without the lock because the loop counts with it unlocked too, so call this only
    // while the thread is not running.
    m_elapsed = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exception.reset();
    m_stopRequested = false;
}

int ConcurrentTask::GetInterval() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interval;
}

void ConcurrentTask::SetInterval(int seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interval = seconds;
}

bool ConcurrentTask::IsStopRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopRequested;
}

void ConcurrentTask::SetStopRequested(bool stop)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = stop;
    }
    // The flag changed under the mutex the waiter tests it with, so this wake cannot be missed.
    m_wake.notify_all();
}

bool ConcurrentTask::HasException() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_exception);
}

std::shared_ptr<ServiceException> ConcurrentTask::GetException() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exception;
}

void ConcurrentTask::setException(const std::shared_ptr<ServiceException>& exception)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exception = exception;
}

void ConcurrentTask::run()
{
    try {
        for (;;) {
            if (IsStopRequested()) {
                break;
            }
            // With interval 3 the first work follows three waits (3 - 3 < 1); with 0 it runs on
            // every pass, the first at once.
            if (GetInterval() - m_elapsed < 1) {
                m_elapsed = 0;
                DoWork();
            }
            // Woken early by a stop request: an owner waiting for the thread never waits out the second.
            std::unique_lock<std::mutex> lock(m_mutex);
            // True only for a stop; a spurious wake-up keeps waiting.
            if (m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopRequested; })) {
                break;
            }
            ++m_elapsed;
        }
    } catch (...) {
        setException(ServiceException::Capture(logsrc::ConcurrentTask, __LINE__));
    }
}

} // namespace kvo
