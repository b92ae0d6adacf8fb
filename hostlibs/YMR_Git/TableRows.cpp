/*
 * Turns parsed lines of one table into bound runs of five SQL statements built once from the
 * table's layout. Prepare must succeed before rows are written, since it makes the statements and
 * decides which columns an update sets. A line goes through Values into layout order; that vector
 * feeds inserts and updates, and Key cuts from it the vector that Delete takes and that decides
 * between the plain and the NULL-aware statement. Each run resets its statement before binding, so
 * what the previous row left open does not matter. A failed step leaves its text in m_error.
 */
#include "YMR_Git/TableRows.h"

#include <algorithm>

namespace kvo {

namespace {

// One NULL part is enough to make = match no row, so a single one already calls for the IS
// statements.
bool holdsNull(const std::vector<StoredValue>& key)
{
    return std::any_of(key.begin(), key.end(),
                       [](const StoredValue& v) { return v.kind == StoredValue::Kind::Null; });
}

} // namespace

// Resolves the key names to positions once and finds the column that is SQLite's row id under
// another name: the sole primary key column, declared exactly INTEGER, in a table with row ids. A
// column declared INT, or one of two key parts, is an ordinary column, so m_rowId stays -1.
TableRows::TableRows(SqliteDb& db, const TableLayout& layout) : m_db(db), m_layout(layout)
{
    for (const std::string& k : layout.KeyColumns()) {
        m_key.push_back(layout.IndexOf(k));
    }
    int keyParts = 0;
    for (const ColumnLayout& c : layout.columns) {
        keyParts += c.pk > 0 ? 1 : 0;
    }
    for (size_t i = 0; i < layout.columns.size() && !layout.withoutRowid && keyParts == 1; ++i) {
        if (layout.columns[i].pk == 1 && TableLayout::Upper(layout.columns[i].type) == "INTEGER") {
            m_rowId = static_cast<int>(i);
        }
    }
}

bool TableRows::Prepare(std::string* error)
{
    const std::string table = SqliteDb::Quote(m_layout.name);
    m_inSet.assign(m_layout.columns.size(), false);
    std::string columns;
    std::string marks;
    std::string sets;
    // For the columns Id (the row id), GUID (the key, TEXT with binary collation) and Name this
    // gives three marks but only Name in SET, so m_inSet becomes false, false, true. Update binds
    // by m_inSet, so the SET text and the flags must stay in step.
    for (size_t i = 0; i < m_layout.columns.size(); ++i) {
        columns += (i ? ", " : "") + SqliteDb::Quote(m_layout.columns[i].name);
        marks += i ? ", ?" : "?";
        const bool key = std::find(m_key.begin(), m_key.end(), static_cast<int>(i)) != m_key.end();
        if (static_cast<int>(i) != m_rowId && !(key && keptByMatch(m_layout.columns[i]))) {
            sets += (sets.empty() ? "" : ", ") + SqliteDb::Quote(m_layout.columns[i].name) + " = ?";
            m_inSet[i] = true;
        }
    }
    // Both operators give the key columns in the same order with one parameter each, so Update and
    // Delete bind the plain and the NULL-aware statement alike.
    const auto match = [this](const char* op) {
        std::string where;
        for (size_t i = 0; i < m_key.size(); ++i) {
            where += (i ? " AND " : " WHERE ") +
                     SqliteDb::Quote(m_layout.columns[static_cast<size_t>(m_key[i])].name) + op + "?";
        }
        return where;
    };
    const std::string where = match(" = ");
    // The oldest row of the key (IS uses the key's index as = does).
    const std::string rowId = m_layout.RowIdName();
    // Without a row id name there is nothing to order by, and the statement takes whatever IS
    // matches.
    const std::string nullWhere = rowId.empty()
                                      ? match(" IS ")
                                      : " WHERE " + rowId + " = (SELECT " + rowId + " FROM " + table +
                                            match(" IS ") + " ORDER BY " + rowId + " LIMIT 1)";
    m_insert = m_db.Prepare("INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")");
    // Nothing to change beside the key: only whether the row is there.
    m_probe = sets.empty();
    // An UPDATE needs at least one column in SET, so a table with nothing to set asks with a
    // SELECT over the same WHERE.
    const std::string update = m_probe ? "SELECT 1 FROM " + table : "UPDATE " + table + " SET " + sets;
    m_update = m_db.Prepare(update + where);
    m_delete = m_db.Prepare("DELETE FROM " + table + where);
    m_nullUpdate = m_db.Prepare(update + nullWhere);
    m_nullDelete = m_db.Prepare("DELETE FROM " + table + nullWhere);
    // With an empty key the WHERE is empty too, and the delete would clear the whole table, so
    // such a table is refused although its statements may prepare.
    if (!m_insert || !m_delete || !m_update || !m_nullUpdate || !m_nullDelete || m_key.empty()) {
        m_error = m_key.empty() ? "the table " + m_layout.name + " has no key" : m_db.Error();
        if (error) {
            *error = m_error;
        }
        return false;
    }
    return true;
}

bool TableRows::keptByMatch(const ColumnLayout& column) const
{
    // A key column the WHERE matched holds the line's value already, byte for byte, when equal
    // values of the column are stored alike: a binary collation (NOCASE matches "a" for "A") and
    // a type that converts what it stores (without one, 1 and 1.0 match and are stored apart).
    // Left out of SET, an update does not rewrite the key's index entry.
    const char* collation = nullptr;
    // When the collation cannot be learned the column counts as not kept: it then goes into SET,
    // which costs an index write but stores the line's value.
    if (sqlite3_table_column_metadata(m_db.Handle(), "main", m_layout.name.c_str(), column.name.c_str(),
                                      nullptr, &collation, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !collation || TableLayout::Upper(collation) != "BINARY") {
        return false;
    }
    // SQLite's rule for a declared type: INT, CHAR/CLOB/TEXT, BLOB or none, REAL/FLOA/DOUB, else
    // numeric; all but BLOB or none convert.
    const std::string type = TableLayout::Upper(column.type);
    const auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
    // The INT and text words win over BLOB, as in SQLite's own order. VARCHAR(36) and
    // DECIMAL(10,2) give true, BLOB and an empty type false.
    return has("INT") || has("CHAR") || has("CLOB") || has("TEXT") || !(type.empty() || has("BLOB"));
}

bool TableRows::Values(const RowLine::Columns& line, std::vector<StoredValue>& values,
                       std::string* error) const
{
    values.assign(m_layout.columns.size(), StoredValue());
    for (const auto& [name, value] : line) {
        const int index = m_layout.IndexOf(name);
        if (index < 0) {
            if (error) {
                *error = "a row of " + m_layout.name + " has the column " + name + ", which the table lacks";
            }
            return false;
        }
        values[static_cast<size_t>(index)] = value;
    }
    return true;
}

std::vector<StoredValue> TableRows::Key(const std::vector<StoredValue>& values) const
{
    std::vector<StoredValue> key;
    for (const int k : m_key) {
        key.push_back(values[static_cast<size_t>(k)]);
    }
    return key;
}

bool TableRows::bindAll(SqliteStmt& stmt, const std::vector<StoredValue>& values, bool withId)
{
    stmt.Reset();
    for (size_t i = 0; i < values.size(); ++i) {
        const bool id = static_cast<int>(i) == m_rowId;
        // SQLite counts parameters from 1. A NULL bound to the row id column makes SQLite choose a
        // new id.
        if (!stmt.Bind(static_cast<int>(i) + 1, id && !withId ? StoredValue() : values[i])) {
            m_error = m_db.Error();
            return false;
        }
    }
    return true;
}

TableRows::Outcome TableRows::Insert(const std::vector<StoredValue>& values)
{
    if (!bindAll(m_insert, values, true)) {
        return Outcome::Failed;
    }
    const int rc = m_insert.Step();
    if (rc == SQLITE_DONE) {
        return Outcome::Done;
    }
    // The extended code tells a taken row id from a clash in a UNIQUE column; the primary code is
    // the same constraint error for both. Code and text are read before the reset.
    const int extended = sqlite3_extended_errcode(m_db.Handle());
    m_error = m_db.Error();
    m_insert.Reset();
    // When the id is the key itself, a taken id is a row that exists, not a local clash.
    const bool idIsKey = std::find(m_key.begin(), m_key.end(), m_rowId) != m_key.end();
    return m_rowId >= 0 && !idIsKey && extended == SQLITE_CONSTRAINT_PRIMARYKEY ? Outcome::IdTaken
                                                                                : Outcome::Failed;
}

bool TableRows::InsertWithNewId(const std::vector<StoredValue>& values)
{
    if (!bindAll(m_insert, values, false)) {
        return false;
    }
    if (m_insert.Step() != SQLITE_DONE) {
        m_error = m_db.Error();
        m_insert.Reset();
        return false;
    }
    return true;
}

bool TableRows::Update(const std::vector<StoredValue>& values, bool& found)
{
    found = false;
    SqliteStmt& update = holdsNull(Key(values)) ? m_nullUpdate : m_update;
    update.Reset();
    // Parameters follow the statement text, SET first and then the key. A key column that is also
    // in SET is bound twice: with GUID and Name set and GUID as key, GUID is 1 and 3, Name is 2.
    int n = 1;
    for (size_t i = 0; i < values.size(); ++i) {
        if (m_inSet[i]) {
            update.Bind(n++, values[i]);
        }
    }
    for (const int k : m_key) {
        update.Bind(n++, values[static_cast<size_t>(k)]);
    }
    const int rc = update.Step();
    // A row from the probe leaves the SELECT open, so it is reset here rather than at the next
    // use.
    if (m_probe && rc == SQLITE_ROW) {
        found = true;
        update.Reset();
        return true;
    }
    if (rc != SQLITE_DONE) {
        m_error = m_db.Error();
        update.Reset();
        return false;
    }
    // sqlite3_changes keeps the count of the last writing statement, which a SELECT does not
    // touch, so a probe must not ask it. An UPDATE counts matched rows even when their values stay
    // the same.
    found = !m_probe && sqlite3_changes(m_db.Handle()) > 0;
    return true;
}

// True means the statement ran, not that a row was there. The key must be in the order Key gives.
bool TableRows::Delete(const std::vector<StoredValue>& key)
{
    SqliteStmt& remove = holdsNull(key) ? m_nullDelete : m_delete;
    remove.Reset();
    for (size_t i = 0; i < key.size(); ++i) {
        remove.Bind(static_cast<int>(i) + 1, key[i]);
    }
    if (remove.Step() != SQLITE_DONE) {
        m_error = m_db.Error();
        remove.Reset();
        return false;
    }
    return true;
}

} // namespace kvo
