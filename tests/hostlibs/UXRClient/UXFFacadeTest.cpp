#include "UXRClient/UXFFacade.h"
#include "UXRClient/UXFAttribute.h"
#include "UXRClient/UXFState.h"
#include "UXRClient/UXFWaypoint.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

using nlohmann::json;

namespace {

class UXFFacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("YMR_UXR_LOG", logPath().toUtf8());
    }
    void TearDown() override
    {
        UXFFacade::Uninitialize(nullptr);
        qunsetenv("YMR_UXR_LOG");
    }

    QString logPath() const { return m_dir.filePath(QStringLiteral("sub/usage.jsonl")); }
    std::wstring configPath() const { return m_dir.filePath(QStringLiteral("wpqconfig.xml")).toStdWString(); }

    void writeConfig(const char* content) const
    {
        QFile file(QString::fromStdWString(configPath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void initialize(const wchar_t* config = nullptr)
    {
        UXFFacade::Initialize(UXFWaypoint::Create(L"COMMON.STARTUP"), config, L"/app/mapfile.mlm", nullptr, 1,
                              2u, 3, 4, 0, L"B");
    }

    static std::vector<json> recorded()
    {
        std::vector<json> lines;
        for (const auto& line : UXFFacade::RecordedLines()) {
            lines.push_back(json::parse(line));
        }
        return lines;
    }

    QTemporaryDir m_dir;
};

UXFWaypoint* waypointWithAllTypes()
{
    UXFWaypoint* waypoint = UXFWaypoint::Create(L"QDX.DataImported");
    UXFState* state = UXFState::Create(L"QDX.DataImported_State");
    state->AddAttribute(UXFAttribute::Create(L"flag", true));
    state->AddAttribute(UXFAttribute::Create(L"min", std::numeric_limits<int64_t>::min()));
    state->AddAttribute(UXFAttribute::Create(L"ratio", 0.25));
    state->AddAttribute(UXFAttribute::Create(L"text", L"Stra\u00dfe"));
    state->AddAttribute(UXFAttribute::Create(L"none", static_cast<const wchar_t*>(nullptr)));
    state->AddAttribute(UXFAttribute::Create(nullptr, true)); // no name: the client makes none
    state->AddAttribute(nullptr);
    waypoint->AddState(state);
    return waypoint;
}

} // namespace

TEST_F(UXFFacadeTest, RecordsEachCallAsOneJsonLineWithArgumentsAndWaypoint)
{
    EXPECT_FALSE(UXFFacade::IsUXRClientInitialized());
    UXFFacade::WaypointReached(UXFWaypoint::Create(L"before")); // not initialised: dropped

    initialize();
    EXPECT_TRUE(UXFFacade::IsUXRClientInitialized());
    EXPECT_TRUE(UXFFacade::IsUXRClientActive());
    EXPECT_EQ(UXFFacade::LogFilePath(), logPath().toStdWString());

    UXFFacade::WaypointReached(waypointWithAllTypes());
    UXFFacade::CommonFileInput(L"sqlite", 1234, false, -1, -1, -1, -1, -1, -1, -1, 7, nullptr, L"t2", nullptr,
                               UXFWaypoint::Create(L"Dummy"));
    UXFFacade::CommonCommandInvoked(L"ID_Publish", 1024, nullptr);
    UXFFacade::OnCrash(nullptr, 0xC0000005u, -1, 2);
    UXFFacade::Uninitialize(UXFWaypoint::Create(L"COMMON.SHUTDOWN"));
    EXPECT_FALSE(UXFFacade::IsUXRClientInitialized());
    EXPECT_FALSE(UXFFacade::IsUXRClientActive());
    UXFFacade::WaypointReached(UXFWaypoint::Create(L"after")); // stopped: dropped

    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::string> calls;
    for (const auto& line : lines) {
        calls.push_back(line.at("call"));
        EXPECT_FALSE(line.at("time").get<std::string>().empty());
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"Initialize", "WaypointReached", "CommonFileInput",
                                               "CommonCommandInvoked", "OnCrash", "Uninitialize"}));

    EXPECT_EQ(lines[0]["waypoint"], json::parse(R"({"name":"COMMON.STARTUP","states":[]})"));
    EXPECT_EQ(lines[0]["args"], json::parse(R"({"configFile":null,"mapFile":"/app/mapfile.mlm","textC":null,
        "d":1,"e":2,"f":3,"g":4,"mode":0,"textB":"B"})"));

    EXPECT_EQ(lines[1]["waypoint"], json::parse(R"({"name":"QDX.DataImported","states":[
        {"name":"QDX.DataImported_State","attributes":[
            {"name":"flag","type":"bool","value":true},
            {"name":"min","type":"int64","value":-9223372036854775808},
            {"name":"ratio","type":"double","value":0.25},
            {"name":"text","type":"string","value":"Stra\u00dfe"},
            {"name":"none","type":"string","value":""}]}]})"));

    EXPECT_EQ(lines[2]["args"], json::parse(R"({"file":"sqlite","size":1234,"flag":false,
        "numbers":[-1,-1,-1,-1,-1,-1,-1,7],"texts":[null,"t2",null]})"));
    EXPECT_EQ(lines[3]["args"], json::parse(R"({"command":"ID_Publish","value":1024})"));
    EXPECT_TRUE(lines[3]["waypoint"].is_null());
    EXPECT_EQ(lines[4]["args"], json::parse(R"({"code":3221225477,"values":[-1,2]})"));
    EXPECT_EQ(lines[5]["waypoint"]["name"], "COMMON.SHUTDOWN");

    const QFileInfo file(logPath());
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(UXFFacadeTest, ConfigurationSwitchesDecideWhetherTheClientRecords)
{
    struct Case
    {
        const char* name;
        const char* config; // null: no configuration file
        bool active;
        bool warns;
    } cases[] = {
        {"no file", nullptr, true, false},
        {"both on", R"(<wpqconfig enabled="true" optIn="1"/>)", true, false},
        {"attributes missing", "<wpqconfig/>", true, false},
        {"disabled", R"(<wpqconfig enabled="false"/>)", false, false},
        {"opted out", R"(<wpqconfig optIn="0"/>)", false, false},
        {"unknown value", R"(<wpqconfig enabled="yes"/>)", false, true},
        {"other root", R"(<config enabled="true"/>)", false, true},
        {"malformed", R"(<wpqconfig enabled="true")", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logPath());
        QFile::remove(QString::fromStdWString(configPath()));
        if (c.config) {
            writeConfig(c.config);
        }
        ymrtest::LogCapture capture;
        initialize(configPath().c_str());
        UXFFacade::DisplayOptInDialog(nullptr, true);
        UXFFacade::WaypointReached(UXFWaypoint::Create(L"QDX.Something"));
        EXPECT_TRUE(UXFFacade::IsUXRClientInitialized());
        EXPECT_EQ(UXFFacade::IsUXRClientActive(), c.active);
        EXPECT_EQ(capture.contains("configuration"), c.warns);
        UXFFacade::Uninitialize(UXFWaypoint::Create(L"COMMON.SHUTDOWN"));
        EXPECT_EQ(recorded().size(), c.active ? 4u : 0u);
    }
}

TEST_F(UXFFacadeTest, CheckPrevCloseStatusTellsWhetherTheLastSessionWasUninitialized)
{
    const QString marker = logPath() + QStringLiteral(".running");
    initialize();
    EXPECT_TRUE(QFileInfo::exists(marker));
    UXFFacade::CheckPrevCloseStatus(nullptr, L"A");
    UXFFacade::Uninitialize(nullptr);
    EXPECT_FALSE(QFileInfo::exists(marker));

    // A session that never reached Uninitialize leaves its marker behind.
    QFile(marker).open(QIODevice::WriteOnly);
    initialize();
    UXFFacade::CheckPrevCloseStatus(nullptr, L"A");

    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["args"], json::parse(R"({"text":"A","previousClosed":true})"));
    EXPECT_EQ(lines[4]["args"], json::parse(R"({"text":"A","previousClosed":false})"));
}
