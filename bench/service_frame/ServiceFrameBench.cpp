// Small JSON calls through the request frame against nimbra-local, and the same calls with curl
// in the same run: 1,000 one after the other, then 1,000 with 8 in flight. Prints calls per
// second and p50/p99 latency of each, and what the frame adds over curl at p50 (target: under
// 1 ms). curl runs as one process for each series (a config file of 1,000 transfers, keep-alive,
// --parallel for the second), so it pays no start-up per call.

#include "bench/BenchGoal.h"

#include "support/NimbraLocal.h"
#include "support/TestOperation.h"
#include "support/TestSession.h"

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs the same echo call five ways, in turn and never overlapping: through the frame one at a
// time, through curl, on a bare QNetworkAccessManager, then through the frame and curl again with
// several in flight. Each run fills a Series with one latency per completed call and the wall time
// of the whole run. main warms the frame up first, refuses to print unless every series holds
// kCalls latencies, and then derives its figures by subtracting medians. The frame and bare Qt
// runs need the QCoreApplication that main creates, since they wait in event loops.
constexpr int kCalls = 1000;
constexpr int kInFlight = 8;
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kPath = QStringLiteral("/dev/echo");
const QByteArray kBody = R"({"GroupId": 7, "Names": ["a", "b"]})";

struct Series
{
    std::vector<double> latenciesMs;
    // Set only once a run has ended; the sequential and curl runs leave it at 0 when they return
    // early. Print divides by it, so such a series must not be printed.
    double seconds = 0;

    // Sorts a copy, so the latencies stay in order of completion and the method can be const.
    double Percentile(double p) const
    {
        std::vector<double> sorted = latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        // Must come before the index is computed: size() is unsigned, and 0 - 1 would wrap to a
        // huge value.
        if (sorted.empty()) {
            return 0;
        }
        // Nearest rank, without interpolation: adding 0.5 before the cast rounds to the closest
        // index. With 1,000 values, p 0.5 gives 499.5 + 0.5 = index 500, and p 0.99 gives 989.01 +
        // 0.5, cut to index 989. The min keeps the index in range.
        const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5));
        return sorted[index];
    }
    void Print(const char* name) const
    {
        std::printf("%-28s %5zu calls  %8.0f calls/s  p50 %6.3f ms  p99 %6.3f ms\n", name, latenciesMs.size(),
                    latenciesMs.size() / seconds, Percentile(0.5), Percentile(0.99));
    }
};

kvo::AccessInfo access(const ymrtest::NimbraLocal& server)
{
    return kvo::AccessInfo(QStringLiteral("Test Town"), server.Host(), kAccount);
}

Series frameSequential(const ymrtest::NimbraLocal& server, int calls)
{
    Series series;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < calls; ++i) {
        ymrtest::TestOperation op(ymrtest::TestOperation::GET);
        op.Initialize(access(server), true, kPath);
        op.AddPostData(QString::fromUtf8(kBody));
        // Started after Initialize and AddPostData, so a latency covers Execute alone, while the
        // calls per second also include building the operation.
        QElapsedTimer timer;
        timer.start();
        if (!op.Execute()) {
            std::fprintf(stderr, "call failed: %s\n", qPrintable(op.GetErrorMessage()));
            return series;
        }
        series.latenciesMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    series.seconds = total.nsecsElapsed() / 1e9;
    return series;
}

// The same requests straight on the network layer, without the frame: what the frame itself
// costs is the difference to this series.
Series networkLayerSequential(const ymrtest::NimbraLocal& server,
                              const ymrtest::NimbraLocal::Session& session)
{
    Series series;
    // One manager for the whole series, so that its connection is reused. It is new here, so the
    // first call also pays for the TLS handshake, which hardly moves the median of 1,000.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("https://%1%2").arg(server.Host(), kPath)));
    request.setSslConfiguration(kvo::NetworkSettings::Current().GetSslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-YMR-ClientInfo", ymrtest::NimbraLocal::ClientInfo(session));
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kCalls; ++i) {
        QElapsedTimer timer;
        timer.start();
        QNetworkReply* reply = manager.sendCustomRequest(request, "GET", kBody);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // An empty body counts as a failure too. Reading it here keeps the cost of fetching the
        // body inside the latency.
        const bool ok = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
        delete reply;
        if (!ok) {
            return series;
        }
        series.latenciesMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    series.seconds = total.nsecsElapsed() / 1e9;
    return series;
}

// Operations that do not wait, kept kInFlight at a time on this thread.
Series frameParallel(const ymrtest::NimbraLocal& server)
{
    Series series;
    QEventLoop loop;
    int started = 0;
    int finished = 0;
    bool failed = false;
    // Each slot owns one operation and reuses it for call after call. The handlers find it by slot
    // number, and the pointers keep its address fixed while the vector grows.
    std::vector<std::unique_ptr<ymrtest::TestOperation>> ops;
    std::vector<QElapsedTimer> timers(kInFlight);
    auto start = [&](int slot) {
        ymrtest::TestOperation& op = *ops[static_cast<size_t>(slot)];
        op.Initialize(access(server), false, kPath);
        op.AddPostData(QString::fromUtf8(kBody));
        timers[static_cast<size_t>(slot)].start();
        ++started;
        // The result is not looked at here; success is judged by Terminate in the finish handler.
        op.Execute();
    };
    for (int slot = 0; slot < kInFlight; ++slot) {
        ops.push_back(std::make_unique<ymrtest::TestOperation>(ymrtest::TestOperation::GET));
        QObject::connect(ops.back().get(), &kvo::HttpOperation::OperationFinished, &loop, [&, slot] {
            ymrtest::TestOperation& op = *ops[static_cast<size_t>(slot)];
            // Read before Terminate, so that neither closing this call nor starting the next
            // counts in its latency.
            series.latenciesMs.push_back(timers[static_cast<size_t>(slot)].nsecsElapsed() / 1e6);
            failed = failed || !op.Terminate();
            // Each finish refills its own slot until kCalls have started. 8 start at first, so the
            // 992nd finish starts call 1,000 and the last 8 finishes start nothing; the 1,000th
            // ends the loop.
            if (++finished == kCalls || failed) {
                loop.quit();
            } else if (started < kCalls) {
                start(slot);
            }
        });
    }
    QElapsedTimer total;
    total.start();
    for (int slot = 0; slot < kInFlight; ++slot) {
        start(slot);
    }
    loop.exec();
    series.seconds = total.nsecsElapsed() / 1e9;
    if (failed) {
        std::fprintf(stderr, "a parallel call failed\n");
    }
    return series;
}

Series curlSeries(const ymrtest::NimbraLocal& server, const ymrtest::NimbraLocal::Session& session,
                  bool parallel)
{
    Series series;
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("curl.cfg")));
    if (!config.open(QIODevice::WriteOnly)) {
        return series;
    }
    // The values stand in double quotes in the config file, so inner quotes need a backslash:
    // {"GroupId" becomes {\"GroupId\".
    const QByteArray clientInfo = ymrtest::NimbraLocal::ClientInfo(session).replace('"', "\\\"");
    config.write("silent\nrequest = \"GET\"\nheader = \"Content-Type: application/json\"\n");
    config.write("header = \"X-YMR-ClientInfo: " + clientInfo + "\"\n");
    config.write("data = \"" + QByteArray(kBody).replace('"', "\\\"") + "\"\n");
    config.write("cacert = \"" + ymrtest::NimbraLocal::CertificatePath().toUtf8() + "\"\n");
    // The config receives a backslash and an n, which curl itself turns into a line break after
    // each time.
    config.write("write-out = \"%{time_total}\\n\"\n");
    const QByteArray url = "https://" + server.Host().toUtf8() + kPath.toUtf8();
    for (int i = 0; i < kCalls; ++i) {
        // Each url needs its own output; a body without one would go to stdout and mix with the
        // times parsed below.
        config.write("url = \"" + url + "\"\noutput = \"/dev/null\"\n");
    }
    // Flushes the file, which curl opens by name.
    config.close();

    QStringList args{QStringLiteral("-K"), config.fileName()};
    if (parallel) {
        args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max")
             << QString::number(kInFlight);
    }
    QProcess curl;
    QElapsedTimer total;
    total.start();
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return series;
    }
    // Includes the start of the curl process, which the latencies reported by curl do not.
    series.seconds = total.nsecsElapsed() / 1e9;
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n')) {
        // The output ends with a line break, so split yields a last empty piece that would
        // otherwise count as a call of 0 ms. curl reports seconds: 0.000412 becomes 0.412 ms.
        if (!line.trimmed().isEmpty()) {
            series.latenciesMs.push_back(line.trimmed().toDouble() * 1000.0);
        }
    }
    return series;
}

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logInit;
    QCoreApplication app(argc, argv);
    // As a host runs it: its log at WARN, so the frame's debug lines are not even built.
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("YMR")).setLogLevel(log4cplus::WARN_LOG_LEVEL);
    ymrtest::NimbraLocal server;
    if (!server.IsRunning()) {
        std::fprintf(stderr, "nimbra-local did not start: %s\n", qPrintable(server.Error()));
        return 1;
    }
    const ymrtest::NimbraLocal::Session ann =
        server.SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    ymrtest::TestSession session(ann, QStringLiteral("admin.ann"));

    frameSequential(server, 50); // warm-up: connections, TLS sessions, caches
    const Series frameOne = frameSequential(server, kCalls);
    const Series curlOne = curlSeries(server, ann, false);
    const Series qtOne = networkLayerSequential(server, ann);
    const Series frameEight = frameParallel(server);
    const Series curlEight = curlSeries(server, ann, true);
    // Also keeps a run that stopped early, with its seconds still 0, away from the division in
    // Print.
    if (frameOne.latenciesMs.size() != kCalls || curlOne.latenciesMs.size() != kCalls ||
        frameEight.latenciesMs.size() != kCalls || curlEight.latenciesMs.size() != kCalls ||
        qtOne.latenciesMs.size() != kCalls) {
        std::fprintf(stderr, "a series did not complete\n");
        return 1;
    }
    std::printf("small JSON calls (GET %s with a %d-byte body) against nimbra-local at %s\n",
                qPrintable(kPath), static_cast<int>(kBody.size()), qPrintable(server.Host()));
    frameOne.Print("frame, one at a time");
    curlOne.Print("curl, one at a time");
    qtOne.Print("network layer alone");
    frameEight.Print("frame, 8 in flight");
    curlEight.Print("curl --parallel, 8 in flight");
    const double added = frameOne.Percentile(0.5) - curlOne.Percentile(0.5);
    char ours[32];
    std::snprintf(ours, sizeof ours, "p50 %.3f ms", frameOne.Percentile(0.5));
    char peer[32];
    std::snprintf(peer, sizeof peer, "curl p50 %.3f ms", curlOne.Percentile(0.5));
    ymrbench::reportGoal("service_frame", "small REST call, ms added over curl", "1,000 calls one at a time",
                         ours, peer, added, "<", 1, " ms");
    // The two parts add up to the figure above: with medians of 0.3 for curl, 0.5 for the network
    // layer and 0.6 for the frame, 0.2 + 0.1 = 0.3 ms.
    std::printf("  of which the network layer %.3f ms, the frame's own code %.3f ms\n",
                qtOne.Percentile(0.5) - curlOne.Percentile(0.5),
                frameOne.Percentile(0.5) - qtOne.Percentile(0.5));
    // With 8 calls started and 6 connections, 2 wait while their timers run, whereas curl may run
    // all 8 at once; the difference therefore includes queueing.
    std::printf("frame adds %.3f ms at p50 with 8 in flight (the network layer opens at most 6 connections "
                "per host)\n",
                frameEight.Percentile(0.5) - curlEight.Percentile(0.5));
    return 0;
}
