/*
 * Routes a question to the thread that owns the prompt and returns the answer through m_answer,
 * which the slot sets before ShowPrompt reads it.
 */
#include "service_plugin/Widgets/AsynchronousPrompt.h"

#include "YMR_Framework/Async.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace kvo {

AsynchronousPrompt::AsynchronousPrompt() = default;

AsynchronousPrompt::~AsynchronousPrompt() = default;

int AsynchronousPrompt::ShowPrompt(const QString& title, const QString& text)
{
    if (QThread::currentThread() == thread()) {
        ShowPromptDialog(title, text);
    } else {
        // A blocking queued call to the own thread would deadlock, hence the check above. The slot
        // is found by its name at run time, and the owning thread must be running its event loop.
        QMetaObject::invokeMethod(this, "ShowPromptDialog", Qt::BlockingQueuedConnection,
                                  Q_ARG(QString, title), Q_ARG(QString, text));
    }
    return m_answer;
}

void AsynchronousPrompt::ShowPromptDialog(const QString& title, const QString& text)
{
    if (!Async::IsInteractive()) {
        m_answer = QMessageBox::Yes;
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    m_answer = QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
}

} // namespace kvo
