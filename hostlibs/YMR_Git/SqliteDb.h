#pragma once
// A small connection to an SQLite file for the git layer: statements with bound values read row
// by row, values in their storage class (StoredValue). The git layer keeps its own connection so
// that it reads what is committed in the file and never runs inside a caller's transaction.
// One thread at a time; errors are kept as text (Error()) and logged by the callers.

#include "YMR_Git/RowLine.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace kvo {

class SqliteStmt
{
public:
    SqliteStmt() = default;
    SqliteStmt(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    SqliteStmt(SqliteStmt&& o) noexcept : m_stmt(o.m_stmt) { o.m_stmt = nullptr; }
    SqliteStmt& operator=(SqliteStmt&& o) noexcept;
    ~SqliteStmt();
    SqliteStmt(const SqliteStmt&) = delete;
    SqliteStmt& operator=(const SqliteStmt&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    // Parameters are numbered from 1.
    bool Bind(int index, const StoredValue& value);
    bool BindText(int index, const std::string& text);
    bool BindInt(int index, int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    bool Reset();
    int ColumnCount() const { return sqlite3_column_count(m_stmt); }
    StoredValue Column(int index) const;
    std::string Text(int index) const;
    int64_t Int(int index) const { return sqlite3_column_int64(m_stmt, index); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteDb
{
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens the file (made when create is true and it is missing). Waits up to 30 s for locks that
    // other connections hold.
    bool Open(const std::string& path, bool writable, bool create);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }

    bool Exec(const std::string& sql);
    SqliteStmt Prepare(const std::string& sql);
    // The first column of the first row as text; empty when there is none.
    std::string QueryText(const std::string& sql, const std::string& parameter = std::string());
    // Runs a statement with parameters (all texts).
    bool Run(const std::string& sql, const std::vector<std::string>& parameters);

    const std::string& Error() const { return m_error; }
    // SQL identifier in double quotes.
    static std::string Quote(const std::string& identifier);

private:
    void setError();

    sqlite3* m_db = nullptr;
    std::string m_error;
};

} // namespace kvo
