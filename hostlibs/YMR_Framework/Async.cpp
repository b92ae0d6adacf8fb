#include "YMR_Framework/Async.h"

#include "YMR_Framework/KvoApplication.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace kvo {

void Async::Watch(QFutureWatcherBase& watcher, int intervalMs, bool, const QString&)
{
    if (watcher.isFinished()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // A finish signalled before the connection is caught by the timer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&watcher, &loop] {
        if (watcher.isFinished()) {
            loop.quit();
        }
    });
    poll.start(intervalMs > 0 ? intervalMs : 16);
    if (!watcher.isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

bool Async::IsInteractive()
{
    // The host's word first: scripts and test runs say nobody is there whatever the screen.
    if (const KvoApplication* app = KvoApplication::Instance(); app && !app->IsInteractive()) {
        return false;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace kvo
