#pragma once
// The usage-reporting client: records usage waypoints as JSON lines in a local file.
// Nothing is sent over the network.
//
// Where the lines go: the file named by the environment variable YMR_UXR_LOG when it is set;
// otherwise "uxr/usage.jsonl" under the application's local data folder
// (QStandardPaths::AppLocalDataLocation while a named QCoreApplication exists), else
// $HOME/.local/share/ymr/uxr/usage.jsonl. The path is fixed at Initialize; missing folders are
// made, a new file is readable by its owner only.
//
// Each line is one object: {"time": UTC ISO 8601 with milliseconds, "call": the facade call
// ("Initialize", "WaypointReached", "CommonFileInput", ...), "args": that call's other
// arguments, "waypoint": the waypoint (UXFWaypoint::ToJson) or null}.
//
// Configuration file (optional; the client works without it):
//     <wpqconfig enabled="true" optIn="true"/>
// enabled="false" switches recording off altogether; optIn="false" records the user's refusal
// of the opt-in question. Either makes the client inactive. A configuration file that exists
// but cannot be read or parsed also makes it inactive (logged), so that a broken switch never
// turns reporting on. Values are "true"/"false" or "1"/"0"; a missing attribute means true.
//
// State: initialised from Initialize until Uninitialize; active while initialised, enabled and
// opted in. Only an active client writes lines. All calls are thread-safe.
//
// Ownership: every call that takes a waypoint takes it whatever the client's state and frees it.
// A failed write is logged and otherwise ignored; no call reports failure.

#include <cstdint>
#include <string>
#include <vector>

class UXFWaypoint;

class UXFFacade
{
public:
    // Starts the client: reads configFile when present, fixes the log path and records the
    // start-up waypoint. The texts may be null; mapFile is only recorded.
    static void Initialize(UXFWaypoint* startup, const wchar_t* configFile, const wchar_t* mapFile,
                           const wchar_t* textC, int32_t d, uint32_t e, int64_t f, int64_t g, int32_t mode,
                           const wchar_t* textB);
    // There is no dialog here: records the call; the answer is the configuration's optIn.
    static void DisplayOptInDialog(void* parent, bool force);
    static bool IsUXRClientActive();
    static bool IsUXRClientInitialized();
    // Records whether the previous initialised session ended with Uninitialize; a session
    // leaves a marker file "<log path>.running" until then.
    static void CheckPrevCloseStatus(void* parent, const wchar_t* text);

    static void WaypointReached(UXFWaypoint* waypoint);
    // The three texts may be null.
    static void CommonFileInput(const wchar_t* file, int64_t size, bool flag, int32_t n1, int32_t n2,
                                int32_t n3, int32_t n4, int32_t n5, int32_t n6, int32_t n7, int32_t n8,
                                const wchar_t* text1, const wchar_t* text2, const wchar_t* text3,
                                UXFWaypoint* waypoint);
    static void CommonFileCreate(const wchar_t* text1, const wchar_t* text2, UXFWaypoint* waypoint);
    static void CommonCommandInvoked(const wchar_t* command, int64_t value, UXFWaypoint* waypoint);
    static void CommonCommandStart(const wchar_t* command, int64_t value, UXFWaypoint* waypoint);
    static void CommonCommandEnd(const wchar_t* command, UXFWaypoint* waypoint);
    static void OnCrash(UXFWaypoint* waypoint, uint32_t code, int64_t value1, int64_t value2);
    // Records the shut-down waypoint (when active) and stops the client.
    static void Uninitialize(UXFWaypoint* shutdown);

    // The log path fixed by the last Initialize (empty before the first).
    static std::wstring LogFilePath();
    // The lines of that file, oldest first; empty when it cannot be read.
    static std::vector<std::string> RecordedLines();
};
