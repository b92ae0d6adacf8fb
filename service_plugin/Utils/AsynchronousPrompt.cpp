/*
 * Carries a question from a worker to the prompt's thread and the answer back through m_answer.
 * The blocking call makes the worker wait until the slot has written the member, so the two
 * threads need no lock.
 */
#include "service_plugin/Utils/AsynchronousPrompt.h"

#include "service_plugin/Utils/HostMessage.h"

#include "YMR_Framework/KvoApplication.h"

#include <QMessageBox>
#include <QThread>

namespace kvo {

AsynchronousPrompt::AsynchronousPrompt() = default;

// QObject cannot be copied, so the base starts fresh and only the answer is taken over.
AsynchronousPrompt::AsynchronousPrompt(const AsynchronousPrompt& other) : QObject(), m_answer(other.m_answer)
{
}

AsynchronousPrompt& AsynchronousPrompt::operator=(const AsynchronousPrompt& other)
{
    m_answer = other.m_answer;
    return *this;
}

AsynchronousPrompt::~AsynchronousPrompt() = default;

int AsynchronousPrompt::ShowPrompt(const QString& title, const QString& message)
{
    Q_ASSERT(QThread::currentThread() != thread());
    // The slot is looked up by its name and argument types at run time, so renaming it or changing
    // its parameters breaks this call without a compile error.
    QMetaObject::invokeMethod(this, "ShowPromptDialog", Qt::BlockingQueuedConnection, Q_ARG(QString, title),
                              Q_ARG(QString, message));
    return m_answer;
}

void AsynchronousPrompt::ShowPromptDialog(QString title, QString message)
{
    m_answer = QMessageBox::NoButton;
    const KvoApplication* app = KvoApplication::Instance();
    if (app && app->IsInteractive()) {
        m_answer = HostMessage::Exec({QMessageBox::Question, app->GetMainWindow(), title, message,
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton});
    } else {
        m_answer = QMessageBox::Yes;
    }
}

} // namespace kvo
