/*
 * Turns the command line into a HostOptions value and produces the help text. Both functions build
 * a fresh Parser, which holds the option definitions, so the accepted options and the help cannot
 * drift apart. Parsing only reports: acting on help or on an error is left to the caller.
 */
#include "host/HostOptions.h"

#include <QCommandLineParser>

namespace ymr::host {

namespace {

// The options are members so that parse can ask for their values through the same objects that
// were registered. They are initialised before the constructor body adds them to the parser.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption settings{QStringLiteral("settings"), QStringLiteral("Host settings (INI file)."),
                                QStringLiteral("FILE")};
    QCommandLineOption plugins{QStringLiteral("plugins"), QStringLiteral("Folder of the plug-ins."),
                               QStringLiteral("DIR")};
    QCommandLineOption noPlugins{QStringLiteral("no-plugins"), QStringLiteral("Load no plug-in.")};
    QCommandLineOption data{QStringLiteral("data"), QStringLiteral("User data folder."),
                            QStringLiteral("DIR")};
    QCommandLineOption script{QStringLiteral("script"), QStringLiteral("Run a script and exit."),
                              QStringLiteral("FILE")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help.")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Host of the city model plug-ins."));
        parser.addOptions({settings, plugins, noPlugins, data, script, help});
    }
};

} // namespace

bool HostOptions::parse(const QStringList& arguments, HostOptions& out, QString* error)
{
    Parser p;
    // QCommandLineParser::parse returns on an error, where process would end the program. The
    // output is not written until all checks have passed.
    if (!p.parser.parse(arguments)) {
        if (error) {
            *error = p.parser.errorText();
        }
        return false;
    }
    // Only options are accepted: "ymr-host city.db" fails with "unexpected argument: city.db".
    if (!p.parser.positionalArguments().isEmpty()) {
        if (error) {
            *error = QStringLiteral("unexpected argument: %1").arg(p.parser.positionalArguments().first());
        }
        return false;
    }
    // An option that was not given yields an empty string.
    out.settingsFile = p.parser.value(p.settings);
    out.pluginFolder = p.parser.value(p.plugins);
    out.noPlugins = p.parser.isSet(p.noPlugins);
    out.dataFolder = p.parser.value(p.data);
    out.scriptFile = p.parser.value(p.script);
    out.help = p.parser.isSet(p.help);
    return true;
}

QString HostOptions::usage()
{
    return Parser().parser.helpText();
}

} // namespace ymr::host
