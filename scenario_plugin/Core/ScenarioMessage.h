#pragma once
// The scenario plug-in's message boxes. While the host is interactive they are modal boxes over
// parent; without a user (scripts, test runs, no host) each becomes a log line of the same text
// from source, and a question is answered No, so an unattended run never replaces anything it
// was not told to. GUI thread only.

#include "YMR_Core/LogSource.h"

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace kvo {

class ScenarioMessage
{
public:
    static void critical(const LogSource& source, QWidget* parent, const QString& title, const QString& text);
    // details: the box's detailed text (logged after the text); none when empty.
    static void warning(const LogSource& source, QWidget* parent, const QString& title, const QString& text,
                        const QString& details = QString());
    static void information(const LogSource& source, QWidget* parent, const QString& title,
                            const QString& text);
    // True only when the user answers Yes.
    static bool question(const LogSource& source, QWidget* parent, const QString& title, const QString& text);
    static bool isInteractive();
    // Tells that a package was made without the files listed in leftOut (resources outside the
    // model's folders and the resource libraries) and with the grey placeholder for the textures
    // listed in replaced (they could not be read): one warning naming each file, and for the
    // files left out the setting that lets them in. Nothing when both lists are empty.
    static void resourcesLeftOut(const LogSource& source, QWidget* parent,
                                 const std::vector<std::wstring>& leftOut,
                                 const std::vector<std::wstring>& replaced);

private:
    ScenarioMessage() = delete;
};

} // namespace kvo
