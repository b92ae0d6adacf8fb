// Benchmark of the JSON reader on a service list reply: about 10 MB of model records as the
// service sends them (UTF-8 bytes). Each reader runs in its own child process, so that its peak
// memory (VmHWM less the resident size before reading) is its own. Times are the best of a few runs
// in CPU time of the child (so that other load on the machine counts less) and include freeing the
// result, which for a tree of variants is a good part of the cost.
//
// Ours is the road of the plug-in's list replies: the reply's bytes read into the tree that the
// record readers take their members from (ReplyBody::Json, with its checks of the bytes), as the
// peers read the bytes into their documents. The variant line is JsonReader on decoded text, the
// road of the small replies; the records line goes on from the bytes to the model records.
//
// Targets: within 2x of nlohmann-json, no slower than QJsonDocument, peak under 5x the text size
// (over the bytes, the input of every reader here).

#include "bench/BenchGoal.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/ReplyBody.h"
#include "service_plugin/Utils/JsonReader.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray makeReply(int targetBytes)
{
    QByteArray out("[");
    for (int i = 0; out.size() < targetBytes; ++i) {
        if (i > 0) {
            out += ',';
        }
        out +=
            QStringLiteral(
                "{\"GroupId\": %1, \"GroupName\": \"Infrastructure %2\", \"ModelId\": %3, "
                "\"ModelName\": \"Stadtmodell M\u00fcnchen Teil %3\", "
                "\"ModelDescription\": \"Terrain, buildings and roads of district %2, revision %3\", "
                "\"AccountDiskLimit\": 107374182400, \"AccountDiskUsage\": %4, \"ModelDiskUsage\": %5, "
                "\"ModelUrlPath\": \"/git/acct-7f3a/%1/%3\", \"RasterUrlRoot\": \"https://store.example\", "
                "\"RasterUrlPath\": \"acct-7f3a/%1/%3\", \"CreationDate\": \"2012-10-08T12:30:00\", "
                "\"ModificationDate\": \"2013-02-1%6T08:15:00\", \"ModificationUser\": "
                "\"user%2@example.com\", "
                "\"Proposals\": [[\"north\", \"2013-02-11 08:00:00\"], [\"south\", \"2013-02-12 "
                "09:30:00\"]]}")
                .arg(1 + i % 40)
                .arg(i % 97)
                .arg(1000 + i)
                .arg(52428800LL + i * 1024LL)
                .arg(1048576LL * (1 + i % 300))
                .arg(i % 10)
                .toUtf8();
    }
    out += ']';
    return out;
}

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtol(line.c_str() + std::char_traits<char>::length(key), nullptr, 10);
        }
    }
    return 0;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Result
{
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs the reader in a child: the best time of `runs`, and the peak memory of one read.
Result measure(const std::function<bool()>& readOnce, int runs)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::abort();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r;
        const long before = statusKb("VmRSS:");
        r.ok = readOnce();
        r.peakKb = statusKb("VmHWM:") - before;
        r.seconds = 1e9;
        for (int i = 0; i < runs; ++i) {
            const double start = cpuSeconds();
            r.ok = readOnce() && r.ok;
            r.seconds = std::min(r.seconds, cpuSeconds() - start);
        }
        if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (::read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
        r.ok = false;
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 10;
    const int runs = 9;
    const QByteArray reply = makeReply(megabytes * 1024 * 1024);
    const QString decoded = QString::fromUtf8(reply);
    const double textKb = reply.size() / 1024.0;
    std::printf("reply: %.1f MB of model records\n", reply.size() / 1048576.0);

    const Result reader = measure(
        [&] {
            bool ok = false;
            const QVariant tree = kvo::JsonReader::Parse(decoded, ok);
            return ok && !tree.toList().isEmpty();
        },
        runs);
    const Result ours = measure(
        [&] {
            const kvo::JsonTree tree = kvo::ReplyBody::Json(reply);
            return tree.Ok() && tree.Root().Size() > 0;
        },
        runs);
    const Result records = measure(
        [&] {
            QList<kvo::ModelInfo> models;
            kvo::JsonUtil::FromJson(kvo::ReplyBody::Json(reply), models, false);
            return !models.isEmpty();
        },
        runs);
    const Result qjson = measure(
        [&] {
            const QJsonDocument doc = QJsonDocument::fromJson(reply);
            return doc.isArray();
        },
        runs);
    const Result qjsonVariant = measure(
        [&] {
            const QVariant tree = QJsonDocument::fromJson(reply).toVariant();
            return !tree.toList().isEmpty();
        },
        runs);
    const Result nlohmannJson = measure(
        [&] {
            const nlohmann::json doc =
                nlohmann::json::parse(reply.constData(), reply.constData() + reply.size());
            return doc.is_array();
        },
        runs);

    const auto row = [&](const char* name, const Result& r) {
        std::printf("%-36s %8.1f ms  peak %7.1f MB (%4.2fx text)  time %5.2fx ours%s\n", name,
                    r.seconds * 1e3, r.peakKb / 1024.0, r.peakKb / textKb, r.seconds / ours.seconds,
                    r.ok ? "" : "  FAILED");
    };
    row("JsonReader (decoded text to variants)", reader);
    row("Reply bytes to tree (list replies)", ours);
    row("Reply bytes to model records", records);
    row("QJsonDocument::fromJson", qjson);
    row("QJsonDocument::fromJson + toVariant", qjsonVariant);
    row("nlohmann::json::parse", nlohmannJson);

    const double vsNlohmann = ours.seconds / nlohmannJson.seconds;
    const double vsQt = ours.seconds / qjson.seconds;
    const double memory = ours.peakKb / textKb;
    std::printf("\n");
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB of records", textKb / 1024);
    char oursText[32];
    std::snprintf(oursText, sizeof oursText, "%.1f ms", ours.seconds * 1e3);
    char peer[64];
    std::snprintf(peer, sizeof peer, "nlohmann::json %.1f ms", nlohmannJson.seconds * 1e3);
    ymrbench::reportGoal("service_records", "JSON reply read against nlohmann-json", size, oursText, peer,
                         vsNlohmann, "<=", 2, "x");
    std::snprintf(peer, sizeof peer, "QJsonDocument %.1f ms", qjson.seconds * 1e3);
    ymrbench::reportGoal("service_records", "JSON reply read against QJsonDocument", size, oursText, peer,
                         vsQt, "<=", 1, "x");
    char memoryText[32];
    std::snprintf(memoryText, sizeof memoryText, "%.1f MB", ours.peakKb / 1024.0);
    char text[32];
    std::snprintf(text, sizeof text, "text %.1f MB", textKb / 1024);
    ymrbench::reportGoal("service_records", "JSON reply read, peak memory", size, memoryText, text, memory,
                         "<", 5, "x");
    std::printf("  (decoded text to variants: %.2f of the text over its input)\n", reader.peakKb / textKb);
    return reader.ok && ours.ok && records.ok && qjson.ok && nlohmannJson.ok ? 0 : 1;
}
