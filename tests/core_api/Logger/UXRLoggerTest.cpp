/*
 * Drives the static usage logger and checks what reaches the client behind it. A test calls the
 * logger, then reads the client's calls back through UXFFacade::RecordedLines(), one JSON document
 * per line, either as they are or reduced to the usage counters. A run lasts from Initialize to
 * UnInitialize and its counters are reported as it closes, so a test closes the run before it
 * looks at them. The logger's state outlives a test, so the fixture sets the log path and the
 * debugger check beforehand and closes the logger afterwards.
 */
#include "core_api/Logger/UXRLogger.h"
#include "core_api/Logger/UXRLoggerTesting.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "UXRClient/UXFFacade.h"

#include "support/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>
#include <vector>

using kvo::UXRLogger;
using kvo::UXRWaypoint;
using nlohmann::json;

namespace {

// The debugger check is a plain function with no fixture object to read from, so its answer lives
// at file level. It counts at Initialize, so a test sets it before that call.
bool s_debugger = false;
bool fakeDebuggerCheck()
{
    return s_debugger;
}

// The order is that of the attributes in the statistics waypoint, since statistics() compares name
// by name at the same position. A new counter needs its name here at the right place and a change
// of each 31 in the tests below, including the one used as the first invalid ID.
const char* const kUsageNames[] = {
    "QDX.SunShadow",
    "QDX.Undo",
    "QDX.Redo",
    "QDX.ProposalSwitch",
    "QDX.ProposalMerge",
    "QDX.MeasurementTool",
    "QDX.DrawTool",
    "QDX.FeatureTheming",
    "QDX.TerrainTheming",
    "QDX.DatasourceExplorer",
    "QDX.ModelExplorer",
    "QDX.ProposalExplorer",
    "QDX.StylePalettes",
    "QDX.StyleRules",
    "QDX.BaseLayerManager",
    "QDX.Bookmark",
    "QDX.DataTable",
    "QDX.FeatureProperty",
    "QDX.LogView",
    "QDX.Screenshot",
    "QDX.ScriptingWindow",
    "QDX.ScriptExecute",
    "QDX.StoryBoard",
    "QDX.VideoExport",
    "QDX.VisualEffects",
    "QDX.Watermark",
    "QDX.AOIChanged",
    "QDX.ExtentSet",
    "QDX.PublishModel",
    "QDX.PublishScenario",
    "QDX.PublishScenario_Local",
};

class UXRLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("YMR_UXR_LOG", m_dir.filePath(QStringLiteral("usage.jsonl")).toUtf8());
        s_debugger = false;
        kvo::uxrtesting::setDebuggerCheck(&fakeDebuggerCheck);
    }
    void TearDown() override
    {
        // The flag is cleared first so that the Initialize below isn't disabled by a debugger
        // test. The Initialize and UnInitialize pair then leaves the logger closed, and it runs
        // while the fake check and the log path are still in place.
        s_debugger = false;
        UXRLogger::Initialize(L"", nullptr, L"", L"", 0, 0, 0, 0);
        UXRLogger::UnInitialize();
        kvo::uxrtesting::setDebuggerCheck(nullptr);
        qunsetenv("YMR_UXR_LOG");
    }

    // The values differ so that each can be recognised in the recording: "A" appears in
    // CheckPrevCloseStatus, "B" as textB, and 4, -1, 6, 7 as d, e, f, g.
    static void initialize() { UXRLogger::Initialize(L"A", nullptr, L"B", L"", 4, -1, 6, 7); }

    static std::vector<json> recorded()
    {
        std::vector<json> lines;
        for (const auto& line : UXFFacade::RecordedLines()) {
            lines.push_back(json::parse(line));
        }
        return lines;
    }
    static std::vector<std::string> calls(const std::vector<json>& lines)
    {
        std::vector<std::string> names;
        for (const auto& line : lines) {
            names.push_back(line.at("call"));
        }
        return names;
    }
    // The counters of every "QDX.UsageStats" waypoint recorded, in order; checks names and order.
    static std::vector<std::vector<int64_t>> statistics()
    {
        std::vector<std::vector<int64_t>> runs;
        for (const auto& line : recorded()) {
            // The null test must come first: calls without a waypoint record null there, and a
            // null JSON value can't be looked up by key.
            if (line["waypoint"].is_null() || line["waypoint"]["name"] != "QDX.UsageStats") {
                continue;
            }
            EXPECT_EQ(line["call"], "WaypointReached");
            const json& state = line["waypoint"]["states"].at(0);
            EXPECT_EQ(state["name"], "QDX.UsageStats_State");
            const json& attributes = state["attributes"];
            EXPECT_EQ(attributes.size(), 31u);
            std::vector<int64_t> counts;
            // The size check above doesn't stop the test, so the second bound keeps a longer list
            // from reading past the end of kUsageNames.
            for (size_t i = 0; i < attributes.size() && i < 31; ++i) {
                EXPECT_EQ(attributes[i]["name"], kUsageNames[i]);
                EXPECT_EQ(attributes[i]["type"], "int64");
                counts.push_back(attributes[i]["value"]);
            }
            runs.push_back(counts);
        }
        return runs;
    }
    static std::vector<int64_t> zerosWith(int id, int64_t count)
    {
        std::vector<int64_t> counts(31, 0);
        // The index isn't checked, so id must lie in 0 to 30.
        counts[id] = count;
        return counts;
    }

    // Deletes the directory when the fixture object is destroyed, which is after TearDown has
    // closed the logger.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(UXRLoggerTest, RunReportsStatisticsOnceBetweenStartupAndShutdown)
{
    initialize();
    for (int i = 0; i < 3; ++i) {
        UXRLogger::LogUsage(UXRLogger::PublishModel);
    }
    // One past the last counter and one below the first. Both must be ignored: the statistics at
    // the end hold PublishModel = 3 and zeros.
    UXRLogger::LogUsage(static_cast<UXRLogger::UsageID>(31));
    UXRLogger::LogUsage(static_cast<UXRLogger::UsageID>(-1));
    UXRLogger::UnInitialize();

    const auto lines = recorded();
    EXPECT_EQ(calls(lines),
              (std::vector<std::string>{"Initialize", "DisplayOptInDialog", "CheckPrevCloseStatus",
                                        "WaypointReached", "Uninitialize"}));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["waypoint"]["name"], "COMMON.STARTUP");
    const json& args = lines[0]["args"];
    // "/WPQ/wpqconfig.xml" has 18 characters, so a longer path has something in front of it. That
    // part depends on the machine and isn't compared.
    EXPECT_TRUE(args["configFile"].get<std::string>().size() > 18);
    EXPECT_EQ(args["configFile"].get<std::string>().substr(args["configFile"].get<std::string>().size() - 18),
              "/WPQ/wpqconfig.xml");
    EXPECT_TRUE(args["textC"].is_null());
    EXPECT_EQ(args["textB"], "B");
    EXPECT_EQ(args["d"], 4);
    // The -1 passed in arrives as an unsigned 32-bit number, 2^32 - 1.
    EXPECT_EQ(args["e"], 4294967295u);
    EXPECT_EQ(args["f"], 6);
    EXPECT_EQ(args["g"], 7);
    EXPECT_EQ(args["mode"], 0);
    EXPECT_EQ(lines[1]["args"]["force"], true);
    EXPECT_EQ(lines[2]["args"]["text"], "A");
    EXPECT_EQ(lines[4]["waypoint"]["name"], "COMMON.SHUTDOWN");
    EXPECT_EQ(statistics(), (std::vector<std::vector<int64_t>>{zerosWith(UXRLogger::PublishModel, 3)}));
}

TEST_F(UXRLoggerTest, CountsOutsideARunAreNotReportedAndASecondInitializeKeepsCounts)
{
    UXRLogger::LogUsage(UXRLogger::Undo); // before any Initialize
    UXRLogger::UnInitialize();            // no statistics without counters
    EXPECT_TRUE(statistics().empty());

    initialize();
    UXRLogger::LogUsage(UXRLogger::Undo);
    // A second Initialize inside a run neither clears nor reports the counters: one Undo before it
    // and one after give a single report of 2. The two Undo calls after UnInitialize belong to no
    // run, so the next report shows just PublishScenario_Local = 1.
    initialize();
    UXRLogger::LogUsage(UXRLogger::Undo);
    UXRLogger::UnInitialize();
    UXRLogger::LogUsage(UXRLogger::Undo); // after UnInitialize
    UXRLogger::LogUsage(UXRLogger::Undo);
    initialize();
    UXRLogger::LogUsage(UXRLogger::PublishScenario_Local);
    UXRLogger::UnInitialize();

    EXPECT_EQ(statistics(),
              (std::vector<std::vector<int64_t>>{zerosWith(UXRLogger::Undo, 2),
                                                 zerosWith(UXRLogger::PublishScenario_Local, 1)}));
}

TEST_F(UXRLoggerTest, DebuggerAtInitializeDisablesEverythingButTheRibbonNameError)
{
    s_debugger = true;
    initialize();
    EXPECT_FALSE(UXFFacade::IsUXRClientInitialized());
    UXRLogger::LogUsage(UXRLogger::SunShadow);
    UXRLogger::WaypointReached(UXRWaypoint(L"QDX.Test"));
    UXRLogger::ShowDialog(nullptr);
    // Capturing starts here, so the single line expected below comes from the ribbon call or the
    // UnInitialize after it.
    ymrtest::LogCapture capture;
    UXRLogger::CommonRibbonCommandInvoked(L"", UXRWaypoint(L"QDX.Test"));
    UXRLogger::UnInitialize();
    EXPECT_TRUE(recorded().empty());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "Ribbon action has no name");
    EXPECT_EQ(capture.lines()[0].file, "Logger\\UXRLogger");

    // The counts kept while disabled are not reported by the next run.
    s_debugger = false;
    initialize();
    UXRLogger::UnInitialize();
    // A run without usage still reports, with 31 zeros; the SunShadow use logged under the
    // debugger isn't among them.
    EXPECT_EQ(statistics(), (std::vector<std::vector<int64_t>>{std::vector<int64_t>(31, 0)}));
}

TEST_F(UXRLoggerTest, ForwardingOperationsHandTheirArgumentsToTheClient)
{
    // This call must leave no line. The 14 lines counted below are 3 from start-up and 11 from the
    // calls after it.
    UXRLogger::WaypointReached(UXRWaypoint(L"QDX.BeforeStart")); // client not initialised
    initialize();

    UXRWaypoint imported(L"QDX.DataImported", L"QDX.DataImported_State");
    imported.addAttribute(L"QDX.Count", 12);
    UXRWaypoint stateless(L"Dummy");
    stateless.addAttribute(L"QDX.FDOProvider", L"OSGeo.SQLite");

    UXRLogger::WaypointReached(imported);
    UXRLogger::WaypointReached(stateless);
    // Without a name there is no client waypoint, yet the call is still forwarded, with null in
    // its place.
    UXRLogger::WaypointReached(UXRWaypoint(nullptr, L"S"));
    UXRLogger::CommonFileInput(L"shp", 99, stateless, false, -1, -1, -1, -1, -1, -1, -1, -1, L"", L"x", L"");
    UXRLogger::CommonFileCreate(L"", L"b", imported);
    UXRLogger::CommonCommandStart(L"ID_Cmd", imported, 5);
    UXRLogger::CommonCommandEnd(L"ID_Cmd", imported);
    ymrtest::LogCapture capture;
    // An empty command name is reported as an error but still forwarded, hence two
    // CommonCommandInvoked lines, the first with an empty command.
    UXRLogger::CommonRibbonCommandInvoked(L"", imported);
    EXPECT_TRUE(capture.contains("Ribbon action has no name"));
    UXRLogger::CommonRibbonCommandInvoked(L"ID_Ribbon", imported);
    UXRLogger::OnCrash(imported, 11u, 1, -2);
    UXRLogger::ShowDialog(nullptr);

    auto lines = recorded();
    ASSERT_EQ(lines.size(), 14u);
    lines.erase(lines.begin(), lines.begin() + 3); // start-up lines
    EXPECT_EQ(calls(lines),
              (std::vector<std::string>{"WaypointReached", "WaypointReached", "WaypointReached",
                                        "CommonFileInput", "CommonFileCreate", "CommonCommandStart",
                                        "CommonCommandEnd", "CommonCommandInvoked", "CommonCommandInvoked",
                                        "OnCrash", "DisplayOptInDialog"}));
    EXPECT_EQ(lines[0]["waypoint"]["states"][0]["attributes"][0],
              json::parse(R"({"name":"QDX.Count","type":"int64","value":12})"));
    EXPECT_EQ(lines[1]["waypoint"], json::parse(R"({"name":"Dummy","states":[]})"));
    EXPECT_TRUE(lines[2]["waypoint"].is_null());
    EXPECT_EQ(lines[3]["args"], json::parse(R"({"file":"shp","size":99,"flag":false,
        "numbers":[-1,-1,-1,-1,-1,-1,-1,-1],"texts":[null,"x",null]})"));
    // Empty texts differ by call: CommonFileCreate passes "" on as it is, while CommonFileInput
    // above turns it into null.
    EXPECT_EQ(lines[4]["args"]["texts"], json::parse(R"(["","b"])"));
    EXPECT_EQ(lines[5]["args"], json::parse(R"({"command":"ID_Cmd","value":5})"));
    EXPECT_EQ(lines[6]["args"], json::parse(R"({"command":"ID_Cmd"})"));
    EXPECT_EQ(lines[7]["args"], json::parse(R"({"command":"","value":1024})"));
    EXPECT_EQ(lines[8]["args"], json::parse(R"({"command":"ID_Ribbon","value":1024})"));
    EXPECT_EQ(lines[9]["args"], json::parse(R"({"code":11,"values":[1,-2]})"));
    EXPECT_EQ(lines[10]["args"]["force"], false);
}

TEST_F(UXRLoggerTest, ConcurrentCountsAreNeverLost)
{
    initialize();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10000; ++i) {
                UXRLogger::LogUsage(UXRLogger::PublishModel);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The threads are joined first, so all 8 * 10000 = 80000 increments come before the report; an
    // increment lost between threads would lower the total.
    UXRLogger::UnInitialize();
    EXPECT_EQ(statistics(), (std::vector<std::vector<int64_t>>{zerosWith(UXRLogger::PublishModel, 80000)}));
}
