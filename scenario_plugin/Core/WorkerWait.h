#pragma once
// Runs one piece of work on Qt's global thread pool while the calling (GUI) thread waits in the
// host's modal wait under title, and returns the work's result. The work must not throw: the
// service calls catch their failures inside the worker and hand them back as results (the wait
// would carry an escaped exception into the GUI thread).
//
// waitFlags and cancelable are the host's options of its wait, passed as the callers give them.

#include "YMR_Framework/Async.h"

#include <QString>

#include <functional>

namespace kvo {

template <typename Result>
Result runInWorkerAndWait(const std::function<Result()>& work, int waitFlags, bool cancelable,
                          const QString& title)
{
    Q_UNUSED(waitFlags);
    Q_UNUSED(cancelable);
    Result result{};
    Async::Watch([&result, &work] { result = work(); }, title);
    return result;
}

} // namespace kvo
