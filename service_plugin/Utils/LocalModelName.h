#pragma once
// Turns an online model's name (outside input: anyone who may publish chooses it) into the base
// name of a local model's files ("<name>.sqlite", "<name>.files"), and checks that a file made
// from it lies directly in the chosen folder. Pure text work, any thread.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT LocalModelName
{
public:
    // The name without path separators, control and invisible format characters, the characters
    // that file systems reserve (<>:"|?*), "..", and the dots and blanks at either end (a leading
    // dot would hide the files); a device name that some systems reserve ("CON", "LPT1", ...) gets
    // "_" appended. Empty when nothing usable is left.
    static QString Clean(const QString& onlineName);
    // folder joined with fileName when fileName is one plain entry name and the joined path lies
    // directly in folder (both made absolute and clean); empty otherwise.
    static QString PathIn(const QString& folder, const QString& fileName);

private:
    LocalModelName() = delete;
};

} // namespace kvo
