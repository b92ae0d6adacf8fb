#pragma once
// A thread of the plug-in's own that runs a periodic piece of work (DoWork) once per interval
// (seconds), waits between passes in steps of a second that a stop request cuts short, and keeps the
// exception that ended its loop for its owner to look at. The owner sets an interval and calls Initialize
// before start.
//
// An exception ends the loop for good: it is stored (a ServiceException as a copy, any other
// converted by the catch convention) and the thread ends; the stop flag keeps its value.
// Interval, stop flag and exception are read and written under the task's mutex, so owner and
// task thread may use them at any time.
//
// Destroying a task whose thread still runs asks it to stop and waits for the thread: a running
// thread is never destroyed. The wait lasts at most one pass of the work (a renewal ends within
// the request's transfer timeout).

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/ServicePluginExport.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kvo {

class YMR_SERVICE_EXPORT ConcurrentTask : public QThread
{
public:
    ConcurrentTask();
    ~ConcurrentTask() override;

    // Elapsed passes 0, no exception, stop flag false; the interval stays.
    virtual void Initialize();

    int GetInterval() const;
    void SetInterval(int seconds);
    bool IsStopRequested() const;
    void SetStopRequested(bool stop);

    bool HasException() const;
    // A copy of the stored pointer; empty while none.
    std::shared_ptr<ServiceException> GetException() const;

protected:
    void run() override;
    // The periodic work, on the task's thread. May throw: that ends the loop.
    virtual void DoWork() = 0;

private:
    void setException(const std::shared_ptr<ServiceException>& exception);

    // Passes since the last run of the work; touched by the task's thread and Initialize only.
    int m_elapsed = 0;
    int m_interval = 0;
    bool m_stopRequested = false;
    std::shared_ptr<ServiceException> m_exception;
    // A standard mutex, not a QMutex: the thread checker sees its locking (Qt's happens in the
    // uninstrumented library), so races on these members stay checkable.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
};

} // namespace kvo
