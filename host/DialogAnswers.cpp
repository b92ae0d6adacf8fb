/*
 * Watches the whole application for dialogs through an event filter and answers them from script
 * functions. A show event only queues a call to answer(), which finds the function by the dialog's
 * key, calls it and turns whatever goes wrong into one failure text. The texts gather in
 * m_failures until takeFailures() hands them over. Whether answers are set is tested at the show
 * event and again in the queued call, because they can change in between.
 */
#include "host/DialogAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScriptEngine>
#include <QTimer>

namespace ymr::host {

namespace {

// className() names the nearest class with Q_OBJECT, so a QMessageBox subclass without that macro
// is still keyed "QMessageBox".
QString dialogKey(const QDialog& dialog)
{
    return dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                         : dialog.objectName();
}

// Clicks the dialog's button whose text, without its shortcut mark, is text; the failure when
// there is none.
QString pressButton(QDialog& dialog, const QString& text)
{
    // text() returns a copy, so stripping the mark leaves the button as it is: "&Yes" matches
    // "Yes". Hidden buttons are passed over.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text) {
            // A click can close the dialog, so nothing touches it afterwards. On a disabled button
            // click() does nothing, and answer() then reports the dialog as left open.
            button->click();
            return QString();
        }
    }
    return QStringLiteral("the dialog %1 has no button \"%2\"").arg(dialogKey(dialog), text);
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
            // With this as context the call is dropped if the object dies first; the QPointer
            // turns null if the dialog does.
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
        // A message box says what went wrong: keep its text with the failure.
        const QString text = qobject_cast<QMessageBox*>(dialog)
                                 ? QStringLiteral(": ") + dialog->property("text").toString()
                                 : QString();
        failure =
            QStringLiteral("no answer for the dialog %1 (\"%2\"%3)").arg(key, dialog->windowTitle(), text);
    } else {
        QScriptEngine* engine = m_answers.engine();
        // The answers object is the function's "this", so the functions can share state through
        // it. The function may close or delete the dialog, hence the repeated tests of the pointer
        // below.
        const QScriptValue result =
            function.call(m_answers, QScriptValueList() << engine->newQObject(dialog.data()));
        if (engine->hasUncaughtException()) {
            failure = QStringLiteral("the answer to the dialog %1 failed: %2").arg(key, result.toString());
            // The error lives on as failure text only; the engine is left without a pending
            // exception.
            engine->clearExceptions();
        } else if (result.isString() && dialog) {
            failure = pressButton(*dialog, result.toString());
        }
        // Also reached when the function returned no string: it must then have closed the dialog
        // itself.
        if (failure.isEmpty() && dialog && dialog->isVisible()) {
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
