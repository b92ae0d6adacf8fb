/*
 * Takes a model database through its life on real files: creating, opening, reading beside it,
 * refusing bad input and closing. Tests built on the fixture start from its open db and share its
 * path, dir and cs names, while the two plain tests make their own temporary folder. Some tests
 * use raw SQLite on the same file, to see or change what is stored instead of trusting what the
 * object reports. Rows are reached through class tables, handles that are taken from the database
 * and given back by reset or at the end of their scope.
 */
#include "ModelFixture.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/DbPool.h"
#include "FdoBridge/Table.h"
#include "YMR_Core/File.h"
#include "YMR_Data/SchemaInfo.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include <thread>

using kvo::ClassType;
using ymrtest::ModelFixture;

TEST_F(ModelFixture, CreatesTheLayoutAndReopensIt)
{
    EXPECT_EQ(db.FilesPath(), kvo::fromQ(dir.filePath("Town.files/")));
    EXPECT_TRUE(kvo::File::IsDir(db.FilesPath()));
    EXPECT_TRUE(kvo::File::IsDir(db.UnverPath()));

    struct Case
    {
        ClassType type;
        const wchar_t* name;
    } cases[] = {
        {ClassType::TerrainSurface, L"TerrainSurfaces"},
        {ClassType::TerrainTexture, L"TerrainTextures"},
        {ClassType::Water, L"WaterAreas"},
        {ClassType::Coverage, L"Coverages"},
        {ClassType::Tree, L"Trees"},
        {ClassType::Point, L"Points"},
        {ClassType::Road, L"Roads"},
        {ClassType::Rail, L"Railways"},
        {ClassType::Unnamed207, L"CityFurniture"},
        {ClassType::Building, L"Buildings"},
        {ClassType::Pipe, L"Pipelines"},
        {ClassType::Structure, L"Structures"},
        {ClassType::PipeConnector, L"PipeConnectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type));
        ASSERT_NE(db.GetSomeClass(c.type), nullptr);
        EXPECT_EQ(std::wstring(db.GetSomeClass(c.type)), c.name);
        // Goes the whole way round: type to name above, then name to id and id back to type. The
        // id also serves as the index into Schema().
        EXPECT_EQ(db.GetClassType(db.GetClassID(c.name)), c.type);
        const fdo::TableDef& def = db.Schema()[db.GetClassID(c.name)];
        for (const wchar_t* column : {L"ID", L"GUID", L"Description", L"ExternalID", L"DataSourceID",
                                      L"Geometry", L"MinX", L"MinY", L"MaxX", L"MaxY"}) {
            EXPECT_GE(def.IndexOf(column), 0) << kvo::W2U(column);
        }
    }
    // These names belong to no feature class and come back as ClassType::None, so code that goes
    // by type does not take them for features.
    for (const wchar_t* system : {L"City", L"DataSource", L"Layer"}) {
        EXPECT_EQ(db.GetClassType(db.GetClassID(system)), ClassType::None);
    }
    // An unknown name gives a negative id, so the sign has to be tested before the id is used as
    // an index.
    EXPECT_LT(db.GetClassID(L"NoSuchClass"), 0);
    EXPECT_TRUE(db.GetSchemaInfo().isUnitOfLength(L"Buildings", L"RoofHeight"));
    EXPECT_FALSE(db.GetSchemaInfo().isUnitOfLength(L"Buildings", L"ModelUri"));
    EXPECT_EQ(db.GetSchemaInfo().displayName(L"WaterAreas"), L"Water areas");

    const int16_t buildings = db.GetClassID(L"Buildings");
    const wchar_t* some = db.GetSomeClass(ClassType::Building);
    db.Close();

    kvo::Database again;
    // Starts as true so that the false expected below can come only from Open having written it.
    bool upgraded = true;
    ASSERT_TRUE(again.Open(path, &upgraded));
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(again.GetClassID(L"Buildings"), buildings) << "class ids are stable";
    ASSERT_TRUE(again.GetCoordinateSystem());
    EXPECT_TRUE(again.GetCoordinateSystem()->IsSame(*cs));
    EXPECT_TRUE(again.GetSchemaInfo().isUnitOfLength(L"Buildings", L"RoofHeight"));
    (void)some;

    // A second object on the same file works beside the first.
    kvo::Database third;
    EXPECT_TRUE(third.Open(path, nullptr));
    // The connection is the database's own: the pool leaves it alone.
    EXPECT_FALSE(fdo::DbPool::ReleaseConnection(third.GetPooledConnection()));
    EXPECT_NE(third.GetPooledConnection()->GetTable(L"Buildings"), nullptr);
}

// The coordinate system is made when first asked for: a reader opened before that shares the
// one object, threads asking at once get that one object, and a stored text PROJ cannot read
// still opens the model, with no coordinate system, as before.
TEST_F(ModelFixture, CoordinateSystemIsMadeOnceWhenFirstAskedFor)
{
    db.Close();
    kvo::Database again;
    ASSERT_TRUE(again.Open(path, nullptr));
    kvo::Database reader;
    // The reader has to be opened before the first request for the coordinate system. Had one been
    // made already, this would test just the handing over of a finished object.
    ASSERT_TRUE(reader.OpenReader(again));
    // Sized before the threads start, so the vector does not move, and each thread writes its own
    // element without a lock.
    std::vector<kvo::SRSCoordSysPtr> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Even indexes ask the database and odd ones the reader, so both compete for the first
        // request. The index is captured by value because the loop changes it.
        threads.emplace_back([&, i] { seen[i] = (i % 2 ? reader : again).GetCoordinateSystem(); });
    }
    // The results may be read only after the joins. A thread object destroyed while still joinable
    // would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(seen[0]);
    EXPECT_TRUE(seen[0]->IsSame(*cs));
    // Compares the pointers themselves, since IsSame would also hold for equal systems that were
    // made separately.
    for (const kvo::SRSCoordSysPtr& other : seen) {
        EXPECT_EQ(other, seen[0]);
    }
    EXPECT_EQ(again.GetCoordinateSystem(), seen[0]);
    again.Close();
    EXPECT_EQ(again.GetCoordinateSystem(), nullptr);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(kvo::W2U(path).c_str(), &raw), SQLITE_OK);
    // Outside an explicit transaction SQLite commits a statement when it completes, so the damaged
    // text is stored before the model is opened again.
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE ModelInfo SET Value = 'GEOGCS[nothing' WHERE Key = 'CoordSysWkt'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    kvo::Database unreadable;
    ASSERT_TRUE(unreadable.Open(path, nullptr));
    EXPECT_EQ(unreadable.GetCoordinateSystem(), nullptr);
    EXPECT_GE(unreadable.GetClassID(L"Buildings"), 0);
}

TEST_F(ModelFixture, CreateRefusesAnythingAtThePath)
{
    kvo::Database other;
    EXPECT_FALSE(other.Create(path, cs, L"")) << "a model exists there";
    const std::wstring folder = kvo::fromQ(dir.filePath("Folder.sqlite"));
    ASSERT_TRUE(QDir().mkpath(kvo::toQ(folder)));
    EXPECT_FALSE(other.Create(folder, cs, L""));
    EXPECT_FALSE(other.Create(kvo::fromQ(dir.filePath("NoCs.sqlite")), nullptr, L""));
    // A refused call leaves no file at the path. Since Create refuses a path that is in use, a
    // leftover would also block a second try with a proper coordinate system.
    EXPECT_FALSE(kvo::File::Exists(kvo::fromQ(dir.filePath("NoCs.sqlite"))));
}

// Runs Create with templates that are wrong in different ways and expects the folder to look as it
// did before. The cases share the path Bad.sqlite, so each starts with that path free only if the
// one before left nothing there.
TEST(DatabaseCreateTest, FailureLeavesNothingBehind)
{
    QTemporaryDir dir;
    const kvo::SRSCoordSysPtr cs = kvo::SRSCoordSys::Create(L"LL84");
    struct Case
    {
        const char* name;
        const char* json;
    } cases[] = {
        {"not json", "{ classes: "},
        {"no class list", "{}"},
        {"column without type", R"({"classes":[{"name":"A","classType":208,"columns":[{"name":"X"}]}]})"},
        {"class twice", R"({"classes":[{"name":"A","classType":208},{"name":"A","classType":201}]})"},
        {"name of a common column",
         R"({"classes":[{"name":"A","classType":208,"columns":[{"name":"GUID","type":"text"}]}]})"},
        {"a type that is not a number", R"({"classes":[{"name":"A","classType":"x"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString templ = dir.filePath("template.json");
        QFile file(templ);
        // Truncating matters because the same file is rewritten for each case, and a shorter text
        // would otherwise keep the tail of a longer one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.json);
        // Closing writes out the buffered text, so Create reads the complete template.
        file.close();
        kvo::Database db;
        EXPECT_FALSE(db.Create(kvo::fromQ(dir.filePath("Bad.sqlite")), cs, kvo::fromQ(templ)));
        EXPECT_FALSE(db.IsOpen());
        // The full listing is compared, so a stray files folder or a side file of SQLite would
        // fail the test as well as the database itself.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"template.json"});
    }
    // A good template of our own.
    const QString templ = dir.filePath("template.json");
    QFile file(templ);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This template replaces the built-in classes instead of adding to them: type 208 answers as
    // Building under the name Houses, and Tree has no class. The "length" flag is what makes Eaves
    // a length for isUnitOfLength.
    file.write(R"({"classes":[{"name":"Houses","classType":208,"columns":[
        {"name":"Floors","type":"integer"},{"name":"Eaves","type":"double","length":true}]}]})");
    file.close();
    kvo::Database db;
    ASSERT_TRUE(db.Create(kvo::fromQ(dir.filePath("Good.sqlite")), cs, kvo::fromQ(templ)));
    EXPECT_EQ(std::wstring(db.GetSomeClass(ClassType::Building)), L"Houses");
    EXPECT_EQ(db.GetSomeClass(ClassType::Tree), nullptr);
    EXPECT_TRUE(db.GetSchemaInfo().isUnitOfLength(L"Houses", L"Eaves"));
}

TEST(DatabaseOpenTest, RefusesFilesThatAreNoModel)
{
    QTemporaryDir dir;
    kvo::Database db;
    // Plain sqlite3_open would make a new database at a missing path, so Open has to refuse this
    // case itself.
    EXPECT_FALSE(db.Open(kvo::fromQ(dir.filePath("missing.sqlite")), nullptr));

    QFile text(dir.filePath("text.sqlite"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is a text file, long enough to have a header where SQLite expects one.");
    text.close();
    EXPECT_FALSE(db.Open(kvo::fromQ(text.fileName()), nullptr));

    const std::string foreign = dir.filePath("foreign.sqlite").toStdString();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &raw), SQLITE_OK);
    // The result is a valid SQLite file without the tables of a model, so being able to open it is
    // not enough. SQLite writes the file lazily; without this statement it would still be empty.
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (a INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    EXPECT_FALSE(db.Open(kvo::U2W(foreign), nullptr));
    EXPECT_FALSE(db.IsOpen());
}

// A path is judged after its ".." parts are worked out: "a/../b.txt" stays inside and becomes
// "b.txt", while "Resources/../../x" ends one level above the folder. A refused path gives an
// empty string, and so does an empty one.
TEST_F(ModelFixture, ResolvesOnlyPathsInsideTheFilesFolder)
{
    const std::wstring files = db.FilesPath();
    struct Case
    {
        const wchar_t* relative;
        std::wstring expected;
    } cases[] = {
        {L"Resources/x/y.dds", files + L"Resources/x/y.dds"},
        {L"a/../b.txt", files + L"b.txt"},
        {L"/etc/passwd", L""},
        {L"../Town.sqlite", L""},
        {L"Resources/../../x", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.relative));
        EXPECT_EQ(db.ResolveInternalResourcePath(c.relative), c.expected);
    }
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(dir.path(), kvo::toQ(files) + "out"));
    EXPECT_EQ(db.ResolveInternalResourcePath(L"out/Town.sqlite"), L"");
}

TEST_F(ModelFixture, UndoStepsAreRecorded)
{
    ASSERT_NE(db.FeatureRepo(), nullptr);
    EXPECT_TRUE(db.FeatureRepo()->CommitUndoOp("Import buildings"));
    // Closed first, so the raw connection below reads what was stored in the file and not what the
    // object still holds.
    db.Close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(kvo::W2U(path).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT Name FROM UndoSteps", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text belongs to the statement and is valid until the next step or finalize, so it is
    // compared before the statement is finalized.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "Import buildings");
    // The statement has to go before the connection: sqlite3_close refuses with SQLITE_BUSY while
    // one is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

// A class table is held for one piece of work: it survives the database closing meanwhile, and
// giving it back leaves no column selection behind for the next user.
TEST_F(ModelFixture, ClassTablesAreHeldAndGivenBack)
{
    const int16_t trees = db.GetClassID(L"Trees");
    // Valid ids run from 0 to Count() - 1, so these two calls try the nearest values outside that
    // range. The handle that comes back tests as false.
    EXPECT_FALSE(db.OpenClassTable(-1));
    EXPECT_FALSE(db.OpenClassTable(static_cast<int16_t>(db.Schema().Count())));

    kvo::ClassTable table = db.OpenClassTable(trees);
    ASSERT_TRUE(table);
    const fdo::TableDef& def = table->Def();
    fdo::Row row(&def);
    row.Set(def.IndexOf(L"Description"), fdo::Value(L"oak"));
    // Insert gives a value above zero on success; a refused insert, as on a reader, gives zero or
    // less.
    ASSERT_GT(table->Insert(row), 0);

    // Both indexes are copied while the handle is held, because def was reached through it and the
    // handle is given up below.
    const int description = def.IndexOf(L"Description");
    const int id = def.ID();
    // Narrows reading to the ID column. If that outlived the handle, the next user would not get
    // "oak" from Description.
    table->SelectColumns(&id, 1);
    table.reset();
    EXPECT_FALSE(table);
    {
        kvo::ClassTable next = db.OpenClassTable(trees);
        // Locals are destroyed in reverse order, so the cursor goes before the table it reads
        // from.
        std::unique_ptr<fdo::Cursor> cursor = next->OpenCursor(nullptr);
        const fdo::Row* read = cursor ? cursor->Next() : nullptr;
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Get(description).AsText(), L"oak") << "the selection went with the handle";
    }

    // Taken before Close on purpose: a handle already held goes on working, while a new request
    // after Close is refused.
    kvo::ClassTable held = db.OpenClassTable(trees);
    db.Close();
    EXPECT_FALSE(db.OpenClassTable(trees));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Count(nullptr), 1) << "the handle keeps the connection open";
}

// The external-id index of re-imports: made once, by the names the schema gives.
TEST_F(ModelFixture, EnsureIndexMakesOneIndexPerColumn)
{
    // Column names match without regard to case, and asking again for an existing index succeeds.
    // The lower-case call comes first so that the name found below proves the schema's spelling
    // was used and not the caller's.
    const int16_t buildings = db.GetClassID(L"Buildings");
    EXPECT_TRUE(db.EnsureIndex(buildings, L"externalid"));
    EXPECT_TRUE(db.EnsureIndex(buildings, L"ExternalID"));
    EXPECT_FALSE(db.EnsureIndex(buildings, L"NoSuchColumn"));
    EXPECT_FALSE(db.EnsureIndex(-1, L"ExternalID"));

    sqlite3* raw = nullptr;
    // The database is still open here; a second, read-only connection sees the index because it is
    // already committed.
    ASSERT_EQ(sqlite3_open_v2(kvo::W2U(path).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // SQLite keeps the text of CREATE INDEX in the sql column. Indexes it makes by itself have
    // NULL there, so they do not match the LIKE.
    ASSERT_EQ(
        sqlite3_prepare_v2(raw,
                           "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Buildings' "
                           "AND sql LIKE '%ExternalID%'",
                           -1, &stmt, nullptr),
        SQLITE_OK);
    std::vector<std::string> names;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    EXPECT_EQ(names, std::vector<std::string>{"Buildings_ExternalID_idx"});
}

// A reader beside the open database sees its classes and rows, on a thread of its own, and
// writes nothing.
TEST_F(ModelFixture, ReaderSharesTheSchemaAndOnlyReads)
{
    kvo::Database closed;
    kvo::Database reader;
    // A reader takes its schema from an open database, so a closed one is refused and the reader
    // stays closed.
    EXPECT_FALSE(reader.OpenReader(closed));
    EXPECT_FALSE(reader.IsOpen());

    const int16_t trees = db.GetClassID(L"Trees");
    {
        // The row is stored and the handle given back before the reader opens.
        kvo::ClassTable table = db.OpenClassTable(trees);
        fdo::Row row(&table->Def());
        row.Set(table->Def().IndexOf(L"Description"), fdo::Value(L"oak"));
        ASSERT_GT(table->Insert(row), 0);
    }
    ASSERT_TRUE(reader.OpenReader(db));
    EXPECT_EQ(reader.Path(), db.Path());
    EXPECT_EQ(reader.FilesPath(), db.FilesPath());
    EXPECT_EQ(reader.GetClassID(L"Trees"), trees);
    EXPECT_EQ(reader.Schema().Count(), db.Schema().Count());
    ASSERT_TRUE(reader.GetCoordinateSystem());
    EXPECT_TRUE(reader.GetCoordinateSystem()->IsSame(*cs));
    EXPECT_EQ(reader.GetSchemaInfo().displayName(L"WaterAreas"), L"Water areas");
    // A reader has no feature repository, so callers must check for null before they commit an
    // undo step.
    EXPECT_EQ(reader.FeatureRepo(), nullptr);
    // The reader shares the schema but not the connection, which lets it work on another thread
    // beside the database.
    EXPECT_NE(reader.GetPooledConnection(), db.GetPooledConnection());

    // The start value and the fallback tell failures apart: -1 means that the thread stored
    // nothing, -2 that no table was handed out.
    int64_t counted = -1;
    // Joined at once, so the local variables it captures by reference outlive it and the count is
    // ready to read afterwards.
    std::thread([&] {
        kvo::ClassTable table = reader.OpenClassTable(trees);
        counted = table ? table->Count(nullptr) : -2;
    }).join();
    EXPECT_EQ(counted, 1);

    kvo::ClassTable table = reader.OpenClassTable(trees);
    fdo::Row row(&table->Def());
    EXPECT_LE(table->Insert(row), 0) << "the reader is read-only";
    table.reset();
    // Counting through the writing database confirms that nothing was added. The temporary handle
    // lasts until the statement ends, so the table is still held while Count runs.
    EXPECT_EQ(db.OpenClassTable(trees)->Count(nullptr), 1);
}
