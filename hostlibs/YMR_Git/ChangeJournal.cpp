/*
 * Records in the database itself which rows have changed. Triggers on each watched table write the
 * table's name and the row's key, encoded as SQL literals, to a journal table with rising numbers;
 * Note adds such an entry by hand. Prepare has to make the tables before the other methods use
 * them. A reader takes the entries up to a number with Read, decodes their keys with ParseKey, and
 * passes the same number to Clear, so that changes noted in the meantime stay. A second table
 * keeps named state values.
 */
#include "YMR_Git/ChangeJournal.h"

#include "FdoBridge/SqlFilter.h"
#include "YMR_Git/GitText.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"

#include <QByteArray>

#include <charconv>
#include <cstdlib>

namespace kvo {

namespace {

// Triggers already stored in a database name the journal table in their bodies, and EnsureTriggers
// keeps a complete set it finds, so a new name here would not reach them.
const char* const kJournal = "ymr_git_journal";
const char* const kState = "ymr_git_state";

// quote(OLD."a") || ',' || quote(OLD."b")
std::string keyExpression(const std::vector<std::string>& key, const char* row)
{
    std::string expr;
    for (const std::string& column : key) {
        if (!expr.empty()) {
            expr += " || ',' || ";
        }
        // quote() writes a value as an SQL literal, so a comma inside a text stays within quotes
        // and ParseKey can split the key again: 7 and a,b give 7,'a,b'.
        expr += std::string("quote(") + row + "." + SqliteDb::Quote(column) + ")";
    }
    return expr;
}

} // namespace

bool ChangeJournal::IsOwnTable(const std::string& table)
{
    // "ymr_local_" tables hold facts about one file alone (an import's stamps of its rows).
    return table == kJournal || table == kState || table.rfind("sqlite_", 0) == 0 || IsLocalTable(table);
}

bool ChangeJournal::IsLocalTable(const std::string& table)
{
    // rfind from position 0 can match at the start alone, which makes it a prefix test.
    return table.rfind("ymr_local_", 0) == 0;
}

bool ChangeJournal::Prepare(SqliteDb& db, std::string* error)
{
    // Both statements may run again on a prepared database. The second is skipped when the first
    // fails, so db.Error() still tells of the failure.
    const bool ok = db.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + kJournal +
                            " (seq INTEGER PRIMARY KEY, tbl TEXT NOT NULL, key TEXT NOT NULL)") &&
                    db.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + kState +
                            " (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    return ok || gittext::Fail(error, "cannot make the change journal: " + db.Error());
}

// Makes the insert, update and delete triggers of one table. A table without key columns is not
// watched, which counts as success with added false. When added comes back true, at least one
// trigger was missing, so earlier changes may be absent from the journal.
bool ChangeJournal::EnsureTriggers(SqliteDb& db, const TableLayout& layout, bool& added, std::string* error)
{
    added = false;
    const std::vector<std::string> key = layout.KeyColumns();
    if (key.empty()) {
        return true;
    }
    const std::string prefix = "ymr_git_" + layout.name + "_";
    const std::string count = db.QueryText("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                           "name IN (?1 || 'i', ?1 || 'u', ?1 || 'd')",
                                           prefix);
    // Goes by the triggers' names, not their bodies: changed key columns or a changed statement
    // below do not replace an existing set. With fewer than three, IF NOT EXISTS fills in the
    // missing ones.
    if (count == "3") {
        return true;
    }
    const std::string table = SqliteDb::Quote(layout.name);
    // The table's name is written in as a literal because a trigger body cannot hold bound
    // parameters.
    const std::string insert = std::string("INSERT INTO ") + kJournal + " (tbl, key) VALUES (" +
                               fdo::SqlFilter::QuoteLiteral(layout.name) + ", ";
    // An update notes the old and the new key, so a row whose key changes from 1 to 2 is noted
    // under both. When the key stays the same, this gives two equal entries.
    const std::string sql[] = {
        "CREATE TRIGGER IF NOT EXISTS " + SqliteDb::Quote(prefix + "i") + " AFTER INSERT ON " + table +
            " BEGIN " + insert + keyExpression(key, "NEW") + "); END",
        "CREATE TRIGGER IF NOT EXISTS " + SqliteDb::Quote(prefix + "u") + " AFTER UPDATE ON " + table +
            " BEGIN " + insert + keyExpression(key, "OLD") + "); " + insert + keyExpression(key, "NEW") +
            "); END",
        "CREATE TRIGGER IF NOT EXISTS " + SqliteDb::Quote(prefix + "d") + " AFTER DELETE ON " + table +
            " BEGIN " + insert + keyExpression(key, "OLD") + "); END",
    };
    for (const std::string& statement : sql) {
        if (!db.Exec(statement)) {
            return gittext::Fail(error, "cannot watch the table " + layout.name + ": " + db.Error());
        }
    }
    added = true;
    return true;
}

// Gives 0 for an empty journal. The column has no AUTOINCREMENT, so SQLite counts from the highest
// number present, and from 1 again once the journal is emptied; a number kept from before that no
// longer marks a place.
int64_t ChangeJournal::MaxSeq(SqliteDb& db)
{
    return std::atoll(db.QueryText(std::string("SELECT coalesce(max(seq), 0) FROM ") + kJournal).c_str());
}

bool ChangeJournal::Read(SqliteDb& db, std::vector<Entry>& entries, int64_t& maxSeq, std::string* error)
{
    entries.clear();
    // Taken before the query, which is limited to it, so the entries returned match what Clear
    // removes for this number.
    maxSeq = MaxSeq(db);
    // Without DISTINCT: SQLite would sort the entries into a temporary index, and the callers
    // sort or collect them anyway.
    SqliteStmt stmt = db.Prepare(std::string("SELECT tbl, key FROM ") + kJournal + " WHERE seq <= ?");
    if (!stmt) {
        return gittext::Fail(error, "cannot read the change journal: " + db.Error());
    }
    stmt.BindInt(1, maxSeq);
    int rc;
    // Ends on the last row or on an error; after an error, entries may hold the rows read so far.
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        entries.push_back({stmt.Text(0), stmt.Text(1)});
    }
    return rc == SQLITE_DONE || gittext::Fail(error, "cannot read the change journal: " + db.Error());
}

// Removes the entries up to and including maxSeq: of 1 to 5, Clear with 3 leaves 4 and 5.
bool ChangeJournal::Clear(SqliteDb& db, int64_t maxSeq)
{
    SqliteStmt stmt = db.Prepare(std::string("DELETE FROM ") + kJournal + " WHERE seq <= ?");
    return stmt && stmt.BindInt(1, maxSeq) && stmt.Step() == SQLITE_DONE;
}

// The counterpart of Clear: of 1 to 5, seq 3 leaves 1 to 3. With a MaxSeq taken before some
// writes, it drops the entries their triggers made.
bool ChangeJournal::ForgetAfter(SqliteDb& db, int64_t seq)
{
    SqliteStmt stmt = db.Prepare(std::string("DELETE FROM ") + kJournal + " WHERE seq > ?");
    return stmt && stmt.BindInt(1, seq) && stmt.Step() == SQLITE_DONE;
}

// Adds an entry for a row as if it had just changed. A key that matches no row adds nothing and
// still returns true; false means a key of the wrong length or a failed statement.
bool ChangeJournal::Note(SqliteDb& db, const TableLayout& layout, const std::vector<StoredValue>& key)
{
    const std::vector<std::string> columns = layout.KeyColumns();
    if (key.empty() || key.size() != columns.size()) {
        return false;
    }
    // quote() writes each value as the triggers do; IS matches NULL.
    std::string values;
    std::string match;
    for (size_t i = 0; i < key.size(); ++i) {
        // ?1 is the table's name, so key values start at ?2. Each numbered mark stands in both the
        // SELECT and the WHERE, and one Bind fills both.
        const std::string mark = "?" + std::to_string(i + 2);
        values += (i ? " || ',' || quote(" : "quote(") + mark + ")";
        match += (i ? " AND " : "") + SqliteDb::Quote(columns[i]) + " IS " + mark;
    }
    SqliteStmt stmt =
        db.Prepare(std::string("INSERT INTO ") + kJournal + " (tbl, key) SELECT ?1, " + values +
                   " WHERE EXISTS (SELECT 1 FROM " + SqliteDb::Quote(layout.name) + " WHERE " + match + ")");
    if (!stmt || !stmt.BindText(1, layout.name)) {
        return false;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        if (!stmt.Bind(static_cast<int>(i) + 2, key[i])) {
            return false;
        }
    }
    return stmt.Step() == SQLITE_DONE;
}

std::string ChangeJournal::State(SqliteDb& db, const std::string& key)
{
    return db.QueryText(std::string("SELECT value FROM ") + kState + " WHERE key = ?", key);
}

bool ChangeJournal::SetState(SqliteDb& db, const std::string& key, const std::string& value)
{
    // The key is the primary key, so an earlier value is replaced, not joined by a second row.
    return db.Run(std::string("INSERT OR REPLACE INTO ") + kState + " (key, value) VALUES (?, ?)",
                  {key, value});
}

// Splits a key written by quote() back into its values: 7,'a,b' gives the integer 7 and the text
// a,b. An empty key, a trailing comma or an unclosed quote gives false, and values may then hold
// the parts read before it.
bool ChangeJournal::ParseKey(const std::string& key, std::vector<StoredValue>& values)
{
    values.clear();
    size_t i = 0;
    while (i <= key.size()) {
        StoredValue v;
        if (key.compare(i, 4, "NULL") == 0) {
            i += 4;
        } else if (i < key.size() && key[i] == '\'') {
            v.kind = StoredValue::Kind::Text;
            ++i;
            for (;;) {
                if (i >= key.size()) {
                    return false;
                }
                if (key[i] == '\'') {
                    // A doubled quote stands for one quote within the text, a single one ends it:
                    // 'it''s' gives it's.
                    if (i + 1 < key.size() && key[i + 1] == '\'') {
                        v.bytes += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v.bytes += key[i++];
            }
        } else if (i + 1 < key.size() && (key[i] == 'X' || key[i] == 'x') && key[i + 1] == '\'') {
            // Hex digits hold no quote, so the next one closes the blob; X'0AFF' gives two bytes.
            const size_t end = key.find('\'', i + 2);
            if (end == std::string::npos) {
                return false;
            }
            v.kind = StoredValue::Kind::Blob;
            v.bytes =
                QByteArray::fromHex(QByteArray::fromStdString(key.substr(i + 2, end - i - 2))).toStdString();
            i = end + 1;
        } else {
            size_t end = key.find(',', i);
            if (end == std::string::npos) {
                end = key.size();
            }
            const std::string number = key.substr(i, end - i);
            if (number.empty()) {
                return false;
            }
            // A point or an exponent marks a real number, so 1.0 stays real and 1 an integer.
            if (number.find_first_of(".eEnN") == std::string::npos) {
                v.kind = StoredValue::Kind::Int;
                const auto r = std::from_chars(number.data(), number.data() + number.size(), v.i);
                // The whole part must be digits that fit; a number too large is refused, not cut.
                if (r.ec != std::errc() || r.ptr != number.data() + number.size()) {
                    return false;
                }
            } else {
                v.kind = StoredValue::Kind::Real;
                v.r = std::strtod(number.c_str(), nullptr);
            }
            i = end;
        }
        values.push_back(std::move(v));
        if (i == key.size()) {
            return true;
        }
        // Whatever its kind, a value must be followed by a comma or the end.
        if (key[i] != ',') {
            return false;
        }
        ++i;
    }
    return false;
}

// Gives a key as text: a single text value as it stands, other keys as an array, so 7 gives [7],
// and 7 with a gives [7,"a"].
std::string ChangeJournal::KeyText(const std::vector<StoredValue>& values)
{
    if (values.size() == 1 && values[0].kind == StoredValue::Kind::Text) {
        return values[0].bytes;
    }
    // The same encoding as a row line, as a JSON array.
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        RowLineWriter w;
        w.Begin();
        if (values[i].kind == StoredValue::Kind::Null) {
            text += (i ? ",null" : "null");
            continue;
        }
        w.Value("v", values[i]);
        // The five characters before the value and the closing brace are cut off: {"v":7} has 7
        // characters, which leaves one, the 7.
        const std::string& line = w.End();
        // {"v":<value>} -> <value>
        text += (i ? "," : "") + line.substr(5, line.size() - 6);
    }
    return text + "]";
}

} // namespace kvo
