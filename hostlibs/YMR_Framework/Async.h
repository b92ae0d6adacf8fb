#pragma once
// The host's modal wait on work that runs on another thread: the calling (GUI) thread keeps
// processing events, so queued calls from the worker (questions, progress) are served, while user
// input to the windows is held back. Progress and the cancel request travel through the host's
// progress reports (kvo::Progress), which the host shows through its listener.

#include <QFutureWatcherBase>
#include <QString>

namespace kvo {

class Async
{
public:
    // Returns when the watcher's future has finished. intervalMs: how often the wait looks even
    // without a signal; showCancel and title are what a shown wait would display.
    static void Watch(QFutureWatcherBase& watcher, int intervalMs, bool showCancel, const QString& title);
    // True when a person can answer questions: a widget application on a real screen that the
    // host application (when there is one) has not marked as not interactive.
    static bool IsInteractive();
};

} // namespace kvo
