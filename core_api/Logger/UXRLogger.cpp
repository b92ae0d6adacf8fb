/*
 * Counts feature uses in an array of atomics and forwards usage events to the client. Initialize
 * decides whether the logger is disabled, makes the counters and starts the client. After that
 * LogUsage only increments, while the other reporting calls turn their waypoint into a client one
 * and pass it on at once if sendGuard allows. UnInitialize takes the counters away, sends them as
 * one waypoint and shuts the client down. All state is process-wide: the disabled flag, the
 * counter array with its lock, and the replaceable debugger check.
 */
#include "core_api/Logger/UXRLogger.h"

#include "UXRClient/UXFFacade.h"
#include "UXRClient/UXFWaypoint.h"
#include "YMR_Core/Debugger.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "core_api/LogSources.h"
#include "core_api/Logger/UXRLoggerTesting.h"
#include "core_api/Logger/UXRWaypoint.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace kvo {

namespace {

// Indexed by UsageID, so the order must follow the enumerators: entry 3 is the name for
// ProposalSwitch. A list that is too short still compiles and leaves null names at its end.
const wchar_t* const kUsageNames[UXRLogger::UsageIDCount] = {
    L"QDX.SunShadow",
    L"QDX.Undo",
    L"QDX.Redo",
    L"QDX.ProposalSwitch",
    L"QDX.ProposalMerge",
    L"QDX.MeasurementTool",
    L"QDX.DrawTool",
    L"QDX.FeatureTheming",
    L"QDX.TerrainTheming",
    L"QDX.DatasourceExplorer",
    L"QDX.ModelExplorer",
    L"QDX.ProposalExplorer",
    L"QDX.StylePalettes",
    L"QDX.StyleRules",
    L"QDX.BaseLayerManager",
    L"QDX.Bookmark",
    L"QDX.DataTable",
    L"QDX.FeatureProperty",
    L"QDX.LogView",
    L"QDX.Screenshot",
    L"QDX.ScriptingWindow",
    L"QDX.ScriptExecute",
    L"QDX.StoryBoard",
    L"QDX.VideoExport",
    L"QDX.VisualEffects",
    L"QDX.Watermark",
    L"QDX.AOIChanged",
    L"QDX.ExtentSet",
    L"QDX.PublishModel",
    L"QDX.PublishScenario",
    L"QDX.PublishScenario_Local",
};

using Counters = std::unique_ptr<std::atomic<int32_t>[]>;

// Set by Initialize when a debugger is attached.
std::atomic<int32_t> s_disabled{0};
// Empty before Initialize and after UnInitialize. The plug-ins count from their own threads, so
// LogUsage holds the lock shared while it increments and the array is only made or released under
// the exclusive lock.
Counters s_usageCounts;
std::shared_mutex s_countsLock;
std::atomic<bool (*)()> s_debuggerCheck{nullptr};

bool debuggerAttached()
{
    // Loaded once, so that the pointer tested is the one called even if it is replaced in between.
    bool (*check)() = s_debuggerCheck.load();
    return check ? check() : IsDebuggerPresent();
}

// Callers test this before they build a client waypoint, because one that is built and not sent
// would have no taker.
bool sendGuard()
{
    return s_disabled.load() == 0 && UXFFacade::IsUXRClientInitialized() && UXFFacade::IsUXRClientActive();
}

// The pointer belongs to the argument and is valid only while that string lives unchanged.
const wchar_t* textOrNull(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// Works on the array it is given and not on s_usageCounts, so it needs no lock while it calls the
// client. Features with a count of zero are reported too.
void writeUsageLog(const std::atomic<int32_t>* counts)
{
    UXRWaypoint stats(L"QDX.UsageStats", L"QDX.UsageStats_State");
    for (int id = 0; id < UXRLogger::UsageIDCount; ++id) {
        stats.addAttribute(kUsageNames[id], static_cast<int64_t>(counts[id].load()));
    }
    if (sendGuard()) {
        UXFFacade::WaypointReached(stats.createInternalWaypoint());
    }
}

} // namespace

namespace uxrtesting {

void setDebuggerCheck(bool (*check)())
{
    s_debuggerCheck.store(check);
}

} // namespace uxrtesting

void UXRLogger::Initialize(const std::wstring& textA, void* parentWindow, const std::wstring& textB,
                           const std::wstring& textC, int32_t d, int32_t e, int64_t f, int64_t g)
{
    // The check is made only here: a debugger attached later does not disable the logger until the
    // next Initialize.
    s_disabled.store(debuggerAttached() ? 1 : 0);
    if (s_disabled.load()) {
        return;
    }
    {
        // The counters are made before the client starts, so uses counted by other threads while
        // the opt-in dialog is open are kept.
        std::unique_lock<std::shared_mutex> lock(s_countsLock);
        if (!s_usageCounts) {
            s_usageCounts = Counters(new std::atomic<int32_t>[UsageIDCount]);
            // Before C++20, new[] leaves these atomics without a defined value. They are set to
            // zero while the exclusive lock still keeps LogUsage out.
            for (int id = 0; id < UsageIDCount; ++id) {
                s_usageCounts[id].store(0);
            }
        }
    }
    UXFWaypoint* startup = UXFWaypoint::Create(L"COMMON.STARTUP");
    // Paths keep "/" here: the client opens them as they are.
    const std::wstring configFile = File::ConcatPaths(File::ApplicationFolder(), L"WPQ/wpqconfig.xml");
    const std::wstring mapFile = File::ConcatPaths(File::ApplicationFolder(), L"mapfile.mlm");
    // The client takes textC before the numbers and textB last, the reverse of the parameter order
    // here. e is converted to unsigned, so -1 arrives as 4294967295.
    UXFFacade::Initialize(startup, configFile.c_str(), mapFile.c_str(), textOrNull(textC), d,
                          static_cast<uint32_t>(e), f, g, 0, textOrNull(textB));
    UXFFacade::DisplayOptInDialog(parentWindow, true);
    if (UXFFacade::IsUXRClientActive()) {
        UXFFacade::CheckPrevCloseStatus(parentWindow, textA.c_str());
    }
}

void UXRLogger::UnInitialize()
{
    if (s_disabled.load()) {
        return;
    }
    // Detached first, so that a count made while the statistics are sent is not lost between
    // reading and releasing: it lands nowhere, like any count after UnInitialize.
    Counters counts;
    {
        // Waits for increments under way, so none can touch the array once it is moved out. The
        // lock ends with this block, so LogUsage callers do not wait for the client calls below.
        std::unique_lock<std::shared_mutex> lock(s_countsLock);
        counts = std::move(s_usageCounts);
    }
    // The statistics must go out before Uninitialize, since sendGuard demands an initialised
    // client.
    if (counts) {
        writeUsageLog(counts.get());
    }
    UXFFacade::Uninitialize(UXFWaypoint::Create(L"COMMON.SHUTDOWN"));
}

void UXRLogger::LogUsage(UsageID id)
{
    if (s_disabled.load() || id < 0 || id >= UsageIDCount) {
        return;
    }
    // Shared holders may increment the same counter together, because fetch_add is atomic. Relaxed
    // order is enough: the exclusive lock in UnInitialize puts the increments before the reading
    // of the totals.
    std::shared_lock<std::shared_mutex> lock(s_countsLock);
    if (s_usageCounts) {
        s_usageCounts[id].fetch_add(1, std::memory_order_relaxed);
    }
}

void UXRLogger::WaypointReached(const UXRWaypoint& waypoint)
{
    if (sendGuard()) {
        UXFFacade::WaypointReached(waypoint.createInternalWaypoint());
    }
}

void UXRLogger::CommonFileInput(const std::wstring& file, int64_t size, const UXRWaypoint& waypoint,
                                bool flag, int32_t n1, int32_t n2, int32_t n3, int32_t n4, int32_t n5,
                                int32_t n6, int32_t n7, int32_t n8, const std::wstring& text1,
                                const std::wstring& text2, const std::wstring& text3)
{
    if (sendGuard()) {
        UXFFacade::CommonFileInput(file.c_str(), size, flag, n1, n2, n3, n4, n5, n6, n7, n8,
                                   textOrNull(text1), textOrNull(text2), textOrNull(text3),
                                   waypoint.createInternalWaypoint());
    }
}

void UXRLogger::CommonFileCreate(const std::wstring& text1, const std::wstring& text2,
                                 const UXRWaypoint& waypoint)
{
    if (sendGuard()) {
        UXFFacade::CommonFileCreate(text1.c_str(), text2.c_str(), waypoint.createInternalWaypoint());
    }
}

void UXRLogger::CommonCommandInvoked(const std::wstring& command, const UXRWaypoint& waypoint, int64_t value)
{
    if (sendGuard()) {
        UXFFacade::CommonCommandInvoked(command.c_str(), value, waypoint.createInternalWaypoint());
    }
}

void UXRLogger::CommonCommandStart(const std::wstring& command, const UXRWaypoint& waypoint, int64_t value)
{
    if (sendGuard()) {
        UXFFacade::CommonCommandStart(command.c_str(), value, waypoint.createInternalWaypoint());
    }
}

void UXRLogger::CommonCommandEnd(const std::wstring& command, const UXRWaypoint& waypoint)
{
    if (sendGuard()) {
        UXFFacade::CommonCommandEnd(command.c_str(), waypoint.createInternalWaypoint());
    }
}

void UXRLogger::CommonRibbonCommandInvoked(const std::wstring& action, const UXRWaypoint& waypoint)
{
    if (action.empty()) {
        KVO_LOG_ERROR(api::logsrc::UXRLogger, L"Ribbon action has no name");
    }
    if (sendGuard()) {
        // Goes through the same client call as CommonCommandInvoked, with a fixed value in place
        // of the caller's.
        UXFFacade::CommonCommandInvoked(action.c_str(), 1024, waypoint.createInternalWaypoint());
    }
}

void UXRLogger::OnCrash(const UXRWaypoint& waypoint, uint32_t code, int64_t value1, int64_t value2)
{
    if (sendGuard()) {
        UXFFacade::OnCrash(waypoint.createInternalWaypoint(), code, value1, value2);
    }
}

void UXRLogger::ShowDialog(void* parentWindow)
{
    // sendGuard is not used here: it also demands an active client, and the question could then
    // not be asked while reporting is inactive.
    if (!s_disabled.load()) {
        UXFFacade::DisplayOptInDialog(parentWindow, false);
    }
}

} // namespace kvo
