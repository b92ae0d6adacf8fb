/*
 * Wraps an SQLite connection and its prepared statements in owning types. SqliteDb opens the file
 * and prepares statements; a SqliteStmt is bound, stepped and read, and finalizes itself. Failures
 * in SqliteDb leave their message in m_error, while SqliteStmt reports its own through return
 * values.
 */
#include "YMR_Git/SqliteDb.h"

namespace kvo {

// Finalizes the statement held so far before taking the other one, which is left empty so that
// only one object finalizes it. Finalizing null does nothing.
SqliteStmt& SqliteStmt::operator=(SqliteStmt&& o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_stmt = o.m_stmt;
        o.m_stmt = nullptr;
    }
    return *this;
}

SqliteStmt::~SqliteStmt()
{
    sqlite3_finalize(m_stmt);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so value may go away right after the call. data()
// is not null even for an empty string, so empty texts and blobs are bound as such and not as
// NULL.
bool SqliteStmt::Bind(int index, const StoredValue& value)
{
    int rc = SQLITE_OK;
    switch (value.kind) {
    case StoredValue::Kind::Null:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case StoredValue::Kind::Int:
        rc = sqlite3_bind_int64(m_stmt, index, value.i);
        break;
    case StoredValue::Kind::Real:
        rc = sqlite3_bind_double(m_stmt, index, value.r);
        break;
    case StoredValue::Kind::Text:
        rc = sqlite3_bind_text64(m_stmt, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    case StoredValue::Kind::Blob:
        rc = sqlite3_bind_blob64(m_stmt, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    return rc == SQLITE_OK;
}

bool SqliteStmt::BindText(int index, const std::string& text)
{
    return sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool SqliteStmt::BindInt(int index, int64_t value)
{
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

int SqliteStmt::Step()
{
    return sqlite3_step(m_stmt);
}

// Clearing sets every parameter to NULL, so all must be bound again before the next Step.
// sqlite3_reset repeats the error of the last Step, so false can mean that the earlier run failed.
bool SqliteStmt::Reset()
{
    sqlite3_clear_bindings(m_stmt);
    return sqlite3_reset(m_stmt) == SQLITE_OK;
}

// Reads the type first, because the other column calls may convert the value in place. NULL gives
// the default StoredValue.
StoredValue SqliteStmt::Column(int index) const
{
    StoredValue v;
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        v.kind = StoredValue::Kind::Int;
        v.i = sqlite3_column_int64(m_stmt, index);
        break;
    case SQLITE_FLOAT:
        v.kind = StoredValue::Kind::Real;
        v.r = sqlite3_column_double(m_stmt, index);
        break;
    case SQLITE_TEXT: {
        v.kind = StoredValue::Kind::Text;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        // The size is asked for after the pointer, since it must describe the UTF-8 form. Using it
        // instead of the terminator keeps zero bytes inside the text.
        v.bytes.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
        break;
    }
    case SQLITE_BLOB: {
        v.kind = StoredValue::Kind::Blob;
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
        v.bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
        break;
    }
    default:
        break;
    }
    return v;
}

// Unlike Column this lets SQLite convert numbers to text, and NULL becomes an empty string.
std::string SqliteStmt::Text(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, index))) : std::string();
}

SqliteDb::~SqliteDb()
{
    Close();
}

// Closes an earlier connection first. create has no effect unless writable is set.
bool SqliteDb::Open(const std::string& path, bool writable, bool create)
{
    Close();
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      (writable && create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it holds the message, so it
        // must be read before Close.
        setError();
        Close();
        return false;
    }
    // Step may now return extended codes, so compare with a primary code only after masking the
    // low 8 bits.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 30000);
    m_error.clear();
    return true;
}

void SqliteDb::Close()
{
    if (m_db) {
        // With close_v2 statements that are still alive may be finalized later; SQLite frees the
        // connection after the last one.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDb::setError()
{
    m_error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
}

bool SqliteDb::Exec(const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = message ? message : "statement failed";
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStmt SqliteDb::Prepare(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        setError();
        sqlite3_finalize(stmt);
        return SqliteStmt();
    }
    return SqliteStmt(stmt);
}

std::string SqliteDb::QueryText(const std::string& sql, const std::string& parameter)
{
    SqliteStmt stmt = Prepare(sql);
    if (!stmt) {
        return {};
    }
    if (!parameter.empty()) {
        stmt.BindText(1, parameter);
    }
    // Text copies the value before stmt is finalized at the end of the function.
    return stmt.Step() == SQLITE_ROW ? stmt.Text(0) : std::string();
}

// Steps once, so a statement that returns rows counts as done at its first row.
bool SqliteDb::Run(const std::string& sql, const std::vector<std::string>& parameters)
{
    SqliteStmt stmt = Prepare(sql);
    if (!stmt) {
        return false;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        stmt.BindText(static_cast<int>(i) + 1, parameters[i]);
    }
    const int rc = stmt.Step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        setError();
        return false;
    }
    return true;
}

// A quote inside the name is doubled: a"b becomes "a""b".
std::string SqliteDb::Quote(const std::string& identifier)
{
    std::string quoted = "\"";
    for (const char c : identifier) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace kvo
