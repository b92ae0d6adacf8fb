#pragma once
// Answers the dialogs that open while a script runs a command, with the script's functions in
// place of the user. The answers are a script object whose properties are named after the
// dialogs' object names (their class name when they have none); each is a function that gets
// the dialog, fills it and presses its buttons, or returns the text of the button to press
// ("Yes" of a message box, whose key is "QMessageBox"). Every dialog shown while answers are set
// is handed to its function once its own event loop runs. A dialog without an answer, an answer
// that throws, names no button of its dialog or leaves its dialog open are failures: the dialog
// is cancelled, so an unattended run never waits for a user, and the failure is kept for the
// caller (with a message box's text).
// Busy windows (progress dialogs) are left alone. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QStringList>

class QDialog;

namespace ymr::host {

class DialogAnswers : public QObject
{
    Q_OBJECT
public:
    explicit DialogAnswers(QObject* parent = nullptr);
    ~DialogAnswers() override;

    // A non-object (null, undefined) ends the answering.
    void setAnswers(const QScriptValue& answers);
    bool active() const { return m_answers.isObject(); }
    // The failures since the last call, which clears them.
    QStringList takeFailures();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(const QPointer<QDialog>& dialog);

    QScriptValue m_answers;
    QStringList m_failures;
};

} // namespace ymr::host
