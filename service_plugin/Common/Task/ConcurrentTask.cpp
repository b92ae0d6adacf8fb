#include "service_plugin/Common/Task/ConcurrentTask.h"

namespace kvo {

namespace {

const wchar_t* const kConcurrentTaskSource = L"Common\\Task\\ConcurrentTask";

} // namespace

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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopRequested = stop;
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
            if (GetInterval() - m_elapsed < 1) {
                m_elapsed = 0;
                DoWork();
            }
            QThread::sleep(1);
            ++m_elapsed;
        }
    } catch (...) {
        setException(ServiceException::Capture(kConcurrentTaskSource, __LINE__));
    }
}

} // namespace kvo
