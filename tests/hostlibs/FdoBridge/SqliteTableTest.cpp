#include "SqliteFixture.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/ExprEval.h"
#include "FdoBridge/SqlFilter.h"
#include "FdoBridge/TableSqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <sqlite3.h>

#include <cstdio>
#include <set>

using ymrtest::SqliteFixture;

namespace {

// The names of the rows a cursor gives.
std::set<std::wstring> names(fdo::Cursor* cursor)
{
    std::set<std::wstring> result;
    while (const fdo::Row* row = cursor ? cursor->Next() : nullptr) {
        result.insert((*row)[L"Name"].AsText());
    }
    return result;
}

// What another program counts in the store's Parcels (its own connection, opened and closed).
QString countInAnotherProgram(const std::wstring& file)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {kvo::toQ(file), "SELECT count(*) FROM Parcels"});
    return sqlite.waitForFinished(30000) ? QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed()
                                         : QString();
}

} // namespace

TEST_F(SqliteFixture, SchemaSurvivesReopenAndGrows)
{
    db.reset();
    db = fdo::DatabaseSqlite::Open(file, true, false);
    ASSERT_TRUE(db);
    ASSERT_EQ(db->Count(), 1);
    const fdo::TableDef& def = db->Schema()[0];
    const fdo::TableDef expected = ymrtest::parcelsDef();
    EXPECT_EQ(def.Name(), L"Parcels");
    EXPECT_EQ(def.ClassType(), 202);
    ASSERT_EQ(def.ColumnCount(), expected.ColumnCount());
    for (int i = 0; i < def.ColumnCount(); ++i) {
        EXPECT_EQ(def[i].Name(), expected[i].Name());
        EXPECT_EQ(def[i].Type(), expected[i].Type()) << i;
    }
    EXPECT_EQ(def.ID(), 0);
    EXPECT_EQ(def.IndexOfGeom(), 4);
    EXPECT_EQ(def.Geom()->GetCoordSys().Code(), L"LL84");
    EXPECT_TRUE(def[def.IndexOf(L"Name")].Unique());

    // A later schema adds a class and a column; the first class keeps its index (class id).
    fdo::DatabaseDef more;
    fdo::TableDef roads(L"Roads", 205);
    roads.SetID(roads.AddColumn(fdo::ColumnDef(L"ID", fdo::DataType::Int64)));
    more.Add(roads);
    fdo::TableDef parcels = ymrtest::parcelsDef();
    parcels.AddColumn(fdo::ColumnDef(L"Zone", fdo::DataType::Int64).SetDefault(fdo::Value(7)));
    more.Add(parcels);
    ASSERT_TRUE(db->ApplySchema(more));
    EXPECT_EQ(db->Schema().IndexOf(L"Parcels"), 0);
    EXPECT_EQ(db->Schema().IndexOf(L"Roads"), 1);
    table = db->GetTable(L"Parcels");
    ASSERT_GE(table->Def().IndexOf(L"Zone"), 0);
    const int64_t id = insert(L"z", 1.0, nullptr);
    EXPECT_EQ(table->GetRow(id)->Get(table->Def().IndexOf(L"Zone")).AsInt(), 7);
}

TEST_F(SqliteFixture, InsertQueryUpdateRemoveCounts)
{
    const int64_t a = insert(L"a", 10.0, L"ann");
    insert(L"b", 20.0, nullptr);
    insert(L"c", 30.0, nullptr);
    EXPECT_EQ(insert(L"a", 40.0, nullptr), -1) << "Name is unique";
    EXPECT_EQ(table->Count(nullptr), 3);

    const fdo::Row* row = table->GetRow(a);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ID(), a);
    EXPECT_EQ((*row)[L"Owner"].AsText(), L"ann");
    EXPECT_EQ(table->GetRow(a + 100), nullptr);

    fdo::Expression ownerless;
    fdo::ExprBuilder(ownerless).Identifier(L"Owner").IsNull();
    fdo::Row values(&table->Def());
    values[L"Owner"] = fdo::Value(L"city");
    EXPECT_EQ(table->Update(&ownerless, values), 2);
    EXPECT_EQ(table->Count(&ownerless), 0);

    fdo::Expression big;
    fdo::ExprBuilder(big).Identifier(L"Area").Constant(fdo::Value(15.0)).CmpOp(fdo::ExprBuilder::Greater);
    EXPECT_EQ(table->Delete(&big), 2);
    EXPECT_EQ(table->Count(nullptr), 1);

    // Ordered, descending, with only some columns read.
    insert(L"d", 5.0, nullptr);
    const int area = table->Def().IndexOf(L"Area");
    table->SelectColumns(&area, 1);
    ASSERT_TRUE(table->Query(nullptr, area, false));
    const fdo::Row* first = table->Next();
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->Get(area).AsReal(), 10.0);
    EXPECT_TRUE((*first)[L"Name"].IsEmpty()) << "not selected";
    EXPECT_EQ(first->ID(), a) << "the identity is always read";
    EXPECT_NE(table->Next(), nullptr);
    EXPECT_EQ(table->Next(), nullptr);
    table->EndQuery();
}

// Inserts reuse one statement while their columns stay the same; rows whose columns change, a
// refused row and a row of defaults between them must each store exactly their own values, as
// another connection reads them.
TEST_F(SqliteFixture, InsertsWithChangingColumnsStoreTheirOwnValues)
{
    const std::wstring nul(L"a\0b", 3);
    struct Case
    {
        const wchar_t* name;    // null: not set
        const fdo::Value owner; // empty: not set
        bool blob;
        const char* stored; // as another connection reads the row; null: refused
    };
    const Case cases[] = {
        {L"first", fdo::Value(L"\u00e9t\u00e9 \U0001F600"), false, "'first'|text:C3A974C3A920F09F9880|null:"},
        {L"second", fdo::Value(L"x"), false, "'second'|text:78|null:"},
        {nullptr, fdo::Value(), false, "NULL|null:|null:"},
        {L"third", fdo::Value(nul), true, "'third'|text:610062|blob:0102FF"},
        {L"first", fdo::Value(L"refused"), false, nullptr},
        {L"fourth", fdo::Value(), true, "'fourth'|null:|blob:0102FF"},
        {L"fifth", fdo::Value(L"y"), false, "'fifth'|text:79|null:"},
    };
    std::vector<int64_t> ids;
    for (const Case& c : cases) {
        fdo::Row row(&table->Def());
        if (c.name) {
            row[L"Name"] = fdo::Value(c.name);
        }
        if (!c.owner.IsEmpty()) {
            row[L"Owner"] = c.owner;
        }
        if (c.blob) {
            row[L"Geometry"] = fdo::Value(std::vector<uint8_t>{1, 2, 255});
        }
        const int64_t id = table->Insert(row);
        EXPECT_EQ(id < 0, c.stored == nullptr) << (c.name ? kvo::W2U(c.name) : "defaults");
        if (id >= 0) {
            ids.push_back(id);
        }
    }
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kvo::W2U(file).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(reader,
                           "SELECT ID, quote(Name) || '|' || typeof(Owner) || ':' || hex(Owner) || '|' || "
                           "typeof(Geometry) || ':' || hex(Geometry) FROM Parcels ORDER BY ID",
                           -1, &stmt, nullptr),
        SQLITE_OK);
    size_t n = 0;
    for (const Case& c : cases) {
        if (!c.stored) {
            continue;
        }
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), ids[n++]);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), c.stored);
    }
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(reader);
}

// A commit that leaves a long write-ahead log has the log copied into the file by another
// thread: the file alone comes to hold every row while the store stays open, and closing the
// store leaves no log behind.
TEST_F(SqliteFixture, ALongLogIsCopiedIntoTheFileAndRemovedOnClose)
{
    const int rows = 1500;
    ASSERT_TRUE(db->BeginTransaction());
    for (int i = 0; i < rows; ++i) {
        fdo::Row row(&table->Def());
        row[L"Name"] = fdo::Value(L"p" + std::to_wstring(i));
        row[L"Geometry"] = fdo::Value(std::vector<uint8_t>(4000, static_cast<uint8_t>(i)));
        ASSERT_GT(table->Insert(row), 0);
    }
    ASSERT_TRUE(db->CommitTransaction());
    const std::string path = kvo::W2U(file);
    const auto fileSize = [&path] { return QFileInfo(QString::fromStdString(path)).size(); };
    // Polled: the copy runs on the store's own thread, which tells no one.
    QElapsedTimer waited;
    waited.start();
    while (fileSize() < rows * 4000LL && waited.elapsed() < 20000) {
        QThread::msleep(10);
    }
    EXPECT_GE(fileSize(), rows * 4000LL);

    db.reset();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + "-wal")));
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(reader, "SELECT count(*), sum(length(Geometry)) FROM Parcels", -1, &stmt, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), rows);
    EXPECT_EQ(sqlite3_column_int64(stmt, 1), rows * 4000LL);
    sqlite3_finalize(stmt);
    sqlite3_close(reader);
}

// A store laid out unsynced syncs its later commits once it is made durable, and what it
// committed before is in the file and its log for another connection; a failed sync is
// reported (here: the folder went away).
TEST(SqliteNewStoreTest, CommitsSyncOnceTheNewStoreIsMadeDurable)
{
    QTemporaryDir dir;
    const std::wstring file = kvo::fromQ(dir.filePath("new.sqlite"));
    std::unique_ptr<fdo::DatabaseSqlite> db = fdo::DatabaseSqlite::OpenNew(file);
    ASSERT_TRUE(db);
    const auto synchronous = [&db] {
        std::vector<std::vector<fdo::Value>> rows;
        return db->Select("PRAGMA synchronous", {}, rows) ? rows.at(0).at(0).AsInt() : -1;
    };
    EXPECT_EQ(synchronous(), 0);
    fdo::DatabaseDef schema;
    schema.Add(ymrtest::parcelsDef());
    ASSERT_TRUE(db->ApplySchema(schema));
    fdo::Row row(&db->GetTable(L"Parcels")->Def());
    row[L"Name"] = fdo::Value(L"made");
    ASSERT_GT(db->GetTable(L"Parcels")->Insert(row), 0);
    ASSERT_TRUE(db->SyncFromNow());
    EXPECT_EQ(synchronous(), 2);
    // The syncs keep the connection's locks: another program's close leaves the log alone, and
    // sees the next commit.
    EXPECT_EQ(countInAnotherProgram(file), "1");
    row[L"Name"] = fdo::Value(L"later");
    ASSERT_GT(db->GetTable(L"Parcels")->Insert(row), 0);
    EXPECT_EQ(countInAnotherProgram(file), "2");

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kvo::W2U(file).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT Name FROM Parcels ORDER BY ID", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "made");
    sqlite3_finalize(stmt);
    sqlite3_close(reader);

    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    EXPECT_FALSE(db->SyncFromNow());
}

// When the copying thread cannot open the file (here: moved away while the store is open), each
// long commit copies the log itself: the log stays the size of one commit instead of growing
// with every commit, and every row reaches the file.
TEST_F(SqliteFixture, ALongLogIsCopiedByTheCommitWhenNoSecondConnectionOpens)
{
    const std::string path = kvo::W2U(file);
    const std::string moved = path + ".moved";
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    const auto logSize = [&path] { return QFileInfo(QString::fromStdString(path + "-wal")).size(); };
    const int rows = 1500, commits = 4;
    qint64 firstLog = 0;
    for (int c = 0; c < commits; ++c) {
        ASSERT_TRUE(db->BeginTransaction());
        for (int i = 0; i < rows; ++i) {
            fdo::Row row(&table->Def());
            row[L"Name"] = fdo::Value(L"p" + std::to_wstring(c * rows + i));
            row[L"Geometry"] = fdo::Value(std::vector<uint8_t>(4000, static_cast<uint8_t>(i)));
            ASSERT_GT(table->Insert(row), 0);
        }
        ASSERT_TRUE(db->CommitTransaction());
        firstLog = c == 0 ? logSize() : firstLog;
    }
    EXPECT_GE(firstLog, rows * 4000LL);
    EXPECT_LT(logSize(), firstLog * 3 / 2);
    // The file itself holds every row, whatever the log holds.
    const qint64 fileSize = QFileInfo(QString::fromStdString(moved)).size();
    EXPECT_GE(fileSize, (commits - 1) * rows * 4000LL);
    db.reset();
    std::rename((path + "-wal").c_str(), (moved + "-wal").c_str());
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(moved.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM Parcels", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), rows * commits);
    sqlite3_finalize(stmt);
    sqlite3_close(reader);
}

// POSIX locks belong to the process and end with any of its descriptors of the file that it
// closes. Opening an open store again, or asking whether a file is a store, must not take the
// open connection's locks away: without them another program's last close takes itself for the
// only user and deletes the log and its index, and the open connection's later commits are lost
// to everyone else (and rows read through it go wrong).
TEST_F(SqliteFixture, OpeningTheFileAgainKeepsTheOpenConnectionsLocks)
{
    ASSERT_GT(insert(L"first", 1.0, nullptr), 0);
    {
        auto again = fdo::DatabaseSqlite::Open(file, false, false);
        ASSERT_TRUE(again);
        EXPECT_TRUE(fdo::DatabaseSqlite::IsStore(file));
        EXPECT_FALSE(fdo::DatabaseSqlite::CreateStore(file));
    }
    EXPECT_EQ(countInAnotherProgram(file), "1");
    EXPECT_TRUE(QFileInfo::exists(kvo::toQ(file + L"-shm")));
    ASSERT_GT(insert(L"second", 2.0, nullptr), 0);
    EXPECT_EQ(countInAnotherProgram(file), "2");
}

// Files that are not SQLite files are refused and left as they were; an empty file is an empty
// database, but no store.
TEST(SqliteForeignFileTest, FilesThatAreNoSqliteFilesAreRefusedUntouched)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    const Case cases[] = {
        {"empty", QByteArray(), true},
        {"short", "SQLite", false},
        {"text", QByteArray(100, 'x'), false},
        {"header almost", QByteArray("SQLite format 2").append('\0').append(QByteArray(4080, '\0')), false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(fdo::DatabaseSqlite::Open(kvo::fromQ(path), true, false) != nullptr, c.opens) << c.name;
        EXPECT_FALSE(fdo::DatabaseSqlite::IsStore(kvo::fromQ(path))) << c.name;
        if (!c.opens) {
            QFile in(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_EQ(in.readAll(), c.bytes) << c.name;
            EXPECT_FALSE(QFileInfo::exists(path + "-wal")) << c.name;
        }
    }
}

// A blob without bytes is stored as one, whether bound as a statement's parameter or as a row's
// value, and not as NULL (an empty vector holds no pointer, which SQLite would bind as NULL).
TEST_F(SqliteFixture, AnEmptyBlobIsStoredAsABlobAndNotAsNull)
{
    std::vector<std::vector<fdo::Value>> rows;
    ASSERT_TRUE(db->Select("SELECT typeof(?1), length(?1), typeof(?2), length(?2)",
                           {fdo::Value(std::vector<uint8_t>()), fdo::Value(std::vector<uint8_t>{1, 2})},
                           rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].Text(), L"blob");
    EXPECT_EQ(rows[0][1].AsInt(), 0);
    EXPECT_EQ(rows[0][2].Text(), L"blob");
    EXPECT_EQ(rows[0][3].AsInt(), 2);

    fdo::DatabaseDef schema;
    schema.Add(ymrtest::parcelsDef());
    fdo::TableDef files(L"Files", 206);
    files.SetID(files.AddColumn(fdo::ColumnDef(L"ID", fdo::DataType::Int64)));
    files.AddColumn(fdo::ColumnDef(L"Data", fdo::DataType::Blob));
    schema.Add(files);
    ASSERT_TRUE(db->ApplySchema(schema));
    fdo::Table* stored = db->GetTable(L"Files");
    ASSERT_TRUE(stored);
    fdo::Row row(&stored->Def());
    row.Set(stored->Def().IndexOf(L"Data"), fdo::Value(std::vector<uint8_t>()));
    ASSERT_GT(stored->Insert(row), 0);
    rows.clear();
    ASSERT_TRUE(db->Select("SELECT typeof(Data), length(Data) FROM Files", {}, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].Text(), L"blob");
    EXPECT_EQ(rows[0][1].AsInt(), 0);
}

// Each filter selects the same rows in a query of the store and in the evaluator.
TEST_F(SqliteFixture, FiltersAgreeBetweenSqlAndEvaluator)
{
    const std::wstring injection = L"x' OR 1=1 --";
    insert(L"a", 10.0, injection.c_str());
    insert(L"b", 20.0, nullptr);
    insert(L"c", 30.0, L"bob");
    using B = fdo::ExprBuilder;
    struct Case
    {
        const char* name;
        std::function<void(B&)> build;
        std::set<std::wstring> expected;
    } cases[] = {
        {"injection is a value",
         [&](B& b) { b.Identifier(L"Owner").Constant(fdo::Value(injection)).CmpOp(B::Equal); },
         {L"a"}},
        {"not equal skips null",
         [](B& b) { b.Identifier(L"Owner").Constant(fdo::Value(L"bob")).CmpOp(B::NotEqual); },
         {L"a"}},
        {"is null", [](B& b) { b.Identifier(L"Owner").IsNull(); }, {L"b"}},
        {"not is null", [](B& b) { b.Identifier(L"Owner").IsNull().UnaryLogicalOp(); }, {L"a", L"c"}},
        {"or with unknown",
         [](B& b) {
             b.Identifier(L"Owner").Constant(fdo::Value(L"bob")).CmpOp(B::Equal);
             b.Identifier(L"Area").Constant(fdo::Value(15)).CmpOp(B::Less).BooleanOp(B::Or);
         },
         {L"a", L"c"}},
        {"not of unknown is unknown",
         [](B& b) { b.Identifier(L"Owner").Constant(fdo::Value(L"bob")).CmpOp(B::Equal).UnaryLogicalOp(); },
         {L"a"}},
        {"compare with null constant",
         [](B& b) { b.Identifier(L"Owner").Constant(fdo::Value::Null()).CmpOp(B::Equal); },
         {}},
        {"arithmetic",
         [](B& b) {
             b.Identifier(L"Area").Constant(fdo::Value(2)).ArithmeticOp(B::Multiply);
             b.Constant(fdo::Value(40)).CmpOp(B::GreaterOrEqual);
         },
         {L"b", L"c"}},
        {"in with a null member",
         [](B& b) {
             b.Identifier(L"Name").In({fdo::Value(L"a"), fdo::Value::Null()}).UnaryLogicalOp();
         },
         {}},
        {"function 33",
         [](B& b) {
             b.Identifier(L"Name")
                 .Constant(fdo::Value(L"b"))
                 .Constant(fdo::Value(L"c"))
                 .Function(B::FunctionIn, 2);
         },
         {L"b", L"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fdo::Expression filter;
        bool error = false;
        B builder(filter, &table->Def(), &error);
        c.build(builder);
        ASSERT_FALSE(error);
        auto cursor = table->OpenCursor(&filter);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(names(cursor.get()), c.expected);

        const fdo::ExprEval eval(filter, table->Def());
        ASSERT_TRUE(eval.IsValid());
        std::set<std::wstring> evaluated;
        auto all = table->OpenCursor(nullptr);
        while (const fdo::Row* row = all->Next()) {
            if (eval.Matches(*row)) {
                evaluated.insert((*row)[L"Name"].AsText());
            }
        }
        EXPECT_EQ(evaluated, c.expected);
    }
    EXPECT_EQ(table->Count(nullptr), 3) << "nothing was changed by a value";
}

TEST_F(SqliteFixture, UnknownColumnFailsCleanly)
{
    insert(L"a", 1.0, nullptr);
    fdo::Expression filter;
    fdo::ExprBuilder(filter).Identifier(L"Nope").Constant(fdo::Value(1)).CmpOp(fdo::ExprBuilder::Equal);
    EXPECT_EQ(table->OpenCursor(&filter), nullptr);
    EXPECT_EQ(table->Count(&filter), -1);
    EXPECT_EQ(table->Delete(&filter), -1);
    EXPECT_EQ(table->Count(nullptr), 1);
    EXPECT_FALSE(fdo::ExprEval(filter, table->Def()).IsValid());

    // With the table given, the builder reports the error as it happens.
    fdo::Expression checked;
    bool error = false;
    fdo::ExprBuilder(checked, &table->Def(), &error).Identifier(L"Nope").IsNull();
    EXPECT_TRUE(error);
    EXPECT_EQ(table->Count(&checked), -1);

    fdo::Expression incomplete; // an operator short of operands
    fdo::ExprBuilder(incomplete).Identifier(L"Name").CmpOp(fdo::ExprBuilder::Equal);
    EXPECT_EQ(table->Count(&incomplete), -1);
}

TEST_F(SqliteFixture, LongInListsStayUnderTheParameterLimit)
{
    ASSERT_TRUE(db->BeginTransaction());
    fdo::Row row(&table->Def());
    for (int i = 0; i < 100000; ++i) {
        row[L"Area"] = fdo::Value(static_cast<double>(i));
        ASSERT_GT(table->Insert(row), 0);
    }
    ASSERT_TRUE(db->CommitTransaction());

    std::vector<fdo::Value> ids;
    for (int64_t id = 2; id <= 100000; id += 2) {
        ids.emplace_back(id);
    }
    ids.emplace_back(int64_t{500000}); // no such row
    fdo::Expression filter;
    fdo::ExprBuilder(filter).Identifier(L"ID").In(ids);
    EXPECT_EQ(table->Count(&filter), 50000);

    // The same list as 50001 constants of function 33.
    fdo::Expression function;
    fdo::ExprBuilder builder(function);
    builder.Identifier(L"ID");
    for (const fdo::Value& id : ids) {
        builder.Constant(id);
    }
    builder.Function(fdo::ExprBuilder::FunctionIn, static_cast<int>(ids.size()));
    EXPECT_EQ(table->Count(&function), 50000);

    fdo::Expression complement = filter;
    fdo::ExprBuilder(complement).UnaryLogicalOp();
    EXPECT_EQ(table->Count(&complement), 50000);
}

TEST_F(SqliteFixture, NestedTransactionsCommitOrRollBackAsOne)
{
    ASSERT_TRUE(db->BeginTransaction());
    ASSERT_TRUE(db->BeginTransaction());
    insert(L"a", 1.0, nullptr);
    EXPECT_TRUE(db->CommitTransaction());
    EXPECT_EQ(db->TransactionDepth(), 1);
    EXPECT_TRUE(db->CommitTransaction());
    EXPECT_EQ(table->Count(nullptr), 1);

    ASSERT_TRUE(db->BeginTransaction());
    insert(L"b", 2.0, nullptr);
    ASSERT_TRUE(db->BeginTransaction());
    insert(L"c", 3.0, nullptr);
    EXPECT_TRUE(db->RollbackTransaction());
    EXPECT_FALSE(db->CommitTransaction()) << "the inner rollback wins";
    EXPECT_EQ(table->Count(nullptr), 1);
    EXPECT_FALSE(db->CommitTransaction()) << "no transaction runs";

    // Another connection sees only committed rows.
    auto other = fdo::DatabaseSqlite::Open(file, false, false);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetTable(L"Parcels")->Count(nullptr), 1);
}

TEST_F(SqliteFixture, AggregatesOfAColumn)
{
    insert(L"a", 10.0, L"x");
    insert(L"b", 20.0, L"y");
    insert(L"c", 30.0, L"x");
    insert(L"d", 0.0, nullptr);
    fdo::Expression named; // leaves out "d"
    fdo::ExprBuilder(named).Identifier(L"Owner").IsNull().UnaryLogicalOp();
    const int area = table->Def().IndexOf(L"Area");
    fdo::Value min, max;
    ASSERT_TRUE(table->MinMax(area, &named, min, max));
    EXPECT_DOUBLE_EQ(min.AsReal(), 10.0);
    EXPECT_DOUBLE_EQ(max.AsReal(), 30.0);

    std::set<fdo::Value> owners;
    ASSERT_TRUE(table->Distinct(table->Def().IndexOf(L"Owner"), nullptr, owners));
    EXPECT_EQ(owners, (std::set<fdo::Value>{fdo::Value(L"x"), fdo::Value(L"y")}));

    double variance = 0, mean = 0;
    ASSERT_TRUE(table->Statistics(area, &named, variance, mean));
    EXPECT_DOUBLE_EQ(mean, 20.0);
    EXPECT_NEAR(variance, 200.0 / 3.0, 1e-9);
    EXPECT_FALSE(table->MinMax(99, nullptr, min, max));

    // Several columns in one pass give what each column gives alone.
    std::vector<fdo::Value> mins, maxs;
    const int name = table->Def().IndexOf(L"Name");
    ASSERT_TRUE(static_cast<fdo::TableSqlite*>(table)->MinMax({area, name}, &named, mins, maxs));
    ASSERT_EQ(mins.size(), 2u);
    EXPECT_DOUBLE_EQ(mins[0].AsReal(), 10.0);
    EXPECT_DOUBLE_EQ(maxs[0].AsReal(), 30.0);
    EXPECT_EQ(mins[1].AsText(), L"a");
    EXPECT_EQ(maxs[1].AsText(), L"c");
}

// An import looks each row up with one filter whose constant changes; a filter of the same
// operations reuses the earlier text, but binds its own values, and a constant of another kind
// still gets its own translation.
TEST_F(SqliteFixture, FiltersOfOneShapeBindTheirOwnValues)
{
    insert(L"a", 10.0, nullptr);
    insert(L"b", 20.0, nullptr);
    insert(L"12", 12.0, nullptr);
    fdo::Expression byName;
    fdo::ExprBuilder(byName).Identifier(L"Name").Constant(fdo::Value(L"a")).CmpOp(fdo::ExprBuilder::Equal);
    fdo::Row values(&table->Def());
    values[L"Owner"] = fdo::Value(L"o");
    struct Case
    {
        fdo::Value name;
        int64_t rows;
    } cases[] = {
        {fdo::Value(L"a"), 1},  {fdo::Value(L"b"), 1},
        {fdo::Value(L"zz"), 0}, {fdo::Value(12), 0} /* an integer never equals a text, as in the evaluator */,
        {fdo::Value(L"12"), 1}, {fdo::Value::Null(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.AsText());
        *byName.ConstantAt(0) = c.name;
        EXPECT_EQ(table->Update(&byName, values), c.rows);
        EXPECT_EQ(table->Count(&byName), c.rows);
    }
    fdo::Expression owned;
    fdo::ExprBuilder(owned).Identifier(L"Owner").Constant(fdo::Value(L"o")).CmpOp(fdo::ExprBuilder::Equal);
    EXPECT_EQ(table->Count(&owned), 3);
}

TEST(SqliteForeignFileTest, ShowsEveryTableWithItsKey)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("foreign.sqlite").toStdString();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  raw,
                  "CREATE TABLE wells (fid INTEGER PRIMARY KEY, depth REAL, label VARCHAR(20), shape POINT);"
                  "INSERT INTO wells (depth, label) VALUES (12.5, 'w1');",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto db = fdo::DatabaseSqlite::Open(kvo::U2W(path), false, false);
    ASSERT_TRUE(db);
    ASSERT_EQ(db->Count(), 1);
    const fdo::TableDef& def = db->Schema()[0];
    EXPECT_EQ(def.ID(), 0);
    EXPECT_EQ(def.IndexOfGeom(), 3);
    EXPECT_EQ(def[1].Type(), fdo::DataType::Double);
    EXPECT_EQ(def[2].Type(), fdo::DataType::Text);
    EXPECT_EQ(db->GetTable(0)->Count(nullptr), 1);
}

// A quoted text is read back by SQLite byte for byte, alone and inside a trigger's statement:
// quotes, a NUL (which would end the statement's text), bytes that are no UTF-8.
TEST(SqlLiteralTest, SqliteReadsBackEveryText)
{
    const std::string cases[] = {
        "",
        "plain",
        "it's",
        "''",
        "'; DROP TABLE t; --",
        std::string("a\0b", 3),
        std::string("\0", 1),
        std::string("'\0'", 3),
        "\xff\xfe \x80 \xc3",
        "\"double\" \\ back",
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE t (v BLOB); CREATE TABLE log (v BLOB)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    for (const std::string& text : cases) {
        SCOPED_TRACE(QByteArray::fromStdString(text).toHex().toStdString());
        const std::string literal = fdo::SqlFilter::QuoteLiteral(text);
        // The statement as SQLite reads it: up to the first NUL.
        ASSERT_EQ(literal.find('\0'), std::string::npos);
        sqlite3_stmt* stmt = nullptr;
        const std::string select = "SELECT CAST(" + literal + " AS BLOB), typeof(" + literal + ")";
        ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr), SQLITE_OK) << select;
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        EXPECT_EQ(std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(stmt, 0))), text);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "text");
        sqlite3_finalize(stmt);

        const std::string trigger =
            "DROP TRIGGER IF EXISTS w; DELETE FROM log; CREATE TRIGGER w AFTER INSERT ON t "
            "BEGIN INSERT INTO log VALUES (CAST(" +
            literal + " AS BLOB)); END; INSERT INTO t VALUES (1)";
        ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM log", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        EXPECT_EQ(std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(stmt, 0))), text);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}
