#pragma once
// ymr-host run as a test's own program: its settings "host.ini" and data folder "data" in a
// folder of the test's, waited for, its exit and both outputs kept. A script run is headless
// (offscreen) and keeps its configuration (the sign-on state) and temporary files in that folder
// too, so that no two tests or users share them.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace ymrtest {

struct HostRun
{
    int exitCode = -1; // -1 when the host crashed or did not end in time
    QString out;
    QString err;

    // The last line printed, read as a JSON object; empty when it is none.
    QJsonObject LastJson() const
    {
        return QJsonDocument::fromJson(out.trimmed().section('\n', -1).toUtf8()).object();
    }
};

// The host started on the folder's settings and data with the arguments after them.
inline HostRun runHost(const QString& folder, const QStringList& arguments,
                       const QProcessEnvironment& environment, int timeoutMs)
{
    QProcess host;
    host.setProcessEnvironment(environment);
    const QDir dir(folder);
    host.start(QStringLiteral(YMR_HOST_EXE),
               QStringList{"--settings", dir.filePath("host.ini"), "--data", dir.filePath("data")} +
                   arguments);
    const bool finished = host.waitForFinished(timeoutMs);
    EXPECT_TRUE(finished) << host.errorString().toStdString();
    HostRun run;
    run.exitCode = finished && host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    run.out = QString::fromUtf8(host.readAllStandardOutput());
    run.err = QString::fromUtf8(host.readAllStandardError());
    return run;
}

// Writes code to "<folder>/script.js" and runs the host on it; environment entries
// ("NAME=value") are added last, so they may replace the configuration folder.
inline HostRun runHostScript(const QString& folder, const QByteArray& code, int timeoutMs,
                             const QStringList& environment = {})
{
    const QDir dir(folder);
    QFile script(dir.filePath("script.js"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(code);
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    dir.mkpath("tmp");
    for (const QString& e : environment) {
        env.insert(e.section('=', 0, 0), e.section('=', 1));
    }
    return runHost(folder, {"--script", script.fileName()}, env, timeoutMs);
}

} // namespace ymrtest
