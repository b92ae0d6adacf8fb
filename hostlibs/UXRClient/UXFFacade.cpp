/*
 * Records usage calls as JSON lines in a local log while the client is active. The facade calls
 * pack their arguments into a JSON object and pass it with the waypoint to record, which frees the
 * waypoint and, for an active client, has appendLine write the line. One process-wide ClientState,
 * guarded by its mutex, holds the switches, the log path and the marker status. Initialize must
 * come first, since it sets all of these; Uninitialize writes its line, removes the marker and
 * stops recording.
 */
#include "UXRClient/UXFFacade.h"

#include "UXRClient/LogSources.h"
#include "UXRClient/UXFWaypoint.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

using Json = nlohmann::ordered_json;

namespace {

// Shared by all facade calls; read and change the other members only while holding mutex.
// markerMade means that this process created the marker for logPath. previousClosed is what
// Initialize found before creating it, and stays true if no marker was ever looked for.
struct ClientState
{
    std::mutex mutex;
    bool initialized = false;
    bool enabled = false;
    bool optedIn = false;
    bool markerMade = false;
    bool previousClosed = true;
    QString logPath;
};

ClientState& state()
{
    // A local static is built on first use, and the language makes that thread-safe, so calls from
    // other static initialisers work too.
    static ClientState s;
    return s;
}

bool isActive(const ClientState& s)
{
    return s.initialized && s.enabled && s.optedIn;
}

Json text(const wchar_t* value)
{
    // A null text is logged as JSON null, which keeps it distinct from an empty one.
    return value ? Json(kvo::W2U(value)) : Json(nullptr);
}

QString defaultLogPath()
{
    const QString fromEnvironment = qEnvironmentVariable("YMR_UXR_LOG");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    QString base;
    // The standard folder is built from the application's name, so without a name the home folder
    // is used instead.
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.local/share/ymr");
    }
    return base + QStringLiteral("/uxr/usage.jsonl");
}

QString markerPath(const QString& logPath)
{
    return logPath + QStringLiteral(".running");
}

// Reads one switch of the configuration; false in ok for a value that is not a boolean.
bool readSwitch(const QXmlStreamAttributes& attributes, const char* name, bool& ok)
{
    const QString value = attributes.value(QLatin1String(name)).toString().trimmed();
    // A missing attribute reads as an empty string, so enabled="" also counts as true. The
    // comparison is case-sensitive: "True" is neither value and clears ok.
    if (value.isEmpty() || value == QLatin1String("true") || value == QLatin1String("1")) {
        return true;
    }
    if (value != QLatin1String("false") && value != QLatin1String("0")) {
        // ok is only ever cleared, never set, so a bad first switch is still noticed after a good
        // second one.
        ok = false;
    }
    return false;
}

// Sets enabled and optedIn from the configuration file; both true when there is none.
void readConfiguration(ClientState& s, const wchar_t* configFile)
{
    s.enabled = true;
    s.optedIn = true;
    const QString path = configFile ? QString::fromWCharArray(configFile) : QString();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    QFile file(path);
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        QXmlStreamReader xml(&file);
        ok = xml.readNextStartElement() && xml.name() == QLatin1String("wpqconfig");
        if (ok) {
            s.enabled = readSwitch(xml.attributes(), "enabled", ok);
            s.optedIn = readSwitch(xml.attributes(), "optIn", ok);
        }
        ok = ok && !xml.hasError();
    }
    if (!ok) {
        // Clearing enabled alone is enough, because isActive needs all three flags.
        s.enabled = false;
        KVO_LOG_WARN(kvo::logsrc::UXFFacade,
                     L"Usage reporting off: cannot read the configuration " + kvo::fromQ(path));
    }
}

void appendLine(const QString& path, const std::string& line)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // Must be asked before the open below, which creates the file. Only a file created here gets
    // its permissions set; an existing one keeps its own.
    const bool isNew = !info.exists();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        KVO_LOG_WARN(kvo::logsrc::UXFFacade, L"Cannot write the usage log " + kvo::fromQ(path));
        return;
    }
    if (isNew) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    file.write(line.data(), static_cast<qint64>(line.size()));
    file.write("\n", 1);
}

// Writes one line for a call when the client is active; frees the waypoint in any case.
// The caller holds the state's mutex.
void record(ClientState& s, const char* call, Json args, UXFWaypoint* waypoint)
{
    // Taking ownership before the activity check frees the waypoint on the early return as well.
    std::unique_ptr<UXFWaypoint> owned(waypoint);
    if (!isActive(s)) {
        return;
    }
    Json line;
    line["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    line["call"] = call;
    // Calls without arguments pass a null Json, logged as an empty object so that args is always
    // an object.
    line["args"] = args.is_null() ? Json::object() : std::move(args);
    line["waypoint"] = owned ? owned->ToJson() : Json(nullptr);
    // Indent -1 gives compact output, and line breaks inside strings are escaped, so a record
    // stays on one line. The replace handler substitutes invalid UTF-8 where the default would
    // throw.
    appendLine(s.logPath, line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// For calls that need nothing else from the state. The mutex is not recursive, so code that
// already holds it must call record directly, as Initialize, CheckPrevCloseStatus and Uninitialize
// do.
void recordLocked(const char* call, Json args, UXFWaypoint* waypoint)
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    record(s, call, std::move(args), waypoint);
}

} // namespace

void UXFFacade::Initialize(UXFWaypoint* startup, const wchar_t* configFile, const wchar_t* mapFile,
                           const wchar_t* textC, int32_t d, uint32_t e, int64_t f, int64_t g, int32_t mode,
                           const wchar_t* textB)
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readConfiguration(s, configFile);
    const QString logPath = defaultLogPath();
    // A repeated Initialize may find another log path. The marker of the old path is removed while
    // s.logPath still names it; otherwise it would stay behind and look like an unclosed session.
    if (s.markerMade && logPath != s.logPath) {
        QFile::remove(markerPath(s.logPath));
        s.markerMade = false;
    }
    s.logPath = logPath;
    s.initialized = true;
    // Needs the configuration, logPath and initialized set above. With the marker already made
    // this is skipped, so a second Initialize does not mistake its own marker for one left by an
    // earlier session.
    if (isActive(s) && !s.markerMade) {
        const QString marker = markerPath(s.logPath);
        // The check has to precede the open below, which creates the marker and would make every
        // session look unclosed.
        s.previousClosed = !QFileInfo::exists(marker);
        QDir().mkpath(QFileInfo(marker).absolutePath());
        QFile file(marker);
        // If the marker cannot be created, markerMade stays false and the next Initialize tries
        // again.
        s.markerMade = file.open(QIODevice::WriteOnly);
    }
    Json args;
    args["configFile"] = text(configFile);
    args["mapFile"] = text(mapFile);
    args["textC"] = text(textC);
    args["d"] = d;
    args["e"] = e;
    args["f"] = f;
    args["g"] = g;
    args["mode"] = mode;
    args["textB"] = text(textB);
    record(s, "Initialize", std::move(args), startup);
}

void UXFFacade::DisplayOptInDialog(void* parent, bool force)
{
    recordLocked("DisplayOptInDialog", Json{{"force", force}}, nullptr);
}

bool UXFFacade::IsUXRClientActive()
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return isActive(s);
}

bool UXFFacade::IsUXRClientInitialized()
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialized;
}

void UXFFacade::CheckPrevCloseStatus(void* parent, const wchar_t* text)
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The parameter text hides the helper of the same name, hence the ::text. previousClosed is
    // true when Initialize found no marker.
    record(s, "CheckPrevCloseStatus", Json{{"text", ::text(text)}, {"previousClosed", s.previousClosed}},
           nullptr);
}

void UXFFacade::WaypointReached(UXFWaypoint* waypoint)
{
    recordLocked("WaypointReached", Json(), waypoint);
}

void UXFFacade::CommonFileInput(const wchar_t* file, int64_t size, bool flag, int32_t n1, int32_t n2,
                                int32_t n3, int32_t n4, int32_t n5, int32_t n6, int32_t n7, int32_t n8,
                                const wchar_t* text1, const wchar_t* text2, const wchar_t* text3,
                                UXFWaypoint* waypoint)
{
    Json args;
    args["file"] = text(file);
    args["size"] = size;
    args["flag"] = flag;
    // The numbers go in by position, n1 first; null texts below keep their place as null entries.
    args["numbers"] = Json::array({n1, n2, n3, n4, n5, n6, n7, n8});
    args["texts"] = Json::array({text(text1), text(text2), text(text3)});
    recordLocked("CommonFileInput", std::move(args), waypoint);
}

void UXFFacade::CommonFileCreate(const wchar_t* text1, const wchar_t* text2, UXFWaypoint* waypoint)
{
    recordLocked("CommonFileCreate", Json{{"texts", Json::array({text(text1), text(text2)})}}, waypoint);
}

void UXFFacade::CommonCommandInvoked(const wchar_t* command, int64_t value, UXFWaypoint* waypoint)
{
    recordLocked("CommonCommandInvoked", Json{{"command", text(command)}, {"value", value}}, waypoint);
}

void UXFFacade::CommonCommandStart(const wchar_t* command, int64_t value, UXFWaypoint* waypoint)
{
    recordLocked("CommonCommandStart", Json{{"command", text(command)}, {"value", value}}, waypoint);
}

void UXFFacade::CommonCommandEnd(const wchar_t* command, UXFWaypoint* waypoint)
{
    recordLocked("CommonCommandEnd", Json{{"command", text(command)}}, waypoint);
}

void UXFFacade::OnCrash(UXFWaypoint* waypoint, uint32_t code, int64_t value1, int64_t value2)
{
    // Only a line is written: the marker stays, so a process that ends after this without
    // Uninitialize is seen as unclosed by the next active session.
    recordLocked("OnCrash", Json{{"code", code}, {"values", Json::array({value1, value2})}}, waypoint);
}

void UXFFacade::Uninitialize(UXFWaypoint* shutdown)
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Recorded before initialized is cleared, since record drops the line of an inactive client.
    // logPath is kept, so the log can still be read afterwards.
    record(s, "Uninitialize", Json(), shutdown);
    if (s.markerMade) {
        QFile::remove(markerPath(s.logPath));
        s.markerMade = false;
    }
    s.initialized = false;
}

std::wstring UXFFacade::LogFilePath()
{
    ClientState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return kvo::fromQ(s.logPath);
}

std::vector<std::string> UXFFacade::RecordedLines()
{
    std::vector<std::string> lines;
    // LogFilePath takes and releases the mutex itself, so this method must not hold it. Before the
    // first Initialize the path is empty, the open fails and the result is empty.
    QFile file(QString::fromStdWString(LogFilePath()));
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // A last line without a line break is kept whole.
        if (line.endsWith('\n')) {
            line.chop(1);
        }
        lines.emplace_back(line.constData(), static_cast<size_t>(line.size()));
    }
    return lines;
}
