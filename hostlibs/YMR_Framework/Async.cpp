#include "YMR_Framework/Async.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/ProgressDialogEx.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QRunnable>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <mutex>

namespace kvo {

namespace {

// Shared between the waiting thread and the task: the loop may be gone when the task ends late.
struct WaitState
{
    // Held while the task marks the end and posts the loop's quit, so the waiting side never
    // destroys the loop between the two.
    std::mutex mutex;
    bool done = false;
    std::exception_ptr failure;

    bool isDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

std::unique_ptr<QProgressDialog> busyWindow(const QString& title)
{
    const KvoApplication* app = KvoApplication::Instance();
    if (!app || !app->IsInteractive() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return nullptr;
    }
    auto window = std::make_unique<QProgressDialog>(title, QString(), 0, 0, app->GetMainWindow());
    ProgressDialogEx::UsePlainLabel(*window);
    window->setWindowTitle(title);
    window->setWindowModality(Qt::ApplicationModal);
    window->setMinimumDuration(0);
    window->setCancelButton(nullptr);
    window->show();
    return window;
}

} // namespace

void Async::Watch(const std::function<void()>& task, const QString& title)
{
    auto state = std::make_shared<WaitState>();
    QEventLoop loop;
    const std::unique_ptr<QProgressDialog> window = busyWindow(title);
    QThreadPool::globalInstance()->start(QRunnable::create([task, state, &loop] {
        try {
            task();
        } catch (...) {
            state->failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        // Posted: served by the loop once it runs, also when the task ends before exec().
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    }));
    while (!state->isDone()) {
        loop.exec();
    }
    if (state->failure) {
        std::rethrow_exception(state->failure);
    }
}

} // namespace kvo
