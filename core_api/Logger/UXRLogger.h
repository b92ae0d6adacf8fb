#pragma once
// Usage logger: counts feature uses and reports them, with usage waypoints, to the
// usage-reporting client. The statistics of a run are sent once, at UnInitialize.
//
// States: not started (no counters), running (after Initialize: 31 counters) and disabled
// (Initialize found a debugger attached: every operation does nothing until the next Initialize,
// except the error line of CommonRibbonCommandInvoked). A second Initialize while running keeps
// the counts; UnInitialize reports them and returns to not started.
//
// Forwarding operations send only while the logger is not disabled and the client is
// initialised and active; otherwise they do nothing. No operation reports failure. All
// operations may be called from any thread; counts made concurrently are never lost.

#include "core_api/CoreApiExport.h"

#include <cstdint>
#include <string>

namespace kvo {

class UXRWaypoint;

class YMR_COREAPI_EXPORT UXRLogger
{
public:
    // The counted features; the values cross library boundaries and are fixed. Each is reported
    // as the attribute "QDX.<enumerator>".
    enum UsageID
    {
        SunShadow = 0,
        Undo = 1,
        Redo = 2,
        ProposalSwitch = 3,
        ProposalMerge = 4,
        MeasurementTool = 5,
        DrawTool = 6,
        FeatureTheming = 7,
        TerrainTheming = 8,
        DatasourceExplorer = 9,
        ModelExplorer = 10,
        ProposalExplorer = 11,
        StylePalettes = 12,
        StyleRules = 13,
        BaseLayerManager = 14,
        Bookmark = 15,
        DataTable = 16,
        FeatureProperty = 17,
        LogView = 18,
        Screenshot = 19,
        ScriptingWindow = 20,
        ScriptExecute = 21,
        StoryBoard = 22,
        VideoExport = 23,
        VisualEffects = 24,
        Watermark = 25,
        AOIChanged = 26,
        ExtentSet = 27,
        PublishModel = 28,
        PublishScenario = 29,
        PublishScenario_Local = 30,
    };
    static constexpr int UsageIDCount = 31;

    UXRLogger& operator=(const UXRLogger&) { return *this; }

    // Starts reporting: the texts and numbers are handed to the client unchanged (empty texts
    // B and C as null), then the client's opt-in question is asked.
    static void Initialize(const std::wstring& textA, void* parentWindow, const std::wstring& textB,
                           const std::wstring& textC, int32_t d, int32_t e, int64_t f, int64_t g);
    // Sends the statistics waypoint "QDX.UsageStats", stops the client with "COMMON.SHUTDOWN" and
    // drops the counters.
    static void UnInitialize();
    // Adds one to the feature's counter while running; an identifier outside the enumeration
    // changes nothing.
    static void LogUsage(UsageID id);

    static void WaypointReached(const UXRWaypoint& waypoint);
    // Empty texts 1 to 3 reach the client as null.
    static void CommonFileInput(const std::wstring& file, int64_t size, const UXRWaypoint& waypoint,
                                bool flag, int32_t n1, int32_t n2, int32_t n3, int32_t n4, int32_t n5,
                                int32_t n6, int32_t n7, int32_t n8, const std::wstring& text1,
                                const std::wstring& text2, const std::wstring& text3);
    static void CommonFileCreate(const std::wstring& text1, const std::wstring& text2,
                                 const UXRWaypoint& waypoint);
    static void CommonCommandInvoked(const std::wstring& command, const UXRWaypoint& waypoint, int64_t value);
    static void CommonCommandStart(const std::wstring& command, const UXRWaypoint& waypoint, int64_t value);
    static void CommonCommandEnd(const std::wstring& command, const UXRWaypoint& waypoint);
    // Reported as the command with the value 1024. An empty name logs the error
    // "Ribbon action has no name" whatever the logger's state, and is still sent.
    static void CommonRibbonCommandInvoked(const std::wstring& action, const UXRWaypoint& waypoint);
    static void OnCrash(const UXRWaypoint& waypoint, uint32_t code, int64_t value1, int64_t value2);
    // Asks the client's opt-in question on demand (unless disabled).
    static void ShowDialog(void* parentWindow);
};

} // namespace kvo
