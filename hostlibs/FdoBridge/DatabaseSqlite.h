#pragma once
// An SQLite file as a data store ("OSGeo.SQLite"). The classes of a store made here are listed,
// in class-id order, in the metadata table "fdo_classes" with their class type, identity and
// geometry column and the geometry's coordinate system; other tables of such a file are not
// classes. A foreign SQLite file without that table shows every table, ordered by name.
//
// Connections use WAL journaling (a load, BeginLoad, may leave it while it runs; new files have
// 16 KB pages) and wait up to 5 s for a lock held by another connection. A commit is on disk
// when it returns (the log is synced); a writable connection copies a long log into the file
// (checkpoints it) on a thread of its own, which the connection stops and joins when it closes.

#include "FdoBridge/Database.h"
#include "FdoBridge/SqliteStatement.h"
#include "FdoBridge/TableSqlite.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace fdo {

class DatabaseSqlite : public Database
{
public:
    // Opens the file (read-only when writable is false; made when missing if create is true).
    // Null, with a log line, when it cannot be opened or is not an SQLite file.
    static std::unique_ptr<DatabaseSqlite> Open(const std::wstring& file, bool writable, bool create);
    // Another connection to this store's file, read-only, for a thread of its own: it takes this
    // connection's schema instead of reading it again. Null, with a log line, when it cannot be
    // opened. The schema is not followed when this connection changes it later.
    std::unique_ptr<DatabaseSqlite> OpenReader() const;
    // Makes a new, empty store; false when anything exists at the path or it cannot be made.
    // synced false: the file is not synced while it is made (about ten syncs), for a file that
    // its maker syncs once finished, before anything names it.
    static bool CreateStore(const std::wstring& file, bool synced = true);
    // A new store's connection that does not sync while its maker lays the store out (the
    // switch to the log and the first commits sync about six times); SyncFromNow() then makes it
    // durable once. Null, with a log line, as Open.
    static std::unique_ptr<DatabaseSqlite> OpenNew(const std::wstring& file);
    // Commits sync from now on, and what was committed unsynced is put on disk: the log, the
    // file and their folder. False, with a log line, when one of them cannot be synced.
    bool SyncFromNow();
    // True when the file is an SQLite file that holds a store's own class table (as stores
    // made here do); false for other SQLite files (GDAL's, SpatiaLite's) and anything else.
    // Quiet: logs nothing.
    static bool IsStore(const std::wstring& file);
    ~DatabaseSqlite() override;

    const std::wstring& File() const { return m_file; }
    const DatabaseDef& Schema() const override { return m_schema; }
    using Database::GetTable;
    Table* GetTable(int index) override;
    bool ApplySchema(const DatabaseDef& def) override;
    bool BeginTransaction() override;
    // Begins a transaction for a load that mostly appends pages. When no other connection has
    // the file open, the file leaves the log for a rollback journal and is held exclusively until
    // the transaction ends (readers wait meanwhile): appended pages, which need no journal, are
    // then written once, not into the log and again when it is copied. The end of the load is
    // on disk (its journal's deletion too) when the commit returns; then the file goes back to
    // the log. Otherwise, and inside a transaction, as BeginTransaction.
    bool BeginLoad();
    // Inserts into the class go several rows per statement (TableSqlite::BeginInsertBatch) until
    // EndInsertBatch; every statement of this connection writes the rows held first. Only inside
    // a transaction; false when the class cannot batch (inserts stay one by one).
    bool BeginInsertBatch(const std::wstring& table);
    // Writes the rows held and ends the batch; false, with a log line, when they could not be
    // written (the transaction must be rolled back then).
    bool EndInsertBatch();
    // True while a load holds the file in a rollback journal.
    bool Loading() const { return m_loading; }
    bool CommitTransaction() override;
    bool RollbackTransaction() override;
    int TransactionDepth() const override { return m_depth; }

    // For the layers built on this store, with SQL text of their own (never from outside):
    // runs a statement with bound values, or reads the rows of a query.
    bool Execute(const std::string& sql, const std::vector<Value>& params = {});
    bool Select(const std::string& sql, const std::vector<Value>& params,
                std::vector<std::vector<Value>>& rows);
    // True when the file holds a table (class or not) of that name.
    bool HasTable(const std::wstring& name);
    // Rows changed through this connection since it opened.
    int64_t TotalChanges() const;

private:
    static std::unique_ptr<DatabaseSqlite> open(const std::wstring& file, bool writable, bool create,
                                                bool synced);
    DatabaseSqlite(sqlite3* db, const std::wstring& file);
    bool reloadSchema();
    // Execute's statement itself.
    bool runStatement(const std::string& sql, const std::vector<Value>& params);
    void makeTables();
    bool readTable(const std::wstring& name, TableDef& def);
    bool createTable(const TableDef& def, int position);
    bool addColumn(const TableDef& def, const ColumnDef& column);
    // The pragma's one text result; empty, with nothing logged, when it fails (a busy file).
    std::string pragma(const char* sql);
    // After a load's transaction: the connection's sync level back, the file back to the log.
    void endLoad();
    bool backToLog();

    sqlite3* m_db;
    std::wstring m_file;
    DatabaseDef m_schema;
    std::vector<std::unique_ptr<TableSqlite>> m_tables;
    TableSqlite* m_batching = nullptr; // the table whose inserts are batched, one of m_tables
    std::unique_ptr<StatementCache> m_cache;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_loading = false;
    bool m_logPending = false; // the return to the log failed (a reader held the file): retried
    std::string m_loadSync;    // the sync level that the load raised

    class Checkpointer;
    // Called by SQLite after each commit with the pages in the log.
    static int logCommitted(void* self, sqlite3* db, const char* name, int pages);
    std::unique_ptr<Checkpointer> m_checkpointer; // made at the first long log
    int m_pageSize = 4096;
};

} // namespace fdo
