#include "host/DialogAnswers.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QProgressDialog>
#include <QScriptEngine>
#include <QTimer>

namespace ymr::host {

namespace {

QString dialogKey(const QDialog& dialog)
{
    return dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                         : dialog.objectName();
}

} // namespace

DialogAnswers::DialogAnswers(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

DialogAnswers::~DialogAnswers()
{
    qApp->removeEventFilter(this);
}

void DialogAnswers::setAnswers(const QScriptValue& answers)
{
    m_answers = answers.isObject() ? answers : QScriptValue();
}

QStringList DialogAnswers::takeFailures()
{
    QStringList failures;
    failures.swap(m_failures);
    return failures;
}

bool DialogAnswers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && active()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && !qobject_cast<QProgressDialog*>(dialog)) {
            // Queued: a modal dialog's exec() shows it before its loop runs, and the answer must
            // run inside that loop.
            const QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, this, [this, guarded] { answer(guarded); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void DialogAnswers::answer(const QPointer<QDialog>& dialog)
{
    if (!dialog || !dialog->isVisible() || !active()) {
        return;
    }
    const QString key = dialogKey(*dialog);
    QScriptValue function = m_answers.property(key);
    QString failure;
    if (!function.isFunction()) {
        failure = QStringLiteral("no answer for the dialog %1 (\"%2\")").arg(key, dialog->windowTitle());
    } else {
        QScriptEngine* engine = m_answers.engine();
        const QScriptValue result =
            function.call(m_answers, QScriptValueList() << engine->newQObject(dialog.data()));
        if (engine->hasUncaughtException()) {
            failure = QStringLiteral("the answer to the dialog %1 failed: %2").arg(key, result.toString());
            engine->clearExceptions();
        } else if (dialog && dialog->isVisible()) {
            failure = QStringLiteral("the answer to the dialog %1 left it open").arg(key);
        }
    }
    if (failure.isEmpty()) {
        return;
    }
    m_failures << failure;
    if (dialog && dialog->isVisible()) {
        dialog->reject();
    }
}

} // namespace ymr::host
