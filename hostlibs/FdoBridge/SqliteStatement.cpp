/*
 * Wraps a prepared SQLite statement for binding, stepping and reading, and keeps idle statements
 * for reuse under their SQL text. StatementCache::Prepare lends out an idle statement or compiles
 * a new one; when the wrapper lets go of it, giveBack returns it to the cache, which resets it and
 * either stores or finalizes it. A wrapper points back to its cache, so the cache must outlive the
 * statements it lent. Row binding lets SQLite point into buffers held by the wrapper or the row,
 * so these must stay unchanged until the statement has run.
 */
#include "FdoBridge/SqliteStatement.h"

#include "FdoBridge/LogSources.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <algorithm>

namespace fdo {

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-assignment would give back the very statement it is meant to keep.
    if (this != &other) {
        giveBack();
        m_cache = other.m_cache;
        m_sql = std::move(other.m_sql);
        m_stmt = other.m_stmt;
        // The row buffers travel with the statement because its bound parameters may point into
        // them.
        m_rowTexts = std::move(other.m_rowTexts);
        m_rowBlobs = std::move(other.m_rowBlobs);
        // Leaves the source without a statement, so that it is not released twice.
        other.m_stmt = nullptr;
        other.m_cache = nullptr;
    }
    return *this;
}

void SqliteStatement::giveBack()
{
    if (m_stmt && m_cache) {
        m_cache->GiveBack(m_sql, m_stmt);
    } else if (m_stmt) {
        sqlite3_finalize(m_stmt);
    }
    m_stmt = nullptr;
}

// Binds one value to the one-based parameter p, using utf8 as room for converted text. With
// SQLITE_STATIC as keep, SQLite holds only a pointer, so utf8 and the value's blob must outlive
// the run; with SQLITE_TRANSIENT it copies them.
int SqliteStatement::bindValue(int p, const Value& v, std::string& utf8, sqlite3_destructor_type keep)
{
    switch (v.kind()) {
    case Value::Kind::Int:
        return sqlite3_bind_int64(m_stmt, p, v.AsInt());
    case Value::Kind::Real:
        return sqlite3_bind_double(m_stmt, p, v.AsReal());
    case Value::Kind::Text:
        utf8.clear();
        kvo::AppendUtf8(utf8, v.Text().data(), v.Text().size());
        return sqlite3_bind_text64(m_stmt, p, utf8.data(), utf8.size(), keep, SQLITE_UTF8);
    case Value::Kind::Blob:
        // An empty vector may hold no pointer at all, and SQLite binds a null pointer as NULL.
        return v.Blob().empty() ? sqlite3_bind_zeroblob(m_stmt, p, 0)
                                : sqlite3_bind_blob64(m_stmt, p, v.Blob().data(), v.Blob().size(), keep);
    default:
        return sqlite3_bind_null(m_stmt, p);
    }
}

bool SqliteStatement::Bind(const std::vector<Value>& values)
{
    int rc = SQLITE_OK;
    for (size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
        // The single m_utf8 is overwritten by the next text, so SQLite has to take its own copy.
        rc = bindValue(static_cast<int>(i) + 1, values[i], m_utf8, SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
        KVO_LOG_ERROR(logsrc::SqliteStatement, "Cannot bind values: " + std::string(sqlite3_errstr(rc)));
        return false;
    }
    return true;
}

bool SqliteStatement::BindRow(const Row& row, const std::vector<int>& columns)
{
    // Blobs are bound in place, so the row must not change or go away before the statement has
    // run.
    return bindRow(row, columns, 1, false);
}

bool SqliteStatement::BindRowAt(const Row& row, const std::vector<int>& columns, int first)
{
    // Blobs are copied, so the same Row can be refilled between calls to bind several rows into
    // one statement. With three columns, the second row starts at first = 4 and fills parameters 4
    // to 6.
    return bindRow(row, columns, first, true);
}

bool SqliteStatement::bindRow(const Row& row, const std::vector<int>& columns, int first, bool copyBlobs)
{
    // Room for every parameter at once: texts and blobs bound before stay where they are.
    const size_t parameters = static_cast<size_t>(std::max(sqlite3_bind_parameter_count(m_stmt), 0));
    if (m_rowTexts.size() < parameters) {
        m_rowTexts.resize(parameters);
    }
    if (copyBlobs && m_rowBlobs.size() < parameters) {
        m_rowBlobs.resize(parameters);
    }
    int rc = SQLITE_OK;
    for (size_t i = 0; i < columns.size() && rc == SQLITE_OK; ++i) {
        // Zero-based slot of the parameter: first = 4 and i = 2 give slot 5, which is parameter 6.
        // Skipped columns still use up their place.
        const size_t p = static_cast<size_t>(first - 1) + i;
        if (columns[i] < 0) {
            continue; // a row of defaults binds nothing
        }
        if (p >= m_rowTexts.size()) {
            rc = SQLITE_RANGE;
        } else {
            const Value& value = row.Get(columns[i]);
            if (copyBlobs && value.kind() == Value::Kind::Blob && !value.Blob().empty()) {
                std::vector<uint8_t>& room = m_rowBlobs[p];
                // Each parameter has its own room, so copying one blob does not disturb another
                // that is already bound.
                room.assign(value.Blob().begin(), value.Blob().end());
                rc = sqlite3_bind_blob64(m_stmt, static_cast<int>(p) + 1, room.data(), room.size(),
                                         SQLITE_STATIC);
            } else {
                rc = bindValue(static_cast<int>(p) + 1, value, m_rowTexts[p], SQLITE_STATIC);
            }
        }
    }
    if (rc != SQLITE_OK) {
        KVO_LOG_ERROR(logsrc::SqliteStatement, "Cannot bind values: " + std::string(sqlite3_errstr(rc)));
        return false;
    }
    return true;
}

// Logs a failure but still returns SQLite's code, so the caller must tell SQLITE_ROW and
// SQLITE_DONE from an error.
int SqliteStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        KVO_LOG_ERROR(logsrc::SqliteStatement,
                      "SQLite error: " + std::string(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
    }
    return rc;
}

Value SqliteStatement::Column(int index) const
{
    Value out;
    ColumnInto(index, out);
    return out;
}

namespace {

// One look-up of the column's value, then plain reads of it: the connections are opened without
// SQLite's mutex and a statement serves one thread, so the value needs no guard.
inline void readColumn(sqlite3_stmt* stmt, int index, Value& out)
{
    sqlite3_value* value = sqlite3_column_value(stmt, index);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        out.SetInt(static_cast<int64_t>(sqlite3_value_int64(value)));
        break;
    case SQLITE_FLOAT:
        out.SetReal(sqlite3_value_double(value));
        break;
    case SQLITE_TEXT: {
        // The text is fetched before its byte count because fetching may convert the encoding and
        // so change the length.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        out.SetUtf8(text, static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(value));
        out.SetBlob(data, static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    }
    default:
        out.SetNull();
        break;
    }
}

} // namespace

void SqliteStatement::ColumnInto(int index, Value& out) const
{
    readColumn(m_stmt, index, out);
}

// Result column i goes to out[i]; a null pointer skips a column the caller does not want.
void SqliteStatement::ColumnsInto(Value* const* out, size_t count) const
{
    for (size_t i = 0; i < count; ++i) {
        if (out[i]) {
            readColumn(m_stmt, static_cast<int>(i), *out[i]);
        }
    }
}

// Finalizes idle statements only; one still on loan has to come back before this runs.
StatementCache::~StatementCache()
{
    for (auto& entry : m_free) {
        for (sqlite3_stmt* stmt : entry.second) {
            sqlite3_finalize(stmt);
        }
    }
}

SqliteStatement StatementCache::Prepare(const std::string& sql)
{
    auto it = m_free.find(sql);
    if (it != m_free.end() && !it->second.empty()) {
        // A lent statement leaves the list, so two users of the same text get separate statements.
        sqlite3_stmt* stmt = it->second.back();
        it->second.pop_back();
        return SqliteStatement(this, sql, stmt);
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        KVO_LOG_ERROR(logsrc::SqliteStatement,
                      "Cannot prepare statement: " + std::string(sqlite3_errmsg(m_db)));
        sqlite3_finalize(stmt);
        // A failed compilation yields a wrapper without a statement, which callers must check for
        // before binding or stepping.
        return SqliteStatement();
    }
    return SqliteStatement(this, sql, stmt);
}

void StatementCache::GiveBack(const std::string& sql, sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    // A reset keeps the bindings, so they are cleared here before the wrapper's buffers, which
    // they may point into, are gone.
    sqlite3_clear_bindings(stmt);
    // Statements of one-off texts (filters with literal lists of other lengths) are not worth
    // keeping without bound.
    auto& list = m_free[sql];
    // Up to four idle statements stay per text, so a fifth is finalized; once the map holds 256
    // texts, returned statements are finalized too.
    if (list.size() < 4 && m_free.size() < 256) {
        list.push_back(stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

} // namespace fdo
