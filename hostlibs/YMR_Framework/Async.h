#pragma once
// The host's modal wait: a task runs on the global thread pool while the calling thread waits in
// an event loop of its own, so queued calls into that thread (questions from the task, progress
// shown by the host) are served meanwhile. On an interactive host with a main window a modal
// busy window titled with the given title covers the main window during the wait.
//
// Watch returns when the task has returned; an exception that leaves the task is thrown again on
// the calling thread. Call it from a thread with a Qt event dispatcher (the GUI thread, or a
// QThread); the task must not wait for that thread except through queued calls.

#include <QString>

#include <functional>

namespace kvo {

class Async
{
public:
    static void Watch(const std::function<void()>& task, const QString& title);

private:
    Async() = delete;
};

} // namespace kvo
