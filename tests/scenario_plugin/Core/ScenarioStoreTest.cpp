/*
 * Drives the scenario store through its public calls and checks the result on both sides: what the
 * store then holds, and what lies on disk as Scenarios.json, the older Scenarios.xml and the
 * copies set aside. A test usually puts a file in place, binds a model with initialize(), and
 * compares names, values, log lines or raw bytes. The store is one shared instance, and binding
 * reads while unbinding saves, so the order of write(), initialize() and the checks decides what
 * each test proves. Saves are also traced in the model's undo log, read straight from its SQLite
 * database.
 */
#include "scenario_plugin/Core/ScenarioManager.h"

#include "YMR_Core/Log.h"
#include "support/CoreModelFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using kvo::Scenario;
using kvo::ScenarioManager;

// Gives each test a new model but the same store instance. The store is bound by the test itself,
// not by SetUp(), so that a test can place its files first. TearDown() leaves the store unbound
// for the next test.
class ScenarioStore : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        ymrtest::ModelFixture::SetUp();
        model = createModel();
        // A fatal failure here ends SetUp() and keeps the test body from running, so the tests may
        // use the model without checking it again.
        ASSERT_TRUE(model);
        folder = QString::fromStdWString(model->getUnverDataFolder());
        // QFile does not create parent folders, and tests write their input files before the store
        // has been bound and could have made the folder itself.
        QDir().mkpath(folder);
    }
    // Runs even when SetUp() stopped early. Without it the single store would carry its scenarios,
    // and a pointer to a destroyed model, into the next test.
    void TearDown() override
    {
        // Unbinding saves into the model: it has to happen while the model lives.
        store()->initialize(nullptr);
    }
    static ScenarioManager* store() { return ScenarioManager::Instance(); }
    // The name is appended directly, so the folder has to end with a separator.
    QString jsonPath() const { return folder + "Scenarios.json"; }
    QString xmlPath() const { return folder + "Scenarios.xml"; }
    // Replaces the whole file, since WriteOnly truncates, and the bytes are on disk once the local
    // QFile closes on return. A failed assertion leaves this helper but not the calling test.
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened gives the same empty result as an empty file, so tests that
    // care about the difference ask QFile::exists() as well.
    QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Walks down to the array under "Scenarios" and "Scenario". Qt turns each absent or mistyped
    // step into an empty value, so an absent or unparsable file yields an empty array instead of
    // an error.
    QJsonArray storedItems()
    {
        return QJsonDocument::fromJson(read(jsonPath()))
            .object()["Scenarios"]
            .toObject()["Scenario"]
            .toArray();
    }
    // Collects the names in the order the store hands them out, which the tests compare as it is.
    // Each name is copied into a string, so the result does not depend on how long the store's
    // pointers stay valid.
    std::vector<std::wstring> names()
    {
        struct Names : kvo::IEnumerate<const wchar_t*>
        {
            std::vector<std::wstring> all;
            bool operator()(const wchar_t* name) override
            {
                all.emplace_back(name);
                return true;
            }
        } sink;
        store()->getScenarios(sink);
        return sink.all;
    }
    // Rebinds the store to the model so that it reads the file again.
    void reload()
    {
        // Binding the model that is already bound does not read the file again, so it must be
        // unbound first. Unbinding saves, which means the file read next is the one the store has
        // just written, not one a test put there while it was bound.
        store()->initialize(nullptr);
        store()->initialize(model.get());
    }
    // Rows of the model's undo log with that step name, read from the database file.
    int undoSteps(const char* name)
    {
        sqlite3* db = nullptr;
        // Stays -1 when the database cannot be opened or queried, which keeps a failed read apart
        // from a log with 0 matching steps.
        int count = -1;
        if (sqlite3_open_v2(kvo::W2U(modelPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM UndoSteps WHERE Name = ?", -1, &st, nullptr) ==
                SQLITE_OK) {
                // SQLITE_STATIC means SQLite does not copy the text, so the name has to outlive
                // the statement, which is finalized before this function returns.
                sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    count = sqlite3_column_int(st, 0);
                }
            }
            sqlite3_finalize(st);
        }
        // SQLite can hand out a connection even when opening fails, so the close stands outside
        // the success branch. Closing or finalizing a null pointer does nothing.
        sqlite3_close(db);
        return count;
    }

    // The store is given the bare pointer from get(), so this member is what keeps the model alive
    // while it is bound.
    kvo::api::CoreCityModelPtr model;
    QString folder;
};

TEST_F(ScenarioStore, LegacyXmlAloneBecomesJson)
{
    // The extent has a blank after its first comma and the description an XML entity, so the
    // checks below cover number splitting and unescaping. "0, 0,10,20" must become min (0, 0) and
    // max (10, 20).
    write(xmlPath(), "<Scenarios Version=\"1.0\">"
                     "<Scenario name=\"A\" Extent=\"0, 0,10,20\" TileSize=\"150\" LevelOfDetail=\"High\""
                     " EnableITunes=\"true\" Description=\"old &amp; good\"/>"
                     "<Scenario name=\"B\" Extent=\"1,2\"/>"
                     "</Scenarios>");
    store()->initialize(model.get());
    // Binding alone converts: the JSON exists and the XML is gone before any explicit save.
    EXPECT_FALSE(QFile::exists(xmlPath()));
    ASSERT_TRUE(QFile::exists(jsonPath()));
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), names());
    const auto a = store()->getScenario(L"A");
    ASSERT_TRUE(a && a->getRegion());
    const ymr::BBox2d box = a->getRegion()->GetBBox2d();
    EXPECT_EQ(0.0, box.min[0]);
    EXPECT_EQ(0.0, box.min[1]);
    EXPECT_EQ(10.0, box.max[0]);
    EXPECT_EQ(20.0, box.max[1]);
    EXPECT_EQ(150.0, a->getTileSize());
    EXPECT_EQ(kvo::GeneratorLOD_High, a->getLoD());
    EXPECT_TRUE(a->enableITunesPackage());
    EXPECT_EQ(L"old & good", a->getDescription());
    // Fewer than four numbers: an empty area rather than a made-up one.
    EXPECT_TRUE(store()->getScenario(L"B")->getRegion()->GetBBox2d().isEmpty());
}

TEST_F(ScenarioStore, LegacyXmlBesideJsonNeverOverwritesIt)
{
    const QByteArray json = R"({"Scenarios": {"Version": "1.1", "Scenario": [{"Name": "Current"}]}})";
    write(jsonPath(), json);
    write(xmlPath(), "<Scenarios><Scenario name=\"Stale\"/></Scenarios>");
    store()->initialize(model.get());
    EXPECT_EQ((std::vector<std::wstring>{L"Current"}), names());
    // Comparing bytes rather than parsed content shows that binding did not even reformat the
    // existing file.
    EXPECT_EQ(json, read(jsonPath()));
    EXPECT_FALSE(QFile::exists(xmlPath()));
    // The old XML is moved to a ".bak" name with its content, not deleted as after a conversion.
    EXPECT_EQ(read(xmlPath() + ".bak").contains("Stale"), true);
}

TEST_F(ScenarioStore, UnreadableLegacyXmlIsKept)
{
    write(xmlPath(), "<Scenarios><Scenario name=");
    ymrtest::LogCapture capture;
    store()->initialize(model.get());
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(QFile::exists(xmlPath()));
    // Checked while the model is still bound, because unbinding saves and could create this file.
    EXPECT_FALSE(QFile::exists(jsonPath()));
    EXPECT_TRUE(capture.contains(kvo::log::Warn, "Unable to read \"Scenarios.xml\" configuration file"));
}

TEST_F(ScenarioStore, AddRenameDeleteSaveReload)
{
    store()->initialize(model.get());
    auto plan = std::make_shared<Scenario>();
    // The box is filled in a lambda called on the spot, since its corners are set number by
    // number. The store writes the region as a polygon, and the comparison after the reload shows
    // that nothing is lost on the way.
    plan->setRegion(kvo::GeometryBuffer::FromBBox([] {
        ymr::BBox2d b;
        b.min[0] = 1;
        b.min[1] = 2;
        b.max[0] = 3.5;
        b.max[1] = 4;
        return b;
    }()));
    plan->setTileSize(75.5);
    plan->setMaxImageSize(1024);
    plan->setLoD(kvo::GeneratorLOD_Low);
    // Deliberately not in ascending order: a store that sorted the ids would give 1, 4 and fail
    // the checks below.
    plan->setTimelineStoryboards({4, 1});
    plan->setTimelineAutoPlayStoryboard(1);
    plan->setTerrainLock(Scenario::AboveTerrain);
    plan->setWatermarkOverride(true);
    plan->enableITunesPackage(true);
    plan->setDescription(L"Hafen – Süd");
    plan->setHomePosition({{{1.5, -2, 3}}}, {{{4, 5, 6.25}}});
    plan->setHomeThumbnail("iVBORw0KGgo=");
    // Zeta goes in first yet is expected last, so the stored order follows the names and not the
    // order of adding. Of the three scenarios added, one is renamed and one deleted, which leaves
    // Plan and Zeta.
    ASSERT_TRUE(store()->addScenario(L"Zeta", std::make_shared<Scenario>()));
    ASSERT_TRUE(store()->addScenario(L"Draft", plan));
    ASSERT_TRUE(store()->addScenario(L"Gone", std::make_shared<Scenario>()));
    ASSERT_TRUE(store()->renameScenario(L"Draft", L"Plan"));
    ASSERT_TRUE(store()->deleteScenario(L"Gone"));
    ASSERT_TRUE(store()->saveScenarios());
    // A failed database read gives -1 and so fails here too.
    EXPECT_GE(undoSteps("Scenarios changed"), 1);

    const QByteArray text = read(jsonPath());
    EXPECT_TRUE(text.contains("\r\n\t")) << "tab indentation and CRLF line ends";
    const QJsonArray items = storedItems();
    ASSERT_EQ(2, items.size());
    EXPECT_EQ("Plan", items[0].toObject()["Name"].toString());
    EXPECT_EQ("Zeta", items[1].toObject()["Name"].toString());

    // Key order of the first item as written, read off the text.
    const int end = text.indexOf("\"Name\": \"Zeta\"");
    QStringList keys;
    // Four tabs are the depth of a scenario's own keys: one for the root's content, one for
    // "Scenarios", one for the list and one for the item. Keys inside RegionGeometry or
    // HomePosition are indented further and do not match.
    QRegularExpression key("\\r\\n\\t\\t\\t\\t\"([A-Za-z]+)\":");
    // The text is cut as bytes before it is decoded, because the position was found in bytes and
    // "ü" takes two of them in UTF-8. Should another key ever precede Zeta's name, it would turn
    // up at the end of this list.
    for (auto it = key.globalMatch(QString::fromUtf8(text.left(end))); it.hasNext();) {
        keys << it.next().captured(1);
    }
    // The order has to come from the text, as QJsonObject sorts its keys and would hide it. The
    // list also proves that keys with default values are written, which a lookup returning an
    // empty value could not.
    EXPECT_EQ(QStringList({"Name",
                           "RegionGeometry",
                           "TileSize",
                           "MaxTextureSize",
                           "ReelcastSequences",
                           "ReelcastAutoPlaySequenceID",
                           "TimelineStoryboards",
                           "TimelineAutoPlayStoryboardID",
                           "LevelOfDetail",
                           "TerrainLock",
                           "OverrideWatermarks",
                           "OpenInBrowser",
                           "ShowFilesAfterPublishing",
                           "EnableITunes",
                           "EnableWeb",
                           "LastSaveDirectory",
                           "LastSaveQMSZ",
                           "LastEditDate",
                           "LastSaveUserName",
                           "Description",
                           "Proposal",
                           "HomePosition"}),
              keys);

    const QJsonObject p = items[0].toObject();
    EXPECT_EQ(75.5, p["TileSize"].toDouble());
    EXPECT_EQ(1024, p["MaxTextureSize"].toInt());
    EXPECT_EQ("Low", p["LevelOfDetail"].toString());
    EXPECT_EQ("AboveTerrain", p["TerrainLock"].toString());
    EXPECT_EQ(
        QJsonArray({QJsonObject{{"TimelineStoryboardID", 4}}, QJsonObject{{"TimelineStoryboardID", 1}}}),
        p["TimelineStoryboards"].toArray());
    EXPECT_EQ(QJsonArray(), p["ReelcastSequences"].toArray());
    // -1 stands for no sequence chosen; the plan never set one.
    EXPECT_EQ(-1, p["ReelcastAutoPlaySequenceID"].toInt());
    EXPECT_EQ(1, p["TimelineAutoPlayStoryboardID"].toInt());
    EXPECT_EQ(QString::fromUtf8("Hafen – Süd"), p["Description"].toString());
    EXPECT_EQ(QJsonArray({1.5, -2, 3}), p["HomePosition"].toObject()["CamPosition"].toArray());
    EXPECT_EQ("Polygon", p["RegionGeometry"].toObject()["type"].toString());
    EXPECT_FALSE(text.contains("iVBORw0KGgo")) << "the thumbnail is not stored";
    // The default record carries no home position.
    EXPECT_FALSE(items[1].toObject().contains("HomePosition"));

    reload();
    EXPECT_EQ((std::vector<std::wstring>{L"Plan", L"Zeta"}), names());
    const auto back = store()->getScenario(L"Plan");
    ASSERT_TRUE(back);
    // Compares pointers: a different object means the values below come from the file and not from
    // the instance added above.
    EXPECT_NE(plan, back);
    EXPECT_EQ(*plan->getRegion(), *back->getRegion());
    EXPECT_EQ(75.5, back->getTileSize());
    EXPECT_EQ(1024u, back->getMaxImageSize());
    EXPECT_EQ(kvo::GeneratorLOD_Low, back->getLoD());
    EXPECT_EQ((std::vector<uint64_t>{4, 1}), back->getTimelineStoryboards().values());
    EXPECT_EQ(1, back->getTimelineAutoPlayStoryboard());
    EXPECT_EQ(Scenario::AboveTerrain, back->getTerrainLock());
    EXPECT_TRUE(back->getWatermarkOverride());
    EXPECT_TRUE(back->enableITunesPackage());
    EXPECT_EQ(L"Hafen – Süd", back->getDescription());
    EXPECT_TRUE(back->isHomePositionInitialized());
    EXPECT_EQ(6.25, back->getCameraLookAt()[2]);
    EXPECT_TRUE(back->getHomeThumbnail().empty());
    EXPECT_FALSE(store()->getScenario(L"Zeta")->isHomePositionInitialized());
}

TEST_F(ScenarioStore, RefusedCallsChangeNothing)
{
    store()->initialize(model.get());
    ASSERT_TRUE(store()->addScenario(L"A", std::make_shared<Scenario>()));
    ASSERT_TRUE(store()->addScenario(L"B", std::make_shared<Scenario>()));
    // Kept to show at the end that the refused renames left the very same object under its name.
    const auto a = store()->getScenario(L"A");
    ymrtest::LogCapture capture;
    // The calls run while this array is being initialized, from top to bottom, so all nine are
    // over before the loop starts. The loop then only compares results and searches the messages
    // collected from all of them.
    struct Case
    {
        const char* what;
        bool result;
        const char* logged;
    } cases[] = {
        {"rename A to A", store()->renameScenario(L"A", L"A"), "A scenario named 'A' already exists."},
        {"rename A to B", store()->renameScenario(L"A", L"B"), "A scenario named 'B' already exists."},
        {"rename absent", store()->renameScenario(L"C", L"D"),
         "Could not rename scenario: A scenario named 'C' doesn't exists."},
        {"rename to bad name", store()->renameScenario(L"A", L"../A"), "Could not add scenario '../A'"},
        {"add empty", store()->addScenario(L"", std::make_shared<Scenario>()),
         "Could not add scenario: A scenario needs to have a name."},
        {"add taken", store()->addScenario(L"A", std::make_shared<Scenario>()),
         "Could not add scenario: A scenario named 'A' already exists."},
        {"add bad name", store()->addScenario(L"a/b", std::make_shared<Scenario>()),
         "Could not add scenario 'a/b'"},
        {"add long name", store()->addScenario(std::wstring(64, L'x'), std::make_shared<Scenario>()),
         "at most 63 characters"},
        {"delete absent", store()->deleteScenario(L"C"),
         "Could not delete scenario: A scenario named 'C' doesn't exists."},
    };
    // Two limits are worth noting: a name of 64 characters is one over the 63 allowed, and
    // renaming A to A is refused because the name counts as taken even by its own scenario.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.result);
        EXPECT_TRUE(capture.contains(kvo::log::Error, c.logged));
    }
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), names());
    EXPECT_EQ(a, store()->getScenario(L"A"));
    EXPECT_FALSE(store()->getScenario(L"C"));
}

TEST_F(ScenarioStore, SavingWithoutModelOrWriterFails)
{
    ymrtest::LogCapture capture;
    // Holds because every test's TearDown() unbinds the shared store.
    ASSERT_FALSE(store()->boundModel());
    EXPECT_FALSE(store()->saveScenarios());
    EXPECT_TRUE(capture.contains(kvo::log::Error, "Could not save scenarios: No active model available."));

    store()->initialize(model.get());
    EXPECT_TRUE(store()->saveScenarios());
    EXPECT_EQ(QJsonArray(), storedItems()) << "an empty store is written as an empty list";
    // Taken after the successful save, as the count to which the failing save must add nothing.
    const int steps = undoSteps("Scenarios changed");

    // A folder in the file's place: the writer fails, and so does the save, without an undo step.
    QFile::remove(jsonPath());
    ASSERT_TRUE(QDir().mkpath(jsonPath()));
    EXPECT_FALSE(store()->saveScenarios());
    EXPECT_EQ(steps, undoSteps("Scenarios changed"));
    // TearDown() unbinds and thereby saves once more, so the path is cleared for a regular file.
    QDir(jsonPath()).removeRecursively();
}

TEST_F(ScenarioStore, BindingTheSameModelAgainNeitherSavesNorReloads)
{
    store()->initialize(model.get());
    ASSERT_TRUE(store()->addScenario(L"Unsaved", std::make_shared<Scenario>()));
    // Either kind of extra work would show: a reload would lose "Unsaved", which is in no file
    // yet, and a save would create the JSON.
    store()->initialize(model.get());
    EXPECT_TRUE(store()->isScenario(L"Unsaved"));
    EXPECT_FALSE(QFile::exists(jsonPath()));
    // Unbinding saves.
    store()->initialize(nullptr);
    // Unbinding also empties the store, so the scenario now lives in the file alone.
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(1, storedItems().size());
}

TEST_F(ScenarioStore, ReadingFallsBackPerKey)
{
    struct Case
    {
        const char* what;
        const char* file;
        std::vector<std::wstring> names;
        // Left out in the cases that expect no particular warning; it is then null and the loop
        // skips the check.
        const char* warning;
    } cases[] = {
        {"one object", R"({"Scenarios": {"Scenario": {"Name": "Solo"}}})", {L"Solo"}},
        {"repeated name",
         R"({"Scenarios": {"Scenario": [{"Name": "A"}, {"Name": "A", "TileSize": 5}]}})",
         {L"A"}},
        {"nameless, null and bad names",
         R"({"Scenarios": {"Scenario": [null, {"TileSize": 5}, {"Name": ".."}, {"Name": "x/y"},)"
         R"( {"Name": ""}, {"Name": "Ok"}]}})",
         {L"Ok"}},
        {"no Scenarios",
         R"({"Other": 1})",
         {},
         "Invalid scenario document: \"Scenarios\" element is missing"},
        {"not JSON", "{", {}, "Invalid scenario document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the file is written, since a bound store would save over the case's
        // text on its way out.
        store()->initialize(nullptr);
        write(jsonPath(), c.file);
        ymrtest::LogCapture capture;
        store()->initialize(model.get());
        EXPECT_EQ(c.names, names());
        if (c.warning) {
            EXPECT_TRUE(capture.contains(kvo::log::Warn, c.warning));
        }
        // Unbinding rewrites the file: start the next case from its own text.
        store()->initialize(nullptr);
    }
}

// A store file cut short (a copy or a sync that stopped) or written as something else was read as
// an empty store, and the next save, at the latest when the document closed, wrote that empty
// store over it: every scenario in it was gone. It goes aside, byte for byte, instead.
TEST_F(ScenarioStore, AnUnreadableStoreIsKeptAside)
{
    // The first case drops the last 9 bytes, which are work"}]}} and so leaves the text ending
    // inside an open string. The second case is valid JSON, but without the "Scenarios" element.
    const QByteArray whole = R"({"Scenarios": {"Version": "1.1", "Scenario": [{"Name": "Harbour"}, )"
                             R"({"Name": "Old town", "Description": "two years of work"}]}})";
    struct Case
    {
        const char* what;
        QByteArray file;
        const char* warning;
        // Both cases share one folder, so the second finds the first name taken and gets the
        // suffix 1. Their order therefore matters.
        QString aside;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 9), "Invalid scenario document", "Scenarios.json.unreadable"},
        {"no store", R"({"Scenario": [{"Name": "Harbour"}]})", "\"Scenarios\" element is missing",
         "Scenarios.json.unreadable1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(jsonPath(), c.file);
        ymrtest::LogCapture capture;
        store()->initialize(model.get());
        EXPECT_TRUE(names().empty());
        EXPECT_TRUE(capture.contains(kvo::log::Warn, c.warning));
        EXPECT_TRUE(capture.contains(kvo::log::Warn, "is kept as"));
        // Gives the store something to save on unbinding, the moment at which the original content
        // could be overwritten.
        ASSERT_TRUE(store()->addScenario(L"New", std::make_shared<Scenario>()));
        store()->initialize(nullptr);
        // Read after that save, so equal bytes show that the copy survived it.
        EXPECT_EQ(c.file, read(folder + c.aside));
        EXPECT_EQ(1, storedItems().size()) << "the store goes on in a file of its own";
    }
    reload();
    EXPECT_EQ((std::vector<std::wstring>{L"New"}), names());
}

// The model open twice (two members on a shared folder, or two windows): each store saves all it
// holds, and the last save dropped what the other had saved since this one read the file.
TEST_F(ScenarioStore, AVersionSavedByAnotherWriterIsKeptBesideTheStore)
{
    write(jsonPath(), R"({"Scenarios": {"Scenario": [{"Name": "Shared"}]}})");
    store()->initialize(model.get());
    ASSERT_TRUE(store()->addScenario(L"Mine", std::make_shared<Scenario>()));
    const QByteArray theirs = R"({"Scenarios": {"Scenario": [{"Name": "Shared"}, {"Name": "Theirs"}]}})";
    // Plays the other writer: the file changes while the store is bound and still holds what it
    // read before.
    write(jsonPath(), theirs);
    ymrtest::LogCapture capture;
    // The conflict does not make the save fail. The other writer's bytes move to the ".conflict"
    // file, and the store's own two scenarios take the main name; the two lists are not merged.
    ASSERT_TRUE(store()->saveScenarios());
    EXPECT_EQ(theirs, read(jsonPath() + ".conflict"));
    EXPECT_TRUE(capture.contains(kvo::log::Warn, "was changed by another writer since it was read"));
    EXPECT_EQ(2, storedItems().size()) << "Shared and Mine";

    // Saving again over its own file keeps nothing more aside.
    ASSERT_TRUE(store()->saveScenarios());
    store()->initialize(nullptr);
    // Two more saves have happened by now, one explicit and one from unbinding. A store that did
    // not remember its own last write would have set further copies aside.
    EXPECT_EQ(QStringList({"Scenarios.json", "Scenarios.json.conflict"}),
              QDir(folder).entryList({"Scenarios.json*"}, QDir::Files, QDir::Name));
}

TEST_F(ScenarioStore, InvalidValuesKeepDefaults)
{
    // Each record breaks values in another way: zero as the boundary, negatives, a wrong type, and
    // "high", which fails because the level names are case-sensitive. "Good" proves that valid
    // values in the same file still get through.
    write(jsonPath(), R"({"Scenarios": {"Scenario": [
        {"Name": "Zero", "TileSize": 0, "MaxTextureSize": 0, "LevelOfDetail": "high", "TerrainLock": "Above"},
        {"Name": "Negative", "TileSize": -10, "MaxTextureSize": -1, "LevelOfDetail": 7},
        {"Name": "Text", "TileSize": "wide", "TimelineStoryboards": [{"TimelineStoryboardID": -1},
            {"TimelineStoryboardID": 3}, {}], "TimelineAutoPlayStoryboardID": -9,
         "HomePosition": {"CamPosition": [1, "x", 3], "CamLookAt": [1, 2]}},
        {"Name": "Good", "TileSize": 12.5, "MaxTextureSize": 512, "LevelOfDetail": "High"}]}})");
    ymrtest::LogCapture capture;
    store()->initialize(model.get());
    for (const wchar_t* name : {L"Zero", L"Negative", L"Text"}) {
        SCOPED_TRACE(QString::fromWCharArray(name).toStdString());
        const auto s = store()->getScenario(name);
        ASSERT_TRUE(s);
        // 200, 256 and Medium are the defaults, so one bad value costs neither the record nor its
        // neighbours.
        EXPECT_EQ(200.0, s->getTileSize());
        EXPECT_EQ(256u, s->getMaxImageSize());
        EXPECT_EQ(kvo::GeneratorLOD_Medium, s->getLoD());
    }
    EXPECT_TRUE(capture.contains(kvo::log::Warn, "the tile size 0 is not above 0"));
    EXPECT_TRUE(capture.contains(kvo::log::Warn, "the texture size -1 is not above 0"));
    EXPECT_EQ(Scenario::None, store()->getScenario(L"Zero")->getTerrainLock());
    const auto text = store()->getScenario(L"Text");
    // Of the three entries, the one with id -1 and the one without an id are dropped, and 3 stays.
    EXPECT_EQ((std::vector<uint64_t>{3}), text->getTimelineStoryboards().values());
    EXPECT_EQ(-1, text->getTimelineAutoPlayStoryboard());
    EXPECT_TRUE(text->isHomePositionInitialized());
    // A list of three is read number by number: [1, "x", 3] keeps its 3 and gets 0 for the text.
    // The look-at list has two entries and is rejected as a whole, so even its first number is not
    // used.
    EXPECT_EQ(3.0, text->getCameraPosition()[2]);
    EXPECT_EQ(0.0, text->getCameraPosition()[1]);
    EXPECT_EQ(0.0, text->getCameraLookAt()[0]) << "not three numbers: the point stays at the origin";
    const auto good = store()->getScenario(L"Good");
    EXPECT_EQ(12.5, good->getTileSize());
    EXPECT_EQ(512u, good->getMaxImageSize());

    // A level of detail outside 0..2 is not written and reads back as the default.
    good->setLoD(static_cast<kvo::GeneratorLOD>(7));
    ASSERT_TRUE(store()->saveScenarios());
    reload();
    // The scenario was High before, so Medium can only be the default and not a leftover of the
    // old value.
    EXPECT_EQ(kvo::GeneratorLOD_Medium, store()->getScenario(L"Good")->getLoD());
}

} // namespace
