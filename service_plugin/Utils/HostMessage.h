#pragma once
// Messages for the user that the plug-in shows over the host: a message box while the host is
// interactive, otherwise (scripts, test runs, no host at all) a log line of the same text, so a
// run without a user never waits on a dialog nobody can close. GUI thread only.

#include <QString>

namespace kvo {

class HostMessage
{
public:
    // A critical message box with an OK button over the application's active window, or an ERROR
    // log line "<title>: <text>" from source.
    static void Critical(const char* source, const QString& title, const QString& text);
    // Whether the host application exists and says a user is there.
    static bool IsInteractive();

private:
    HostMessage() = delete;
};

} // namespace kvo
