#pragma once
// Runs a model flow on a thread of Qt's global pool while the calling (GUI) thread waits in the
// host's modal wait, still serving events (so the flow can ask questions and report progress
// through queued calls), and returns the flow's result. The function must not throw: a flow
// catches its own failures into its result (see ServiceException's catch convention); should one
// escape anyway, the result is default-constructed.

#include "YMR_Framework/Async.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <utility>

namespace kvo {

namespace detail {

template <typename T> class StoredCall : public QRunnable
{
public:
    StoredCall(std::function<T()> function, QFutureInterface<T> future)
        : m_function(std::move(function)), m_future(std::move(future))
    {
    }
    void run() override
    {
        T result{};
        try {
            result = m_function();
        } catch (...) {
            // Flows never let failures out; nothing may cross the pool thread's edge either.
        }
        m_future.reportResult(result);
        m_future.reportFinished();
    }

private:
    std::function<T()> m_function;
    QFutureInterface<T> m_future;
};

} // namespace detail

template <typename T> T runInWorkerAndWait(std::function<T()> function, const QString& title)
{
    QFutureWatcher<T> watcher;
    QFutureInterface<T> future;
    // Started before the runnable is queued, so the watcher never sees a future not yet begun.
    future.reportStarted();
    watcher.setFuture(future.future());
    QThreadPool::globalInstance()->start(new detail::StoredCall<T>(std::move(function), future));
    Async::Watch(watcher, 16, false, title);
    watcher.waitForFinished();
    return watcher.future().result();
}

} // namespace kvo
