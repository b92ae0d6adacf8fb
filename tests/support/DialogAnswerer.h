#pragma once
// Answers the dialogs a test's command opens, as a user would: every dialog that shows (message
// boxes included) goes, once its own event loop runs, to the answer registered for its object name
// (its class name when it has none: "QMessageBox"). The answer reads the dialog, fills it and
// presses its buttons. A dialog without an answer, or one that its answer leaves open, is
// cancelled and recorded as a failure, so a test never waits for a user. Progress windows are
// left alone. GUI thread only; the host must be interactive for the plug-in to show its dialogs.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace ymrtest {

class DialogAnswerer : public QObject
{
public:
    using Answer = std::function<void(QDialog& dialog)>;

    DialogAnswerer() { qApp->installEventFilter(this); }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // The answer for the dialogs of that name, replacing an earlier one; null removes it.
    DialogAnswerer& On(const QString& name, Answer answer)
    {
        if (answer) {
            m_answers.insert(name, std::move(answer));
        } else {
            m_answers.remove(name);
        }
        return *this;
    }
    // "<name>: <title>" of each dialog shown, in order ("QMessageBox: <title> | <text>" for a box).
    QStringList TakeSeen() { return take(m_seen); }
    QStringList TakeFailures() { return take(m_failures); }

    static QString Key(const QDialog& dialog)
    {
        return dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                             : dialog.objectName();
    }
    // Clicks the visible button whose text, without its shortcut mark, is text; false when the
    // dialog has none.
    static bool Press(QDialog& dialog, const QString& text)
    {
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() &&
                button->text().remove(QLatin1Char('&')) == text) {
                button->click();
                return true;
            }
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
        if (dialog && dialog->isWindow() && !qobject_cast<QProgressDialog*>(dialog)) {
            // Queued: exec() shows the dialog before its loop runs, and the answer runs inside it.
            const QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, this, [this, guarded] { answer(guarded); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QStringList take(QStringList& list)
    {
        QStringList taken;
        taken.swap(list);
        return taken;
    }

    void answer(const QPointer<QDialog>& dialog)
    {
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        const QString key = Key(*dialog);
        const auto* box = qobject_cast<QMessageBox*>(dialog.data());
        m_seen << key + QStringLiteral(": ") + dialog->windowTitle() +
                      (box ? QStringLiteral(" | ") + box->text() : QString());
        const auto found = m_answers.constFind(key);
        if (found == m_answers.constEnd()) {
            m_failures << QStringLiteral("no answer for %1 \"%2\"").arg(key, dialog->windowTitle());
        } else {
            (*found)(*dialog);
            if (dialog && dialog->isVisible()) {
                m_failures << QStringLiteral("the answer left %1 open").arg(key);
            }
        }
        if (dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }

    QMap<QString, Answer> m_answers;
    QStringList m_seen;
    QStringList m_failures;
};

} // namespace ymrtest
