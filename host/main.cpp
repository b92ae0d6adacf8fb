// ymr-host: the smallest host of the city model plug-ins. Runs headless with
// QT_QPA_PLATFORM=offscreen (chosen by itself for a script when there is no display);
// --script FILE runs a script in its engine and exits.

#include "host/HeadlessPlatform.h"
#include "host/Host.h"
#include "host/HostLog.h"
#include "host/HostOptions.h"

#include "YMR_Framework/HostStyle.h"

#include <QApplication>
#include <QMainWindow>

#include <log4cplus/initializer.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    log4cplus::Initializer logInit;
    ymr::host::chooseHeadlessPlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ymr-host"));
    QApplication::setOrganizationName(QStringLiteral("ymr"));
    QApplication::setStyle(new kvo::HostStyle);

    ymr::host::HostOptions options;
    QString error;
    if (!ymr::host::HostOptions::parse(QApplication::arguments(), options, &error)) {
        std::fprintf(stderr, "ymr-host: %s\n%s", error.toUtf8().constData(),
                     ymr::host::HostOptions::usage().toUtf8().constData());
        return 2;
    }
    if (options.help) {
        std::fputs(ymr::host::HostOptions::usage().toUtf8().constData(), stdout);
        return 0;
    }
    ymr::host::HostLog::toStandardError();

    ymr::host::Host host(options);
    if (!host.start(&error)) {
        std::fprintf(stderr, "ymr-host: %s\n", error.toUtf8().constData());
        return 1;
    }
    if (!options.scriptFile.isEmpty()) {
        return host.runScript(options.scriptFile);
    }
    host.mainWindow().show();
    return QApplication::exec();
}
