#pragma once
// The layout of one table of a model database as the exploded form keeps it ("table.json"):
// columns with declared type, NOT NULL, default and primary-key position, the table's UNIQUE
// constraints and indexes. A layout read from a repository is outside input: FromJson accepts only
// names, plain type words and literal defaults, and the SQL that rebuilds the table is written
// here, with every name quoted, never taken from the file.

#include <string>
#include <vector>

namespace kvo {

class SqliteDb;

struct ColumnLayout
{
    std::string name;
    std::string type;
    bool notNull = false;
    // An SQL literal (number, quoted text, X'..', NULL, TRUE, FALSE, CURRENT_*); empty: none.
    std::string defaultValue;
    // Position in the primary key, from 1; 0 when not part of it.
    int pk = 0;
};

struct IndexLayout
{
    std::string name;
    bool unique = false;
    std::vector<std::string> columns;
};

class TableLayout
{
public:
    std::string name;
    std::vector<ColumnLayout> columns;
    bool autoIncrement = false;
    bool withoutRowid = false;
    // UNIQUE constraints of the table definition.
    std::vector<std::vector<std::string>> uniqueConstraints;
    std::vector<IndexLayout> indexes;
    // False for tables whose rows stay local (their layout is kept, their rows are not).
    bool versionedRows = true;

    // The columns that name a row across copies: "GUID" when the table has such a column with a
    // uniqueness of its own, else the primary key columns in key order; empty when neither.
    std::vector<std::string> KeyColumns() const;
    int IndexOf(const std::string& column) const;
    // A name of the table's row id that no column takes ("rowid", "_rowid_" or "oid"); empty for
    // a table without row ids or whose columns take all three.
    std::string RowIdName() const;

    // Reads the layout of a table of an open database; false with the reason for a missing table.
    // Indexes on expressions and partial indexes are left out (they cannot be rebuilt from names).
    static bool Read(SqliteDb& db, const std::string& table, TableLayout& layout, std::string* error);
    // The canonical text (ends with a line break); equal layouts give equal texts.
    std::string ToJson() const;
    static bool FromJson(const std::string& text, TableLayout& layout, std::string* error);

    // CREATE TABLE and CREATE INDEX statements that make the table.
    std::vector<std::string> CreateSql() const;
    // Statements that turn a table of layout from into this one when this one only adds columns
    // that ALTER TABLE can add, or adds or drops indexes; false when it changes more than that.
    bool UpgradeSql(const TableLayout& from, std::vector<std::string>& sql, std::string* error) const;

    // SQL keywords and type names compare without case: ASCII letters upper-cased, whatever the
    // locale.
    static std::string Upper(std::string sqlText);
};

} // namespace kvo
