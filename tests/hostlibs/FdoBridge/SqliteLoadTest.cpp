// Loads: a transaction that leaves the log for a rollback journal while the store is its own.

#include "SqliteFixture.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <vector>

using ymrtest::SqliteFixture;

namespace {

// What another program reads from the store (its own connection, opened and closed).
QString askAnotherProgram(const std::wstring& file, const char* sql)
{
    QProcess sqlite;
    sqlite.start("sqlite3", {kvo::toQ(file), sql});
    return sqlite.waitForFinished(30000) ? QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed()
                                         : QString();
}

qint64 sizeOf(const std::wstring& file)
{
    const QFileInfo info(kvo::toQ(file));
    return info.exists() ? info.size() : -1;
}

std::wstring pragmaOf(fdo::DatabaseSqlite& db, const char* sql)
{
    std::vector<std::vector<fdo::Value>> rows;
    return db.Select(sql, {}, rows) && rows.size() == 1 ? rows[0].at(0).AsText() : std::wstring();
}

const int kRows = 1500;
const size_t kBlob = 4000;

// Parcels p<first>... with a geometry of kBlob bytes each: about 6 MB for kRows.
bool insertMany(fdo::Table& table, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        fdo::Row row(&table.Def());
        row[L"Name"] = fdo::Value(L"p" + std::to_wstring(i));
        row[L"Geometry"] = fdo::Value(std::vector<uint8_t>(kBlob, static_cast<uint8_t>(i)));
        if (table.Insert(row) <= 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// Alone with the file, a load writes its new pages into the file only (no log; the journal holds
// the few pages that were there before), and the file is back in the log once it commits, for
// this connection's later commits and for everyone else.
TEST_F(SqliteFixture, ALoadAloneWritesItsPagesOnceThenTheFileIsBackInTheLog)
{
    ASSERT_GT(insert(L"before", 1.0, nullptr), 0);
    ASSERT_TRUE(db->BeginLoad());
    EXPECT_TRUE(db->Loading());
    EXPECT_EQ(pragmaOf(*db, "PRAGMA synchronous"), L"3");
    ASSERT_TRUE(insertMany(*table, 0, kRows));
    EXPECT_EQ(sizeOf(file + L"-wal"), -1);
    EXPECT_GE(sizeOf(file), static_cast<qint64>(kRows * kBlob) / 2) << "the pages went into the file";
    EXPECT_LT(sizeOf(file + L"-journal"), 200000);
    ASSERT_TRUE(db->CommitTransaction());

    EXPECT_FALSE(db->Loading());
    EXPECT_EQ(sizeOf(file + L"-journal"), -1);
    EXPECT_EQ(pragmaOf(*db, "PRAGMA journal_mode"), L"wal");
    EXPECT_EQ(pragmaOf(*db, "PRAGMA synchronous"), L"2");
    EXPECT_EQ(askAnotherProgram(file, "SELECT count(*), sum(length(Geometry)) FROM Parcels"),
              QString("%1|%2").arg(kRows + 1).arg(kRows * kBlob));
    ASSERT_GT(insert(L"after", 2.0, nullptr), 0);
    EXPECT_GT(sizeOf(file + L"-wal"), 0);
    EXPECT_EQ(askAnotherProgram(file, "SELECT count(*) FROM Parcels"), QString::number(kRows + 2));
}

// With another connection open (a reader, or the copying thread of an earlier long commit, which
// the load ends first) or inside a transaction, the load is an ordinary transaction in the log;
// a load rolled back leaves the rows as they were and the file in the log.
TEST_F(SqliteFixture, ALoadBesideAReaderOrRolledBackKeepsTheLog)
{
    ASSERT_TRUE(db->BeginTransaction());
    ASSERT_TRUE(insertMany(*table, 0, kRows)); // a long commit starts the copying thread
    ASSERT_TRUE(db->CommitTransaction());
    {
        auto reader = fdo::DatabaseSqlite::Open(file, false, false);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(db->BeginLoad());
        EXPECT_FALSE(db->Loading());
        ASSERT_TRUE(db->BeginLoad());
        EXPECT_EQ(db->TransactionDepth(), 2);
        ASSERT_TRUE(insertMany(*table, kRows, 10));
        EXPECT_TRUE(db->CommitTransaction());
        EXPECT_TRUE(db->CommitTransaction());
        EXPECT_EQ(reader->GetTable(L"Parcels")->Count(nullptr), kRows + 10);
    }

    ASSERT_TRUE(db->BeginLoad());
    EXPECT_TRUE(db->Loading()) << "the copying thread's connection is closed for it";
    ASSERT_TRUE(insertMany(*table, kRows + 10, kRows));
    ASSERT_TRUE(db->RollbackTransaction());
    EXPECT_FALSE(db->Loading());
    EXPECT_EQ(pragmaOf(*db, "PRAGMA journal_mode"), L"wal");
    EXPECT_EQ(sizeOf(file + L"-journal"), -1);
    EXPECT_EQ(table->Count(nullptr), kRows + 10);
    EXPECT_EQ(askAnotherProgram(file, "PRAGMA integrity_check"), "ok");
}

// A process killed in the middle of a load leaves its journal behind: the next connection,
// even a read-only one, rolls it back and finds the store as before the load, in the log again.
TEST_F(SqliteFixture, ALoadKilledMidwayLeavesTheStoreAsBefore)
{
    ASSERT_GT(insert(L"before", 1.0, nullptr), 0);
    db.reset(); // the load needs the file to itself
    table = nullptr;
    EXPECT_EXIT(
        {
            auto writer = fdo::DatabaseSqlite::Open(file, true, false);
            fdo::Table* parcels = writer ? writer->GetTable(L"Parcels") : nullptr;
            if (!parcels || !writer->BeginLoad() || !writer->Loading() ||
                !writer->BeginInsertBatch(L"Parcels") || !insertMany(*parcels, 0, kRows) ||
                !writer->Execute("UPDATE Parcels SET Area = 5")) {
                std::_Exit(1);
            }
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_GT(sizeOf(file + L"-journal"), 0);

    auto reader = fdo::DatabaseSqlite::Open(file, false, false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetTable(L"Parcels")->Count(nullptr), 1);
    reader.reset();
    EXPECT_EQ(sizeOf(file + L"-journal"), -1);
    db = fdo::DatabaseSqlite::Open(file, true, false);
    ASSERT_TRUE(db);
    EXPECT_EQ(pragmaOf(*db, "PRAGMA journal_mode"), L"wal");
    EXPECT_EQ(pragmaOf(*db, "PRAGMA integrity_check"), L"ok");
    EXPECT_EQ(askAnotherProgram(file, "SELECT Name, Area FROM Parcels"), "before|1.0");
}

// A load is in place once its commit returns, and the file back in the log (the switch back is
// not flushed: only the header's journal bytes change): a process killed right after it leaves
// every row, for any other program, in a sound store that is in the log.
TEST_F(SqliteFixture, ALoadIsInPlaceOnceItsCommitReturns)
{
    ASSERT_GT(insert(L"before", 1.0, nullptr), 0);
    db.reset();
    table = nullptr;
    EXPECT_EXIT(
        {
            auto writer = fdo::DatabaseSqlite::Open(file, true, false);
            fdo::Table* parcels = writer ? writer->GetTable(L"Parcels") : nullptr;
            if (!parcels || !writer->BeginLoad() || !writer->Loading() || !insertMany(*parcels, 0, kRows) ||
                !writer->CommitTransaction() || writer->Loading() ||
                pragmaOf(*writer, "PRAGMA synchronous") != L"2") {
                std::_Exit(1);
            }
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(sizeOf(file + L"-journal"), -1);
    EXPECT_EQ(askAnotherProgram(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(askAnotherProgram(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(
        askAnotherProgram(file, "SELECT count(*), sum(length(Geometry)) FROM Parcels WHERE Name <> 'before'"),
        QString("%1|%2").arg(kRows).arg(kRows * kBlob));
}

// A connection that opens the store while a load holds it (a reader of the model during its
// first import, in this process or another) gives up after one wait for the lock and says why,
// instead of calling the schema unreadable; the load goes on, and the next open after it works.
TEST_F(SqliteFixture, AnOpenDuringALoadSaysTheFileIsHeld)
{
    ASSERT_TRUE(db->BeginLoad());
    ASSERT_TRUE(db->Loading());
    ASSERT_TRUE(insertMany(*table, 0, 10));
    ASSERT_GT(sizeOf(file + L"-journal"), 0);
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        ymrtest::LogCapture log;
        EXPECT_FALSE(fdo::DatabaseSqlite::Open(file, writable, false));
        EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "another connection holds it"));
        EXPECT_FALSE(log.contains("Cannot read the schema"));
    }
    ASSERT_TRUE(insertMany(*table, 10, 10));
    ASSERT_TRUE(db->CommitTransaction());
    auto reader = fdo::DatabaseSqlite::Open(file, false, false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetTable(L"Parcels")->Count(nullptr), 20);
}

namespace {

// The same writes into a new store with inserts one by one or batched: a removed row (the id
// counter ahead of the largest id), full and partial batches, reads between inserts, a
// savepoint rolled back, and a row object changed right after its insert (its blob, of another
// size or empty, takes the room of the one bound before). The ids that Insert
// gave, in order; empty when a step failed.
std::vector<int64_t> writeParcels(const std::wstring& file, bool batched)
{
    std::vector<int64_t> ids;
    if (!fdo::DatabaseSqlite::CreateStore(file)) {
        return {};
    }
    auto db = fdo::DatabaseSqlite::Open(file, true, false);
    fdo::DatabaseDef schema;
    schema.Add(ymrtest::parcelsDef());
    fdo::Table* table = db && db->ApplySchema(schema) ? db->GetTable(L"Parcels") : nullptr;
    if (!table) {
        return {};
    }
    fdo::Row row(&table->Def());
    const auto insert = [&](int i) {
        row[L"Name"] = fdo::Value(L"p\u00e4" + std::to_wstring(i));
        row[L"Area"] = fdo::Value(i * 0.25);
        row[L"Owner"] = i % 3 ? fdo::Value(L"o" + std::to_wstring(i % 7)) : fdo::Value::Null();
        row[L"Geometry"] =
            fdo::Value(std::vector<uint8_t>(static_cast<size_t>(i % 50), static_cast<uint8_t>(i)));
        const int64_t id = table->Insert(row);
        row[L"Geometry"] = fdo::Value(std::vector<uint8_t>(3, 0xEE)); // the row object is used again
        ids.push_back(id);
        return id > 0;
    };
    std::vector<std::vector<fdo::Value>> rows;
    bool ok = insert(0) && insert(1) && insert(2) &&
              db->Execute("DELETE FROM Parcels WHERE Name = 'p\u00e42'") && db->BeginTransaction() &&
              (!batched || db->BeginInsertBatch(L"Parcels"));
    for (int i = 3; ok && i < 100; ++i) {
        ok = insert(i);
    }
    ids.push_back(table->Count(nullptr));
    ok = ok && db->Select("SELECT count(*) FROM Parcels", {}, rows) && db->Execute("SAVEPOINT s");
    for (int i = 100; ok && i < 180; ++i) {
        ok = insert(i);
    }
    ok = ok && db->Execute("ROLLBACK TO s") && db->Execute("RELEASE s");
    for (int i = 180; ok && i < 350; ++i) {
        ok = insert(i);
    }
    ok = ok && db->EndInsertBatch() && db->CommitTransaction();
    ids.push_back(rows.empty() ? -1 : rows[0][0].AsInt());
    return ok ? ids : std::vector<int64_t>();
}

// The parcels written one by one and batched, each into a new store, and what another program
// reads of each store: its rows, the counter and SQLite's check.
struct BothWays
{
    std::vector<int64_t> singleIds;
    std::vector<int64_t> batchedIds;
    QString single;
    QString batched;
};

BothWays writeBothWays()
{
    QTemporaryDir dir;
    BothWays both;
    if (!dir.isValid()) {
        return both;
    }
    const std::wstring single = kvo::fromQ(dir.filePath("single.sqlite"));
    const std::wstring batched = kvo::fromQ(dir.filePath("batched.sqlite"));
    both.singleIds = writeParcels(single, false);
    both.batchedIds = writeParcels(batched, true);
    const char* dump = "SELECT ID, Name, Area, quote(Owner), hex(Geometry) FROM Parcels ORDER BY ID; "
                       "SELECT seq FROM sqlite_sequence WHERE name = 'Parcels'; PRAGMA integrity_check";
    both.single = askAnotherProgram(single, dump);
    both.batched = askAnotherProgram(batched, dump);
    return both;
}

// Gives every new connection of this process a limit of 200 parameters per statement.
int fewParameters(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 200);
    return SQLITE_OK;
}

} // namespace

// Batched inserts give every row the id and values that inserts one by one give it, as another
// program reads them; the rows held are written before any read or savepoint of the connection.
TEST(SqliteInsertBatchTest, BatchedInsertsStoreWhatInsertsOneByOneStore)
{
    const BothWays both = writeBothWays();
    ASSERT_FALSE(both.singleIds.empty());
    EXPECT_EQ(both.batchedIds, both.singleIds);
    EXPECT_EQ(both.singleIds[3], 4) << "after the counter, not the largest id";
    EXPECT_EQ(both.single.count('\n'), 269 + 1) << "269 rows, the counter, the check";
    EXPECT_EQ(both.batched, both.single);
}

// A connection that takes fewer parameters per statement than 64 rows of the class need (SQLite's
// own default limit does so for a class of a few hundred columns) still batches, in statements
// of fewer rows, and stores what inserts one by one store.
TEST(SqliteInsertBatchTest, AConnectionThatTakesFewParametersGetsStatementsOfFewerRows)
{
    const auto entry = reinterpret_cast<void (*)()>(&fewParameters);
    ASSERT_EQ(sqlite3_auto_extension(entry), SQLITE_OK);
    const BothWays both = writeBothWays();
    sqlite3_cancel_auto_extension(entry);
    ASSERT_FALSE(both.singleIds.empty());
    EXPECT_EQ(both.batchedIds, both.singleIds);
    EXPECT_EQ(both.batched, both.single);
}

// A row that a batch cannot write (here a name twice under the unique index) fails the batch;
// nothing of it stays once the transaction is rolled back.
TEST_F(SqliteFixture, ABatchThatCannotBeWrittenFailsUntilRolledBack)
{
    ASSERT_GT(insert(L"before", 1.0, nullptr), 0);
    ASSERT_TRUE(db->BeginTransaction());
    ASSERT_TRUE(db->BeginInsertBatch(L"Parcels"));
    EXPECT_GT(insert(L"x", 1.0, nullptr), 0);
    EXPECT_GT(insert(L"x", 2.0, nullptr), 0) << "held, not written yet";
    EXPECT_FALSE(db->Execute("UPDATE Parcels SET Area = 3"));
    EXPECT_FALSE(db->EndInsertBatch());
    ASSERT_TRUE(db->RollbackTransaction());
    EXPECT_EQ(askAnotherProgram(file, "SELECT Name, Area FROM Parcels"), "before|1.0");
    EXPECT_GT(insert(L"after", 1.0, nullptr), 0);
    EXPECT_EQ(table->Count(nullptr), 2);
}

// New stores have pages of 16 KB; a file made before keeps its pages and opens as before.
TEST(SqlitePageSizeTest, NewStoresHaveLargePagesOlderFilesKeepTheirs)
{
    QTemporaryDir dir;
    const std::wstring made = kvo::fromQ(dir.filePath("new.sqlite"));
    ASSERT_TRUE(fdo::DatabaseSqlite::CreateStore(made));
    auto fresh = fdo::DatabaseSqlite::OpenNew(kvo::fromQ(dir.filePath("other.sqlite")));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(pragmaOf(*fresh, "PRAGMA page_size"), L"16384");
    EXPECT_EQ(askAnotherProgram(made, "PRAGMA page_size"), "16384");

    const std::wstring older = kvo::fromQ(dir.filePath("older.sqlite"));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(kvo::W2U(older).c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE Parcels (ID INTEGER PRIMARY KEY, Name TEXT); "
                           "INSERT INTO Parcels (Name) VALUES ('old')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto db = fdo::DatabaseSqlite::Open(older, true, false);
    ASSERT_TRUE(db);
    EXPECT_EQ(pragmaOf(*db, "PRAGMA page_size"), L"4096");
    EXPECT_TRUE(db->Execute("INSERT INTO Parcels (Name) VALUES ('new')"));
    db.reset();
    EXPECT_EQ(askAnotherProgram(older, "SELECT group_concat(Name) FROM Parcels"), "old,new");
}
