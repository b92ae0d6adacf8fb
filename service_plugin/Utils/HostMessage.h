#pragma once
// Messages for the user that the plug-in shows over the host: a message box while the host is
// interactive, otherwise (scripts, test runs, no host at all) a log line of the same text, so a
// run without a user never waits on a dialog nobody can close. GUI thread only.
//
// Texts are shown as plain text: service-given names and messages never become markup.
//
// Tests answer the boxes through SetResponder: while one is set, every box goes to it instead of
// the screen or the log, and its return value is the button pressed.

#include "service_plugin/ServicePluginExport.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace kvo {

class YMR_SERVICE_EXPORT HostMessage
{
public:
    struct Box
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    // Returns the QMessageBox::StandardButton pressed.
    using Responder = std::function<int(const Box& box)>;

    // A critical message box with an OK button over the application's active window, or an ERROR
    // log line "<title>: <text>" from source.
    static void Critical(const char* source, const QString& title, const QString& text);
    // Warning and information boxes with an OK button over parent (null: the active window);
    // without a user a WARN / INFO log line from source.
    static void Warning(const char* source, QWidget* parent, const QString& title, const QString& text);
    static void Information(const char* source, QWidget* parent, const QString& title, const QString& text);
    // A question with Yes and No; the button pressed. Without a user the answer is Yes (logged),
    // as the host's rule for runs without interaction says.
    static int Question(const char* source, QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                        QMessageBox::Icon icon = QMessageBox::Question);
    // Any box; the others call it. Without a user: logged, answered with Yes when offered, else
    // with the default button, else OK.
    static int Show(const char* source, const Box& box);
    // The box on the screen now, whoever is there (the caller has asked), its text plain; no
    // responder and no log line. parent null: the active window.
    static int Exec(const Box& box);

    // Whether the host application exists and says a user is there.
    static bool IsInteractive();

    // Test seam; an empty function goes back to real boxes.
    static void SetResponder(Responder responder);

private:
    HostMessage() = delete;
};

} // namespace kvo
