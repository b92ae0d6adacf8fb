/*
 * Runs the service check program as a child process against a local test service and judges it by
 * its exit code and printed text.
 */
#include "support/NimbraLocal.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct CheckRun
{
    int exitCode = -1;
    QString output;
};

CheckRun check(const QStringList& args)
{
    QProcess process;
    // Error output is merged in, so the text checks and the failure messages see both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(YMR_SERVICE_CHECK_EXE), args);
    // Gives the program up to 60 seconds; the exit code and output are read only after this wait.
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

TEST(ServiceCheck, HeartbeatThroughTheFrameTrustsTheTestServiceOnlyInTestingMode)
{
    ymrtest::NimbraLocal server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();

    const CheckRun testing = check({QStringLiteral("--host"), server.Host(), QStringLiteral("--testing")});
    EXPECT_EQ(testing.exitCode, 0) << testing.output.toStdString();
    EXPECT_TRUE(testing.output.contains(QStringLiteral(": 200 OK in "))) << testing.output.toStdString();

    // Outside testing mode the self-signed certificate is refused: no request reaches the service.
    const CheckRun normal = check({QStringLiteral("--host"), server.Host()});
    EXPECT_EQ(normal.exitCode, 1) << normal.output.toStdString();
    EXPECT_TRUE(normal.output.contains(QStringLiteral("failed"))) << normal.output.toStdString();

    // Copied before the restart, since the server's own answer would then name the new port and
    // the check would find it.
    const QString host = server.Host();
    server.Restart(true); // another port
    const CheckRun gone = check({QStringLiteral("--host"), host, QStringLiteral("--testing")});
    EXPECT_EQ(gone.exitCode, 1) << gone.output.toStdString();
    // A host with a slash gives 2, apart from the 1 of a failed request.
    EXPECT_EQ(check({QStringLiteral("--host"), QStringLiteral("a/b")}).exitCode, 2);
}

} // namespace
