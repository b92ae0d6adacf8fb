#include "TestImport.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Generator/MatrixTransform.h"

#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>

using namespace ymrtest;
using kvo::api::DataImporter;

namespace {

class DataImporterTest : public ImportFixture
{
protected:
    // After a first run of two rows: the data source's resource folder and a staged folder beside
    // it holding obj/<file> ("staged"), which a committed mark of the run's token may then name.
    struct Staged
    {
        std::shared_ptr<TestImportConfig> config;
        std::wstring folder;
        std::wstring staged;
        std::wstring marked;
        std::string token = "0123456789abcdef0123456789abcdef";
    };
    Staged stageAfterFirstRun(const std::wstring& file)
    {
        Staged s;
        writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}});
        s.config = makeConfig();
        run(*s.config);
        s.folder = s.config->getAbsResourcePath();
        s.staged = s.folder.substr(0, s.folder.size() - 1) + L".staging";
        s.marked = L"Resources/Test Data/" + std::wstring(s.config->guid());
        EXPECT_TRUE(kvo::File::CheckCreateDirectory(s.staged + L"/obj/"));
        writeFile(s.staged + L"/obj/" + file, "staged");
        return s;
    }
};

int64_t countWhere(kvo::Database* db, const std::wstring& dataSourceId)
{
    kvo::CityObject objects(db, L"Buildings");
    const fdo::Expression f = kvo::CityObject::CreateFilterByDataSourceID(dataSourceId);
    return objects.queryCount(&f);
}

TEST_F(DataImporterTest, FirstRunRerunAndRunAfterDeletionsGiveTheCounts)
{
    writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}, {"", 3, 3}});
    auto config = makeConfig();

    EXPECT_EQ(run(*config), (Counts{3, 0, 0}));
    EXPECT_TRUE(config->hasBeenImported());
    EXPECT_GT(config->id(), 0);

    // Unchanged: objects with an external id update their rows; the one without is new.
    EXPECT_EQ(run(*config), (Counts{1, 2, 1}));
    EXPECT_EQ(countWhere(model->Db(), config->guid()), 3);

    // "b" deleted in the source, "c" new.
    writeSource(root + L"source.json", {{"a", 1, 1}, {"", 3, 3}, {"c", 4, 4}});
    EXPECT_EQ(run(*config), (Counts{2, 1, 2}));
    EXPECT_EQ(countWhere(model->Db(), config->guid()), 3);
    EXPECT_EQ(countWhere(model->Db(), DataImporter::InvalidMark(config->guid())), 0);

    ymr::BBox2d area;
    ASSERT_TRUE(config->import(&area, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(area.min[0], 1.0);
    EXPECT_EQ(area.max[1], 4.0);
}

// The undo step is written in the run's transaction: a run whose step cannot be recorded
// changes nothing, and every run that commits has its step.
TEST_F(DataImporterTest, UndoStepIsPartOfTheRun)
{
    writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}});
    auto config = makeConfig();
    const auto undoSteps = [&] {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(kvo::W2U(modelPath()).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM UndoSteps WHERE Name = 'Commit imported data.'", -1,
                           &stmt, nullptr);
        const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        return n;
    };
    auto* sqlite = dynamic_cast<fdo::DatabaseSqlite*>(model->Db()->GetPooledConnection());
    ASSERT_TRUE(sqlite);
    ASSERT_TRUE(sqlite->Execute("CREATE TRIGGER no_undo BEFORE INSERT ON UndoSteps "
                                "BEGIN SELECT RAISE(ABORT, 'the undo log is locked'); END"));
    bool ok = true;
    EXPECT_EQ(run(*config, &ok), (Counts{0, 0, 0}));
    EXPECT_FALSE(ok);
    EXPECT_EQ(countWhere(model->Db(), config->guid()), 0);
    EXPECT_NE(config->importError().find(L"undo step"), std::wstring::npos);
    EXPECT_EQ(undoSteps(), 0);

    ASSERT_TRUE(sqlite->Execute("DROP TRIGGER no_undo"));
    EXPECT_EQ(run(*config), (Counts{2, 0, 0}));
    EXPECT_EQ(undoSteps(), 1);
    // Without commit the run records no step.
    EXPECT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(undoSteps(), 1);
}

// A commit by external id updates every earlier row of that id at once; a second object of the
// same id then finds none left and becomes a new row.
TEST_F(DataImporterTest, RerunWithRepeatedExternalIds)
{
    writeSource(root + L"source.json", {{"d", 1, 1}, {"d", 2, 2}});
    auto config = makeConfig();
    EXPECT_EQ(run(*config), (Counts{2, 0, 0}));

    writeSource(root + L"source.json", {{"d", 1, 1}, {"d", 9, 9}});
    EXPECT_EQ(run(*config), (Counts{1, 2, 0}));
    EXPECT_EQ(countWhere(model->Db(), config->guid()), 3);
    EXPECT_EQ(config->queryExtent().min[0], 1.0);
    EXPECT_EQ(config->queryExtent().max[0], 9.0);

    writeSource(root + L"source.json", {{"d", 9, 9}});
    EXPECT_EQ(run(*config), (Counts{0, 3, 0}));
    EXPECT_EQ(config->queryExtent().min[0], 9.0);
}

TEST_F(DataImporterTest, TwoSourcesSideBySideStaySeparate)
{
    writeSource(root + L"a.json", {{"x", 1, 1}, {"y", 2, 2}});
    writeSource(root + L"b.json", {{"x", 5, 5}, {"y", 6, 6}});
    auto a = makeConfig(L"a.json");
    auto b = makeConfig(L"b.json");
    EXPECT_EQ(run(*a), (Counts{2, 0, 0}));
    EXPECT_EQ(run(*b), (Counts{2, 0, 0}));

    // b's run must neither take over a's rows of the same external ids nor delete them.
    writeSource(root + L"b.json", {{"x", 7, 7}});
    EXPECT_EQ(run(*b), (Counts{0, 1, 1}));
    EXPECT_EQ(countWhere(model->Db(), a->guid()), 2);
    EXPECT_EQ(countWhere(model->Db(), b->guid()), 1);
    EXPECT_EQ(a->queryExtent().max[0], 2.0);
    EXPECT_EQ(b->queryExtent().max[0], 7.0);
}

TEST_F(DataImporterTest, FailedCancelledAndThrowingRunsLeaveTheModelAsItWas)
{
    struct Case
    {
        const wchar_t* mode;
        int64_t after;
    } cases[] = {{L"fail", 0}, {L"fail", 2}, {L"cancel", 1}, {L"throw", 0}, {L"throw", 2}};
    writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}, {"", 3, 3}});
    auto config = makeConfig();
    run(*config);
    const std::wstring date = config->dateOfImport;
    writeSource(root + L"source.json", {{"a", 10, 10}, {"", 30, 30}, {"d", 40, 40}});
    const std::string before = snapshot();
    ASSERT_NE(before.find("object 2"), std::string::npos);

    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.mode) + " after " + std::to_string(c.after));
        config->mode = c.mode;
        config->after = c.after;
        bool ok = true;
        if (std::wstring(c.mode) == L"throw") {
            EXPECT_THROW(config->import(nullptr, nullptr, nullptr, nullptr, true), std::runtime_error);
        } else {
            run(*config, &ok);
            EXPECT_FALSE(ok);
        }
        EXPECT_EQ(config->importWasCancelled(), std::wstring(c.mode) == L"cancel");
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(config->dateOfImport, date);
        EXPECT_EQ(kvo::TileCacheUpdater::Instance().pauseCount(), 0);
    }
    EXPECT_TRUE(log.contains(log4cplus::INFO_LOG_LEVEL, "Import cancelled"));

    // The import lock was released: a good run still goes through.
    config->mode.clear();
    EXPECT_EQ(run(*config), (Counts{2, 1, 2}));
}

TEST_F(DataImporterTest, ResourcesOfASuccessfulRunReplaceTheOldOnes)
{
    writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}, {"c", 3, 3}});
    auto config = makeConfig();
    run(*config);
    EXPECT_EQ(config->pausesSeenInImpl, 1);
    const std::wstring folder = config->getAbsResourcePath();
    EXPECT_NE(folder.find(L".files/Resources/Test Data/" + std::wstring(config->guid()) + L"/"),
              std::wstring::npos);
    EXPECT_TRUE(kvo::File::IsFile(folder + L"obj/2.txt"));
    writeFile(folder + L"left-over.txt", "x");

    writeSource(root + L"source.json", {{"a", 1, 1}});
    run(*config);
    EXPECT_TRUE(kvo::File::IsFile(folder + L"obj/0.txt"));
    EXPECT_FALSE(kvo::File::IsFile(folder + L"obj/2.txt"));
    EXPECT_FALSE(kvo::File::Exists(folder + L"left-over.txt"));
    EXPECT_FALSE(kvo::File::Exists(folder.substr(0, folder.size() - 1) + L".staging"));
    kvo::CityObject object(model->Db(), L"Buildings");
    ASSERT_TRUE(object.querySequential());
    ASSERT_TRUE(object.readNext());
    EXPECT_EQ(object.getText(L"ModelUri"),
              L"/Resources/Test Data/" + std::wstring(config->guid()) + L"/obj/0.txt");
}

// The marks of resource folders not yet in place, as another reader of the file counts them.
int64_t swapMarks(const std::wstring& modelFile)
{
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(kvo::W2U(modelFile).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM ymr_local_resource_swaps", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        n = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return n;
}

// Writes the mark of a resource folder not yet in place, as a run's commit writes it.
bool markSwap(const std::wstring& modelFile, const std::wstring& folder, const std::string& token)
{
    sqlite3* raw = nullptr;
    const std::string sql = "CREATE TABLE IF NOT EXISTS ymr_local_resource_swaps (folder TEXT PRIMARY KEY, "
                            "token TEXT NOT NULL); INSERT INTO ymr_local_resource_swaps VALUES ('" +
                            kvo::W2U(folder) + "', '" + token + "')";
    const bool ok = sqlite3_open(kvo::W2U(modelFile).c_str(), &raw) == SQLITE_OK &&
                    sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(raw);
    return ok;
}

// A run stopped after its commit, as a crash would stop it, leaves rows that name the staged
// resources: the next open puts them in place (after the exchange it only clears up, without
// exchanging back), and the next import does not delete them first.
TEST_F(DataImporterTest, ResourcesOfARunStoppedAfterItsCommitArePutInPlaceLater)
{
    using Step = kvo::api::ResourceSwapStep;
    struct Case
    {
        const wchar_t* name;
        Step step;
        bool reopen; // else the next import finishes the swap
    } cases[] = {{L"Committed", Step::Committed, true},
                 {L"Exchanged", Step::Exchanged, true},
                 {L"CommittedThenImport", Step::Committed, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.name));
        model = createModel(c.name);
        ASSERT_TRUE(model);
        const std::wstring modelFile = modelPath(c.name);
        writeSource(root + L"source.json", {{"a", 1, 1}, {"b", 2, 2}});
        auto config = makeConfig();
        run(*config);
        const std::wstring folder = config->getAbsResourcePath();
        const std::wstring staged = folder.substr(0, folder.size() - 1) + L".staging";
        const std::string old = dumpFolder(folder);
        ASSERT_NE(old.find("obj/1.txt=object 1"), std::string::npos);

        writeSource(root + L"source.json", {{"c", 3, 3}});
        config->stopAt = c.step;
        EXPECT_THROW(config->import(nullptr, nullptr, nullptr, nullptr, true), std::runtime_error);
        EXPECT_EQ(swapMarks(modelFile), 1);
        // The new rows are committed; the old folder is where it was, or exchanged already.
        EXPECT_EQ(countWhere(model->Db(), config->guid()), 1);
        EXPECT_EQ(kvo::File::IsFile(folder + L"obj/1.txt"), c.step == Step::Committed);
        ASSERT_TRUE(kvo::File::IsDir(staged));

        if (c.reopen) {
            config.reset();
            model.reset();
            model = manager.openCityModel(modelFile.c_str(), nullptr);
            ASSERT_TRUE(model);
        } else {
            // Unchanged source: the run writes the same resources again.
            config->stopAt.reset();
            run(*config);
        }
        // Only the new resource, no token file left, the old folder and the mark gone.
        const std::string now = dumpFolder(folder);
        EXPECT_NE(now.find("obj/0.txt=object 0"), std::string::npos) << now;
        EXPECT_EQ(now.find("obj/1.txt"), std::string::npos) << now;
        EXPECT_EQ(now.find(".swap-"), std::string::npos) << now;
        EXPECT_FALSE(kvo::File::Exists(staged));
        EXPECT_EQ(swapMarks(modelFile), 0);
        config.reset();
        model.reset();
    }
}

// A staged folder that a committed mark names is left alone while the run that staged it still
// holds its token file (another process putting it in place itself): the next open does nothing,
// an import of the data source refuses to run rather than delete it; once the holder is gone the
// next open puts it in place.
TEST_F(DataImporterTest, AStagedFolderOfARunStillAtWorkIsLeftToIt)
{
    Staged s = stageAfterFirstRun(L"0.txt");
    ASSERT_EQ(model->Db()->FilesPath() + s.marked + L"/", s.folder);
    const std::string tokenFile = kvo::W2U(s.staged) + "/.swap-" + s.token;
    const int held = ::open(tokenFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(markSwap(modelPath(), s.marked, s.token));
    const std::string old = dumpFolder(s.folder);
    bool ok = true;
    run(*s.config, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(dumpFolder(s.folder), old);
    EXPECT_TRUE(kvo::File::IsFile(s.staged + L"/obj/0.txt"));

    const auto reopen = [&] {
        s.config.reset();
        model.reset();
        model = manager.openCityModel(modelPath().c_str(), nullptr);
        ASSERT_TRUE(model);
    };
    reopen();
    EXPECT_EQ(dumpFolder(s.folder), old);
    EXPECT_TRUE(kvo::File::IsFile(s.staged + L"/obj/0.txt"));
    EXPECT_EQ(swapMarks(modelPath()), 1);

    ::close(held);
    reopen();
    EXPECT_FALSE(kvo::File::Exists(s.staged));
    EXPECT_EQ(dumpFolder(s.folder), kvo::W2U(s.folder) + "obj/0.txt=staged\n");
    EXPECT_EQ(swapMarks(modelPath()), 0);
}

// A staged folder that a committed mark names but that holds no token file (something else
// removed it) cannot tell whether it holds the marked run's resources or the old ones: the next
// import of the data source, which writes every resource again, keeps it under a name of its own
// and goes on instead of refusing every later run.
TEST_F(DataImporterTest, AnImportKeepsAsideAStagedFolderThatLostItsTokenAndGoesOn)
{
    Staged s = stageAfterFirstRun(L"7.txt");
    ASSERT_TRUE(markSwap(modelPath(), s.marked, s.token));
    writeSource(root + L"source.json", {{"c", 3, 3}});
    bool ok = false;
    EXPECT_EQ(run(*s.config, &ok), (Counts{1, 0, 2}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(dumpFolder(s.folder), kvo::W2U(s.folder) + "obj/0.txt=object 0\n");
    EXPECT_FALSE(kvo::File::Exists(s.staged));
    const std::wstring aside = s.staged + L"-" + kvo::U2W(s.token);
    EXPECT_EQ(dumpFolder(aside + L"/"), kvo::W2U(aside) + "/obj/7.txt=staged\n");
    EXPECT_EQ(swapMarks(modelPath()), 0);
}

// The source digest reads a SQLite file that this process may hold open through SQLite (here a
// connection in write-ahead-log mode): a descriptor of its own, closed again, would end the
// process's locks on the file, and another program's close would then delete the log under the
// open connection, whose later commits others would never see.
TEST_F(DataImporterTest, TheSourceDigestKeepsTheProcesssLocksOnASqliteFile)
{
    const std::string file = kvo::W2U(root) + "side.sqlite";
    sqlite3* open = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &open), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(open,
                     "PRAGMA journal_mode=WAL; CREATE TABLE notes (n INTEGER); INSERT INTO notes VALUES (1)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    const auto countInAnotherProgram = [&] {
        QProcess sqlite;
        sqlite.start("sqlite3", {QString::fromStdString(file), "SELECT count(*) FROM notes"});
        return sqlite.waitForFinished(30000) ? QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed()
                                             : QString();
    };
    writeSource(root + L"source.json", {{"a", 1, 1}});
    auto config = makeConfig();
    config->digestFile = kvo::U2W(file);
    run(*config);
    // The digest was recorded: an unchanged second run skips the source.
    log.clear();
    run(*config);
    EXPECT_TRUE(log.contains(log4cplus::INFO_LOG_LEVEL, "unchanged since the last import"));

    EXPECT_EQ(countInAnotherProgram(), "1");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file + "-wal")));
    ASSERT_EQ(sqlite3_exec(open, "INSERT INTO notes VALUES (2)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(countInAnotherProgram(), "2");
    sqlite3_close(open);
}

TEST_F(DataImporterTest, IncompleteOrUnavailableSourcesChangeNothing)
{
    auto missing = makeConfig(L"no-such-file.json");
    bool ok = true;
    run(*missing, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "Failed to access source data. Aborting import."));

    auto incomplete = makeConfig();
    incomplete->sourceCoordSys.clear();
    run(*incomplete, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(incomplete->id(), 0);
    EXPECT_EQ(kvo::TileCacheUpdater::Instance().pauseCount(), 0);
}

// Exposes the placement of an importer.
class PlacementProbe : public TestImporter
{
public:
    using TestImporter::TestImporter;
    bool place() { return setup(); }
    void at(double& x, double& y, double& z) const { placementTf->apply(x, y, z); }
};

TEST_F(DataImporterTest, PlacementOfArbitraryAndGeoreferencedSources)
{
    // Arbitrary source, bottom centre anchored at (100, 200, 0), turned by 90 degrees.
    writeSource(root + L"local.json", {{"a", 0, 0}, {"b", 10, 20}});
    auto local = makeConfig(L"local.json");
    local->sourceCoordSys = L"XY-M";
    local->posCoordSys = L"UTM84-32N";
    local->anchorType = 1;
    local->rotation[2] = 90.0;
    local->position = ymr::Vec<3, double>{{100.0, 200.0, 0.0}};
    PlacementProbe probe(local.get());
    ASSERT_TRUE(probe.place());
    double x = 5, y = 10, z = 0;
    probe.at(x, y, z);
    EXPECT_NEAR(x, 100.0, 1e-9);
    EXPECT_NEAR(y, 200.0, 1e-9);
    x = 6, y = 10, z = 0; // one unit east of the anchor ends one unit north of it
    probe.at(x, y, z);
    EXPECT_NEAR(x, 100.0, 1e-9);
    EXPECT_NEAR(y, 201.0, 1e-9);

    // Geo-referenced source: heights (z + 5) * 2; 2D points first get height 0.
    writeSource(root + L"source.json", {{"a", 8.5, 47.3}});
    auto geo = makeConfig();
    geo->offset = ymr::Vec<3, double>{{0.0, 0.0, 5.0}};
    geo->scaling[2] = 2.0;
    PlacementProbe geoProbe(geo.get());
    ASSERT_TRUE(geoProbe.place());
    x = 8.5, y = 47.3, z = 1.0;
    geoProbe.at(x, y, z);
    EXPECT_DOUBLE_EQ(z, 12.0);
    EXPECT_DOUBLE_EQ(x, 8.5);

    // Source units become the position system's, plane and heights apart (1 m = 3937/1200 US
    // survey feet; NAVD88 heights in metres, NAVD88 (ftUS) in US feet).
    const struct
    {
        const wchar_t* source;
        const wchar_t* position;
        double planeUnits, heightUnits; // per source unit
    } systems[] = {
        {L"XY-M", L"EPSG:2263", 3937.0 / 1200, 3937.0 / 1200},
        {L"XY-M", L"EPSG:2263+5703", 3937.0 / 1200, 1.0},
        {L"XY-FT", L"EPSG:2263+6360", 1.0, 1.0},
        {L"XY-IFT", L"EPSG:2263", 0.3048 * 3937 / 1200, 0.3048 * 3937 / 1200},
        {L"XY-FT", L"UTM84-18N", 1200.0 / 3937, 1200.0 / 3937},
    };
    for (const auto& c : systems) {
        SCOPED_TRACE(kvo::W2U(std::wstring(c.source) + L" at " + c.position));
        auto placed = makeConfig(L"local.json");
        placed->sourceCoordSys = c.source;
        placed->posCoordSys = c.position;
        placed->position = ymr::Vec<3, double>{{1000000.0, 200000.0, 50.0}};
        PlacementProbe placedProbe(placed.get());
        ASSERT_TRUE(placedProbe.place());
        x = 10, y = 20, z = 30;
        placedProbe.at(x, y, z);
        EXPECT_NEAR(x, 1000000.0 + 10 * c.planeUnits, 1e-6);
        EXPECT_NEAR(y, 200000.0 + 20 * c.planeUnits, 1e-6);
        EXPECT_NEAR(z, 50.0 + 30 * c.heightUnits, 1e-6);
    }

    // An anchor over an empty source cannot be placed.
    writeSource(root + L"empty.json", {});
    auto empty = makeConfig(L"empty.json");
    *empty = *local;
    empty->connectionString = L"File=\"" + root + L"empty.json\"";
    PlacementProbe emptyProbe(empty.get());
    EXPECT_FALSE(emptyProbe.place());
}

TEST_F(DataImporterTest, ResourceNamesStayInsideTheDataSourceFolder)
{
    writeSource(root + L"source.json", {{"a", 1, 1}});
    auto config = makeConfig();
    config->save();
    PlacementProbe probe(config.get());
    std::wstring rel, abs;
    for (const wchar_t* bad : {L"../x.txt", L"a/../../x.txt", L"/etc/passwd", L""}) {
        probe.internalResourceName(bad, rel, abs);
        EXPECT_TRUE(rel.empty() && abs.empty()) << kvo::W2U(bad);
    }
    probe.internalResourceName(L"tiles/0_0.dds", rel, abs);
    EXPECT_EQ(abs, std::wstring(config->getAbsResourcePath()) + L"tiles/0_0.dds");
    EXPECT_EQ(rel, std::wstring(config->getResourcePath()) + L"tiles/0_0.dds");
}

} // namespace
