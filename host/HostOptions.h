#pragma once
// The command line of ymr-host.

#include <QString>
#include <QStringList>

namespace ymr::host {

struct HostOptions
{
    QString settingsFile;   // --settings FILE: INI file; empty: the user scope of the application
    QString pluginFolder;   // --plugins DIR; empty: the program's own folder
    bool noPlugins = false; // --no-plugins
    QString dataFolder;     // --data DIR; empty: the settings' or the platform's user data folder
    QString scriptFile;     // --script FILE: run it and exit
    bool help = false;      // --help

    // Reads arguments (the program name first). False with error set for an unknown option,
    // a missing value or a stray argument.
    static bool parse(const QStringList& arguments, HostOptions& out, QString* error);
    static QString usage();
};

} // namespace ymr::host
