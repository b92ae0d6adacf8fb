#pragma once
// Prepared SQLite statements kept for reuse. A statement taken from the cache goes back to it,
// reset and unbound, when its holder is destroyed; the cache must outlive its statements.

#include "FdoBridge/Row.h"
#include "FdoBridge/Value.h"

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace fdo {

class StatementCache;

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(StatementCache* cache, std::string sql, sqlite3_stmt* stmt)
        : m_cache(cache), m_sql(std::move(sql)), m_stmt(stmt)
    {
    }
    SqliteStatement(SqliteStatement&& other) noexcept { *this = std::move(other); }
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    ~SqliteStatement() { giveBack(); }

    explicit operator bool() const { return m_stmt != nullptr; }
    // Binds the values to the parameters 1...n; false (logged) on failure.
    bool Bind(const std::vector<Value>& values);
    // Binds the row's values of the columns to the parameters 1...n, as Bind would bind them,
    // but without copies: the row's blobs are bound where they are and its texts from room this
    // statement keeps per parameter. The row must stay unchanged until the step, and every
    // parameter is bound again before the next one.
    bool BindRow(const Row& row, const std::vector<int>& columns);
    // The same from parameter first on (columns.size() of them) and with the row's blobs copied
    // into room this statement keeps per parameter, so that the row may change before the step:
    // a statement that takes several rows binds each at its own place.
    bool BindRowAt(const Row& row, const std::vector<int>& columns, int first);
    // Binds one parameter.
    bool BindInt(int parameter, int64_t value)
    {
        return sqlite3_bind_int64(m_stmt, parameter, value) == SQLITE_OK;
    }
    bool BindNull(int parameter) { return sqlite3_bind_null(m_stmt, parameter) == SQLITE_OK; }
    // Ends the last step so that the statement can run again (its bindings stay).
    void Reset()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
        }
    }
    // One step: SQLITE_ROW, SQLITE_DONE or an error code (logged).
    int Step();
    // The connection's message for the last failed step.
    std::string ErrorMessage() const { return m_stmt ? sqlite3_errmsg(sqlite3_db_handle(m_stmt)) : ""; }
    int ColumnCount() const { return sqlite3_column_count(m_stmt); }
    // The value of a result column of the current row.
    Value Column(int index) const;
    // The same, written into out (whose buffers are reused).
    void ColumnInto(int index, Value& out) const;
    // Result columns 0...n-1 of the current row written into out[0...n-1] (null: not read).
    void ColumnsInto(Value* const* out, size_t count) const;

private:
    void giveBack();
    // Binds one value; a text's UTF-8 form is made in utf8. keep: SQLITE_TRANSIENT (SQLite copies
    // texts and blobs) or SQLITE_STATIC (they must stay in place until the step).
    int bindValue(int parameter, const Value& value, std::string& utf8, sqlite3_destructor_type keep);
    // BindRow and BindRowAt: texts from the room per parameter, blobs where they are or (copy)
    // from the room per parameter.
    bool bindRow(const Row& row, const std::vector<int>& columns, int first, bool copyBlobs);

    StatementCache* m_cache = nullptr;
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_utf8; // room for a text's UTF-8 form, kept from bind to bind
    // Room for the UTF-8 forms of BindRow's texts, one per parameter; the strings stay in place
    // while bound (the vector grows only before a bind).
    std::vector<std::string> m_rowTexts;
    // The same for BindRowAt's blobs: copied into reused room instead of a block of SQLite's per
    // blob and row.
    std::vector<std::vector<uint8_t>> m_rowBlobs;
};

class StatementCache
{
public:
    explicit StatementCache(sqlite3* db) : m_db(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A statement of the SQL text; an empty statement (logged) when it does not prepare.
    SqliteStatement Prepare(const std::string& sql);
    void GiveBack(const std::string& sql, sqlite3_stmt* stmt);
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db;
    std::map<std::string, std::vector<sqlite3_stmt*>> m_free;
};

} // namespace fdo
