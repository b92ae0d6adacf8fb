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
    bool Distinct(int column, const Expression* filter, std::set<Value>& values) override;
    bool Statistics(int column, const Expression* filter, double& variance, double& mean) override;
    int64_t Insert(const Row& row) override;
    int64_t Update(const Expression* filter, const Row& values) override;
    int64_t Delete(const Expression* filter) override;

private:
    // " WHERE ..." for a filter (empty text for none); false when the filter cannot run.
    bool where(const Expression* filter, std::string& sql, std::vector<Value>& params) const;
    bool validColumn(int column) const;
    // A statement prepared and bound; empty on failure.
    SqliteStatement run(const std::string& sql, const std::vector<Value>& params);
    int64_t change(const std::string& sql, const std::vector<Value>& params);

    sqlite3* m_db;
    const TableDef* m_def;
    std::string m_quotedName;
    std::vector<int> m_selected; // the columns queries read
    StatementCache m_cache;
    Row m_row;
};

} // namespace fdo
