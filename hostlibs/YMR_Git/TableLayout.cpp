/*
 * Describes a table by its columns, key, constraints and indexes, and moves that description
 * between a database, JSON text and SQL. Read fills it from SQLite's catalog, ToJson and FromJson
 * carry it as text, CreateSql builds the table anew and UpgradeSql gives the statements that lead
 * from an older layout to this one. Types and defaults go into the SQL as they stand while names
 * are quoted, so FromJson checks all of them before a layout is accepted.
 */
#include "YMR_Git/TableLayout.h"

#include "YMR_Git/GitText.h"
#include "YMR_Git/SqliteDb.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

namespace kvo {

namespace {

// Other characters are allowed because Quote handles them, but a zero byte would cut the SQL text
// short. The limit is in bytes.
bool isValidName(const std::string& name)
{
    return !name.empty() && name.size() <= 256 && name.find('\0') == std::string::npos;
}

// columnSql writes the type without quotes, so the whole text must fit the pattern: words, then at
// most one pair of parentheses with one or two whole numbers. "DECIMAL(10, 2)" passes and "INT, x"
// does not; an empty type is allowed. The length is tested first to keep the regex input short.
bool isValidType(const std::string& type)
{
    static const std::regex form(
        R"(^([A-Za-z_][A-Za-z0-9_ ]*(\(\s*[-+]?[0-9]+\s*(,\s*[-+]?[0-9]+\s*)?\))?)?$)");
    return type.size() <= 64 && std::regex_match(type, form);
}

// The default is also written unquoted, so only single literals and a few keywords pass;
// expressions in parentheses do not. 'it''s' is accepted and 'it's' is refused, and a blob needs
// an even number of hex digits. Empty means that the column has no default.
bool isValidDefault(const std::string& value)
{
    if (value.empty()) {
        return true;
    }
    static const std::regex number(R"(^[-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?$)");
    static const std::regex text(R"(^'([^']|'')*'$)");
    static const std::regex blob(R"(^[xX]'([0-9A-Fa-f]{2})*'$)");
    static const char* const keywords[] = {"NULL",         "TRUE",         "FALSE",
                                           "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"};
    const std::string u = TableLayout::Upper(value);
    for (const char* k : keywords) {
        if (u == k) {
            return true;
        }
    }
    return std::regex_match(value, number) || std::regex_match(value, text) || std::regex_match(value, blob);
}

std::string columnList(const std::vector<std::string>& columns)
{
    std::string list;
    for (const std::string& c : columns) {
        list += (list.empty() ? "" : ", ") + SqliteDb::Quote(c);
    }
    return list;
}

// Serves both CREATE TABLE and ADD COLUMN. A key of one column is declared here rather than at the
// end of the table, because SQLite takes AUTOINCREMENT only right after a column's PRIMARY KEY.
// For a longer key singleKey is false and CreateSql adds the clause.
std::string columnSql(const ColumnLayout& c, bool singleKey, bool autoIncrement)
{
    std::string sql = SqliteDb::Quote(c.name);
    if (!c.type.empty()) {
        sql += " " + c.type;
    }
    if (singleKey && c.pk == 1) {
        sql += " PRIMARY KEY";
        if (autoIncrement) {
            sql += " AUTOINCREMENT";
        }
    }
    if (c.notNull) {
        sql += " NOT NULL";
    }
    if (!c.defaultValue.empty()) {
        sql += " DEFAULT " + c.defaultValue;
    }
    return sql;
}

std::string indexSql(const std::string& table, const IndexLayout& index)
{
    return std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
           SqliteDb::Quote(index.name) + " ON " + SqliteDb::Quote(table) + " (" + columnList(index.columns) +
           ")";
}

// Compares the declared text, so "INT" and "int" count as different types.
bool sameColumn(const ColumnLayout& a, const ColumnLayout& b)
{
    return a.name == b.name && a.type == b.type && a.notNull == b.notNull &&
           a.defaultValue == b.defaultValue && a.pk == b.pk;
}

// The order of the columns counts, since it decides which lookups an index can serve.
bool sameIndex(const IndexLayout& a, const IndexLayout& b)
{
    return a.name == b.name && a.unique == b.unique && a.columns == b.columns;
}

} // namespace

// Matches the exact spelling, case included, and gives -1 when there is no such column.
int TableLayout::IndexOf(const std::string& column) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// SQLite knows the row id by three names, and a real column of the same name hides it. With a
// column "rowid" the answer is "_ROWID_". Empty when the table has no row id or all three names
// are taken.
std::string TableLayout::RowIdName() const
{
    if (withoutRowid) {
        return std::string();
    }
    for (const char* name : {"ROWID", "_ROWID_", "OID"}) {
        if (std::none_of(columns.begin(), columns.end(),
                         [name](const ColumnLayout& c) { return Upper(c.name) == name; })) {
            return name;
        }
    }
    return std::string();
}

// Chooses the columns that identify a row. GUID wins if it is unique by itself, through a
// constraint, a unique index or as the whole primary key; otherwise the primary key is used. The
// result is empty for a table with neither.
std::vector<std::string> TableLayout::KeyColumns() const
{
    const std::vector<std::string> guid{"GUID"};
    if (IndexOf("GUID") >= 0) {
        bool unique =
            std::find(uniqueConstraints.begin(), uniqueConstraints.end(), guid) != uniqueConstraints.end();
        for (const IndexLayout& index : indexes) {
            unique = unique || (index.unique && index.columns == guid);
        }
        int keyParts = 0;
        for (const ColumnLayout& c : columns) {
            keyParts += c.pk > 0 ? 1 : 0;
        }
        // Being part of a longer key is not enough, because then two rows may share a GUID.
        if (unique || (keyParts == 1 && columns[static_cast<size_t>(IndexOf("GUID"))].pk == 1)) {
            return guid;
        }
    }
    std::vector<const ColumnLayout*> key;
    for (const ColumnLayout& c : columns) {
        if (c.pk > 0) {
            key.push_back(&c);
        }
    }
    // pk is the position within the key, not in the table: columns b (pk 2) and a (pk 1) give a,
    // b.
    std::sort(key.begin(), key.end(),
              [](const ColumnLayout* a, const ColumnLayout* b) { return a->pk < b->pk; });
    std::vector<std::string> names;
    for (const ColumnLayout* c : key) {
        names.push_back(c->name);
    }
    return names;
}

// Starts from a blank layout, and versionedRows keeps its default because the catalog does not
// hold it. Only indexes on whole, named columns are taken; the others are passed over without an
// error.
bool TableLayout::Read(SqliteDb& db, const std::string& table, TableLayout& layout, std::string* error)
{
    layout = TableLayout();
    layout.name = table;
    const std::string createSql =
        db.QueryText("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", table);
    if (createSql.empty()) {
        return gittext::Fail(error, "no table " + table);
    }
    const std::string u = TableLayout::Upper(createSql);
    layout.autoIncrement = u.find("AUTOINCREMENT") != std::string::npos;
    // Made once: compiling it cost more than reading the table's layout.
    static const std::regex withoutRowid(R"(\)\s*WITHOUT\s+ROWID\s*$)");
    layout.withoutRowid = std::regex_search(u, withoutRowid);

    // "notnull" is quoted because NOTNULL is an SQL keyword. The order by cid matters, since
    // UpgradeSql compares columns by position.
    SqliteStmt info = db.Prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                                 "ORDER BY cid");
    if (!info) {
        return gittext::Fail(error, db.Error());
    }
    info.BindText(1, table);
    while (info.Step() == SQLITE_ROW) {
        ColumnLayout c;
        c.name = info.Text(0);
        c.type = info.Text(1);
        c.notNull = info.Int(2) != 0;
        // A missing default is NULL and reads as empty, while a default of empty text arrives as
        // its SQL literal with the quotes, so the two stay apart.
        c.defaultValue = info.Text(3);
        c.pk = static_cast<int>(info.Int(4));
        layout.columns.push_back(c);
    }
    SqliteStmt list =
        db.Prepare("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?) ORDER BY name");
    if (!list) {
        return gittext::Fail(error, db.Error());
    }
    list.BindText(1, table);
    while (list.Step() == SQLITE_ROW) {
        const std::string indexName = list.Text(0);
        const std::string origin = list.Text(2);
        // The index behind a primary key comes with the key itself and must not be created again.
        // Partial indexes are left out too.
        if (origin == "pk" || list.Int(3) != 0) {
            continue;
        }
        IndexLayout index;
        index.name = indexName;
        index.unique = list.Int(1) != 0;
        SqliteStmt parts = db.Prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        parts.BindText(1, indexName);
        bool plain = true;
        while (parts.Step() == SQLITE_ROW) {
            // SQLite gives no name for an expression or the row id. The type is asked for before
            // Text, which may convert the value.
            if (sqlite3_column_type(parts.get(), 0) == SQLITE_NULL) {
                plain = false;
            }
            index.columns.push_back(parts.Text(0));
        }
        if (!plain || index.columns.empty()) {
            continue;
        }
        // The index of a UNIQUE constraint has a name made up by SQLite, so only its columns are
        // kept and CreateSql writes the constraint again.
        if (origin == "u") {
            layout.uniqueConstraints.push_back(index.columns);
        } else {
            layout.indexes.push_back(index);
        }
    }
    // Makes the list independent of the order in which the constraints were declared, so that
    // UpgradeSql can compare two lists directly.
    std::sort(layout.uniqueConstraints.begin(), layout.uniqueConstraints.end());
    return true;
}

// ordered_json keeps members in the order they are added, so equal layouts give equal text. Column
// members with their default value are left out, and FromJson fills in the same values. The indent
// of 1 puts members on lines of their own, which keeps line-based diffs small.
std::string TableLayout::ToJson() const
{
    nlohmann::ordered_json doc;
    doc["name"] = name;
    nlohmann::ordered_json cols = nlohmann::ordered_json::array();
    for (const ColumnLayout& c : columns) {
        nlohmann::ordered_json col;
        col["name"] = c.name;
        col["type"] = c.type;
        if (c.notNull) {
            col["notNull"] = true;
        }
        if (!c.defaultValue.empty()) {
            col["default"] = c.defaultValue;
        }
        if (c.pk > 0) {
            col["pk"] = c.pk;
        }
        cols.push_back(col);
    }
    doc["columns"] = cols;
    doc["autoIncrement"] = autoIncrement;
    doc["withoutRowid"] = withoutRowid;
    doc["unique"] = uniqueConstraints;
    nlohmann::ordered_json idx = nlohmann::ordered_json::array();
    for (const IndexLayout& i : indexes) {
        idx.push_back({{"name", i.name}, {"unique", i.unique}, {"columns", i.columns}});
    }
    doc["indexes"] = idx;
    doc["versionedRows"] = versionedRows;
    return doc.dump(1) + "\n";
}

// Checks everything that later goes into SQL. A syntax error shows up as a discarded document,
// whereas a missing member or a wrong type throws and is caught below. layout is partly filled
// after a failure, so use it only when the result is true.
bool TableLayout::FromJson(const std::string& text, TableLayout& layout, std::string* error)
{
    layout = TableLayout();
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return gittext::Fail(error, "the table layout is not a JSON object");
    }
    try {
        layout.name = doc.at("name").get<std::string>();
        for (const auto& col : doc.at("columns")) {
            ColumnLayout c;
            c.name = col.at("name").get<std::string>();
            c.type = col.value("type", std::string());
            c.notNull = col.value("notNull", false);
            c.defaultValue = col.value("default", std::string());
            c.pk = col.value("pk", 0);
            if (!isValidName(c.name) || !isValidType(c.type) || !isValidDefault(c.defaultValue) || c.pk < 0) {
                return gittext::Fail(error,
                                     "column " + c.name + " of " + layout.name + " is not a plain column");
            }
            // Tested before the column is added, as IndexOf would otherwise find the column
            // itself.
            if (layout.IndexOf(c.name) >= 0) {
                return gittext::Fail(error, "column " + c.name + " of " + layout.name + " is given twice");
            }
            layout.columns.push_back(c);
        }
        layout.autoIncrement = doc.value("autoIncrement", false);
        layout.withoutRowid = doc.value("withoutRowid", false);
        layout.uniqueConstraints = doc.value("unique", std::vector<std::vector<std::string>>());
        for (const auto& i : doc.value("indexes", nlohmann::json::array())) {
            IndexLayout index;
            index.name = i.at("name").get<std::string>();
            index.unique = i.value("unique", false);
            index.columns = i.at("columns").get<std::vector<std::string>>();
            if (!isValidName(index.name) || index.columns.empty()) {
                return gittext::Fail(error,
                                     "index " + index.name + " of " + layout.name + " is not a plain index");
            }
            layout.indexes.push_back(index);
        }
        // Texts without this member count as versioned.
        layout.versionedRows = doc.value("versionedRows", true);
    } catch (const nlohmann::json::exception& e) {
        return gittext::Fail(error, std::string("the table layout is malformed: ") + e.what());
    }
    if (!isValidName(layout.name) || layout.columns.empty()) {
        return gittext::Fail(error, "the table layout names no table or no column");
    }
    // Also refuses an empty list, which would give "UNIQUE ()" or an index without columns. It can
    // run only here, once all columns have been read.
    auto known = [&layout](const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            if (layout.IndexOf(n) < 0) {
                return false;
            }
        }
        return !names.empty();
    };
    for (const auto& u : layout.uniqueConstraints) {
        if (!known(u)) {
            return gittext::Fail(error, "a UNIQUE constraint of " + layout.name + " names an unknown column");
        }
    }
    for (const IndexLayout& i : layout.indexes) {
        if (!known(i.columns)) {
            return gittext::Fail(error, "index " + i.name + " names an unknown column");
        }
    }
    return true;
}

// The table's statement comes first and its indexes follow; run them in this order, because an
// index needs its table.
std::vector<std::string> TableLayout::CreateSql() const
{
    int keyParts = 0;
    for (const ColumnLayout& c : columns) {
        keyParts += c.pk > 0 ? 1 : 0;
    }
    std::string sql = "CREATE TABLE " + SqliteDb::Quote(name) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + columnSql(columns[i], keyParts == 1, autoIncrement);
    }
    // A key of several columns needs a clause of its own, in key order: a (pk 1) and b (pk 2) give
    // PRIMARY KEY ("a", "b") wherever they stand in the table.
    if (keyParts > 1) {
        std::vector<const ColumnLayout*> key;
        for (const ColumnLayout& c : columns) {
            if (c.pk > 0) {
                key.push_back(&c);
            }
        }
        std::sort(key.begin(), key.end(),
                  [](const ColumnLayout* a, const ColumnLayout* b) { return a->pk < b->pk; });
        std::vector<std::string> names;
        for (const ColumnLayout* c : key) {
            names.push_back(c->name);
        }
        sql += ", PRIMARY KEY (" + columnList(names) + ")";
    }
    for (const auto& u : uniqueConstraints) {
        sql += ", UNIQUE (" + columnList(u) + ")";
    }
    sql += ")";
    if (withoutRowid) {
        sql += " WITHOUT ROWID";
    }
    std::vector<std::string> statements{sql};
    for (const IndexLayout& index : indexes) {
        statements.push_back(indexSql(name, index));
    }
    return statements;
}

// This layout is the new one and from is the old one. Only new columns at the end and changed
// indexes can be reached; anything else fails. sql may hold some statements after a failure, so
// run it only when the result is true. Two equal layouts give an empty list.
bool TableLayout::UpgradeSql(const TableLayout& from, std::vector<std::string>& sql, std::string* error) const
{
    sql.clear();
    if (from.name != name || from.autoIncrement != autoIncrement || from.withoutRowid != withoutRowid ||
        from.uniqueConstraints != uniqueConstraints || from.columns.size() > columns.size()) {
        return gittext::Fail(error, "the layout of " + name + " changed beyond added columns and indexes");
    }
    // The old columns must be an unchanged prefix of the new ones, because ADD COLUMN can only
    // append. Renamed or reordered columns fail here.
    for (size_t i = 0; i < from.columns.size(); ++i) {
        if (!sameColumn(from.columns[i], columns[i])) {
            return gittext::Fail(error, "column " + columns[i].name + " of " + name + " changed");
        }
    }
    // An index that changed under the same name is dropped here and created again below, so the
    // drops have to come first.
    for (const IndexLayout& old : from.indexes) {
        const bool kept = std::any_of(indexes.begin(), indexes.end(),
                                      [&old](const IndexLayout& i) { return sameIndex(i, old); });
        if (!kept) {
            sql.push_back("DROP INDEX IF EXISTS " + SqliteDb::Quote(old.name));
        }
    }
    // With 3 old and 5 new columns this adds those at positions 3 and 4. SQLite cannot add a
    // primary key column, and rows already there would have no value for a NOT NULL column without
    // a default.
    for (size_t i = from.columns.size(); i < columns.size(); ++i) {
        const ColumnLayout& c = columns[i];
        if (c.pk > 0 || (c.notNull && c.defaultValue.empty())) {
            return gittext::Fail(error,
                                 "column " + c.name + " of " + name + " cannot be added to existing rows");
        }
        sql.push_back("ALTER TABLE " + SqliteDb::Quote(name) + " ADD COLUMN " + columnSql(c, false, false));
    }
    // Comes after the added columns, since a new index may name one of them.
    for (const IndexLayout& index : indexes) {
        const bool existed = std::any_of(from.indexes.begin(), from.indexes.end(),
                                         [&index](const IndexLayout& i) { return sameIndex(i, index); });
        if (!existed) {
            sql.push_back(indexSql(name, index));
        }
    }
    return true;
}

// Changes only ASCII letters, as SQLite does when it compares names, so the bytes of UTF-8
// characters stay intact and the locale has no influence.
std::string TableLayout::Upper(std::string sqlText)
{
    for (char& c : sqlText) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return sqlText;
}

} // namespace kvo
