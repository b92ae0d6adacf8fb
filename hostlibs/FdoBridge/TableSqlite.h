#pragma once
// A table of an SQLite store. Statements are prepared once per SQL text and kept in the
// table's cache; filters become SQL through SqlFilter, so outside values are always bound.

#include "FdoBridge/SqliteStatement.h"
#include "FdoBridge/Table.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace fdo {

class TableSqlite : public Table
{
public:
    // def is not owned and must outlive the table, as must db.
    TableSqlite(sqlite3* db, const TableDef* def);

    const TableDef& Def() const override { return *m_def; }
    void SelectColumns(const int* columns, int count) override;
    std::unique_ptr<Cursor> OpenCursor(const Expression* filter, int orderColumn, bool ascending) override;
    const Row* GetRow(int64_t id) override;
    int64_t Count(const Expression* filter) override;
    bool MinMax(int column, const Expression* filter, Value& min, Value& max) override;
    // MinMax of several columns in one pass over the table: min and max get one value per column.
    bool MinMax(const std::vector<int>& columns, const Expression* filter, std::vector<Value>& min,
                std::vector<Value>& max);
    bool Distinct(int column, const Expression* filter, std::set<Value>& values) override;
    bool Statistics(int column, const Expression* filter, double& variance, double& mean) override;
    int64_t Insert(const Row& row) override;
    // From now on inserts go into the table several rows per statement, each with the id that
    // the table would give it (one past the largest ever given): a load of many rows then pays
    // the statement's own work, and the update of the table's id counter, once per batch instead
    // of once per row. Insert gives the row's id at once; the rows are written when a batch is
    // full, before any other statement of this table runs, and at FlushInserts. Only inside a
    // write transaction (no other writer can give ids meanwhile), and only for a table made by
    // this store (an AUTOINCREMENT identity); false otherwise, and inserts stay one by one.
    bool BeginInsertBatch();
    // Writes the rows held; false, with a log line, when they cannot be (they are dropped then,
    // and every later call fails too: the transaction must be rolled back).
    bool FlushInserts();
    // FlushInserts, then one row per statement again.
    bool EndInsertBatch();
    int64_t Update(const Expression* filter, const Row& values) override;
    int64_t Delete(const Expression* filter) override;

private:
    // " WHERE ..." for a filter (empty text for none); false when the filter cannot run.
    bool where(const Expression* filter, std::string& sql, std::vector<Value>& params);
    bool validColumn(int column) const;
    // A statement prepared and bound; empty on failure.
    SqliteStatement run(const std::string& sql, const std::vector<Value>& params);
    int64_t change(const std::string& sql, const std::vector<Value>& params);
    // The non-empty values of a row to write (params) and their columns; false when none is set.
    bool written(const Row& row, std::vector<int>& columns, std::vector<Value>& params) const;

    // The SQL of the last write of each kind and the columns it names: imports write the same
    // columns row after row, and the text is then not built again.
    struct WriteSql
    {
        std::vector<int> columns;
        std::string sql;
    };

    sqlite3* m_db;
    const TableDef* m_def;
    std::string m_quotedName;
    std::vector<std::string> m_quotedColumns;
    std::vector<int> m_selected; // the columns queries read
    StatementCache m_cache;
    Row m_row;
    WriteSql m_insert;
    // The insert statement of m_insert, held from row to row (declared after the cache, which
    // takes it back).
    SqliteStatement m_insertStatement;
    std::vector<int> m_columnsSet; // room for the columns of the row being inserted

    // The inserts held by BeginInsertBatch: rows bound into a statement of up to kBatchRows rows.
    struct InsertBatch
    {
        bool on = false;
        bool failed = false;
        int64_t nextId = 0;
        std::vector<int> columns; // the columns set by the rows; the identity comes first
        SqliteStatement statement;
        int statementRows = 0; // the rows the statement takes
        int rows = 0;          // bound and not written yet
    };
    static const int kBatchRows = 64;
    InsertBatch m_batch;
    int64_t batchInsert(const std::vector<int>& columns, const Row& row);
    // The rows of width values each that one statement can take on this connection (below 2:
    // not worth a batch).
    int batchRows(size_t width) const;
    WriteSql m_update; // "UPDATE ... SET ..." without the filter

    // The last filter translated, when only its constants bind: a filter of the same operations
    // and constant kinds has the same text (an import looks each row up by its own value).
    struct WhereSql
    {
        std::vector<ExprOp> ops;
        std::string sql;
    };
    WhereSql m_where;
};

} // namespace fdo
