// ymr-service-check: asks a collaboration service for its heartbeat through the service
// plug-in's request frame and says whether it answered; with --user, signs that user on and lists
// the user's accounts, groups and models through the plug-in's managers.
//
//   ymr-service-check --host HOST[:PORT] [--testing] [--timeout MS] [--user LOGIN]
//
// --testing trusts the test certificate (the local service's). The password of --user is read
// from the environment variable YMR_SERVICE_PASSWORD, never from the command line. Exit status 0
// when the service answered 200 (and every listing answered), 1 when not, 2 for a wrong command
// line.

#include "tools/service_check/HeartbeatOperation.h"
#include "tools/service_check/ServiceListing.h"

#include "service_plugin/Frame/NetworkSettings.h"

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    // log4cplus set up before and torn down after everything that logs.
    log4cplus::Initializer logInit;
    QCoreApplication app(argc, argv);
    // Warnings and errors of the plug-in go to stderr; its debug lines are not built.
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR"));
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    logger.addAppender(log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(true, true)));
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString host;
    bool testing = false;
    int timeout = 10000;
    QString user;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--host") && i + 1 < args.size()) {
            host = args[++i];
        } else if (args[i] == QLatin1String("--testing")) {
            testing = true;
        } else if (args[i] == QLatin1String("--timeout") && i + 1 < args.size()) {
            timeout = args[++i].toInt();
        } else if (args[i] == QLatin1String("--user") && i + 1 < args.size()) {
            user = args[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: ymr-service-check --host HOST[:PORT] [--testing] [--timeout MS] [--user LOGIN]\n");
            return 2;
        }
    }
    if (host.isEmpty() || !kvo::AccessInfo::ServiceUrl(host).isValid()) {
        std::fprintf(stderr, "ymr-service-check: give the service host as --host HOST[:PORT]\n");
        return 2;
    }
    kvo::NetworkSettings settings;
    settings.SetTestingMode(testing);
    settings.SetTransferTimeout(timeout);
    kvo::NetworkSettings::SetCurrent(settings);

    ymrtools::HeartbeatOperation heartbeat;
    heartbeat.Initialize(host, true);
    QElapsedTimer timer;
    timer.start();
    const bool ok = heartbeat.Execute();
    const qint64 spent = timer.elapsed();
    if (ok && heartbeat.GetHttpStatus() == 200) {
        std::printf("heartbeat of %s: %d %s in %lld ms\n", qPrintable(host), heartbeat.GetHttpStatus(),
                    qPrintable(heartbeat.GetReplyDataAsString(false)), static_cast<long long>(spent));
        if (user.isEmpty()) {
            return 0;
        }
        return ymrtools::ListSignedInUser(host, user, qEnvironmentVariable("YMR_SERVICE_PASSWORD"));
    }
    std::printf("heartbeat of %s failed: status %d, %s\n", qPrintable(host), heartbeat.GetHttpStatus(),
                qPrintable(heartbeat.GetErrorMessage()));
    return 1;
}
