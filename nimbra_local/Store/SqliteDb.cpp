/*
 * Wraps the SQLite C API so that result codes become exceptions and handles are released by
 * destructors. A statement is prepared, bound, stepped and read in that order; Bind returns the
 * statement itself, so a whole write can be one chained expression.
 */
#include "nimbra_local/Store/SqliteDb.h"

#include <sqlite3.h>

#include <stdexcept>

namespace nimbra {

namespace {

// SQLite keeps only the message of the latest call on the connection, so this must run before any
// other call on it.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_statement, nullptr) !=
        SQLITE_OK) {
        fail(db, "cannot prepare \"" + sql + "\"");
    }
}

// Also ends a read that was not stepped to its end.
SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        fail(m_db, "cannot bind a value");
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
    if (sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(m_db, "cannot bind a value");
    }
    return *this;
}

bool SqliteStatement::Step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(m_db, "statement failed");
}

void SqliteStatement::Run()
{
    while (Step()) {
    }
}

// Columns count from 0, unlike parameters. NULL reads as 0.
int64_t SqliteStatement::Int(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::string SqliteStatement::Text(int column) const
{
    const auto* text = sqlite3_column_text(m_statement, column);
    // The length is asked for after the text, because fetching the text may convert the value.
    // NULL becomes an empty string.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                : std::string();
}

bool SqliteStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqliteDb::SqliteDb(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle. Its message is copied before the close, and the
        // close is done here because the destructor does not run after a throwing constructor.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    // Waits up to 5000 ms for another connection's lock before failing.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteDb::~SqliteDb()
{
    // Statements must be gone by now: SQLite refuses to close a connection that still has some.
    sqlite3_close(m_db);
}

void SqliteDb::Execute(const std::string& sql)
{
    char* error = nullptr;
    // Runs several statements separated by semicolons, without parameters.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + message);
    }
}

int64_t SqliteDb::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDb::Changes() const
{
    return sqlite3_changes(m_db);
}

} // namespace nimbra
