#pragma once
// Writes rows of one table of a model database from their canonical lines: insert, update by
// key, delete by key. Internal to the git layer (rebuilding and merging a database).
//
// The row id column (an INTEGER PRIMARY KEY) is local to a copy: an inserted row keeps the id its
// line names when that id is free, and gets a new one otherwise; an update never changes it.
//
// A key may hold NULL (SQLite lets a primary key other than the row id hold it), and then name
// several rows of a copy: an update or delete by such a key takes the oldest of them (lowest row
// id), the one a commit writes (DatabaseExploder); the others stay the copy's own.

#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"

#include <string>
#include <vector>

namespace kvo {

class TableRows
{
public:
    enum class Outcome
    {
        Done,
        // The id the line names is taken (insert again without it, InsertWithNewId).
        IdTaken,
        Failed
    };

    // db and layout must outlive this object.
    TableRows(SqliteDb& db, const TableLayout& layout);
    bool Prepare(std::string* error);

    // The values of a parsed line in the layout's column order (missing columns are NULL); false
    // for a line that names a column the table lacks.
    bool Values(const RowLine::Columns& line, std::vector<StoredValue>& values, std::string* error) const;
    // The key values of a row (KeyColumns order).
    std::vector<StoredValue> Key(const std::vector<StoredValue>& values) const;

    Outcome Insert(const std::vector<StoredValue>& values);
    bool InsertWithNewId(const std::vector<StoredValue>& values);
    // found tells whether a row had the key.
    bool Update(const std::vector<StoredValue>& values, bool& found);
    bool Delete(const std::vector<StoredValue>& key);

    const std::string& Error() const { return m_error; }

private:
    bool bindAll(SqliteStmt& stmt, const std::vector<StoredValue>& values, bool withId);
    bool keptByMatch(const ColumnLayout& column) const;

    SqliteDb& m_db;
    const TableLayout& m_layout;
    std::vector<int> m_key;
    int m_rowId = -1;
    // The columns an update sets (not the row id, nor a key column the match keeps as it is).
    std::vector<bool> m_inSet;
    // m_update only asks whether the key is there: the table is all key.
    bool m_probe = false;
    SqliteStmt m_insert;
    SqliteStmt m_update;
    SqliteStmt m_delete;
    // The same for a key that holds NULL, which = never matches.
    SqliteStmt m_nullUpdate;
    SqliteStmt m_nullDelete;
    std::string m_error;
};

} // namespace kvo
