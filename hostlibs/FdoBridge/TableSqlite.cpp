#include "FdoBridge/TableSqlite.h"

#include "FdoBridge/SqlFilter.h"
#include "YMR_Core/Log.h"

#include <algorithm>

namespace fdo {

namespace {

const char* kSource = "FdoBridge\\TableSqlite";

class SqliteCursor : public Cursor
{
public:
    SqliteCursor(SqliteStatement stmt, const TableDef* def, std::vector<int> columns)
        : m_stmt(std::move(stmt)), m_row(def), m_columns(std::move(columns))
    {
    }

    const Row* Next() override
    {
        if (m_done || m_stmt.Step() != SQLITE_ROW) {
            m_done = true;
            return nullptr;
        }
        for (size_t i = 0; i < m_columns.size(); ++i) {
            m_row.Set(m_columns[i], m_stmt.Column(static_cast<int>(i)));
        }
        return &m_row;
    }

private:
    SqliteStatement m_stmt;
    Row m_row;
    std::vector<int> m_columns;
    bool m_done = false;
};

} // namespace

TableSqlite::TableSqlite(sqlite3* db, const TableDef* def)
    : m_db(db), m_def(def), m_quotedName(SqlFilter::QuoteIdentifier(def->Name())), m_cache(db), m_row(def)
{
    SelectColumns(nullptr, 0);
}

bool TableSqlite::validColumn(int column) const
{
    if (column < 0 || column >= m_def->ColumnCount()) {
        KVO_LOG_ERROR(kSource, L"No column " + std::to_wstring(column) + L" in class " + m_def->Name());
        return false;
    }
    return true;
}

void TableSqlite::SelectColumns(const int* columns, int count)
{
    m_selected.clear();
    if (!columns || count <= 0) {
        for (int i = 0; i < m_def->ColumnCount(); ++i) {
            m_selected.push_back(i);
        }
        return;
    }
    if (m_def->ID() >= 0) {
        m_selected.push_back(m_def->ID());
    }
    for (int i = 0; i < count; ++i) {
        const int c = columns[i];
        if (c >= 0 && c < m_def->ColumnCount() &&
            std::find(m_selected.begin(), m_selected.end(), c) == m_selected.end()) {
            m_selected.push_back(c);
        }
    }
}

bool TableSqlite::where(const Expression* filter, std::string& sql, std::vector<Value>& params) const
{
    if (!filter || filter->NumOps() == 0) {
        return true;
    }
    sql += " WHERE ";
    if (!SqlFilter::Translate(*filter, *m_def, sql, params)) {
        KVO_LOG_ERROR(kSource, L"The filter cannot run on class " + m_def->Name());
        return false;
    }
    return true;
}

SqliteStatement TableSqlite::run(const std::string& sql, const std::vector<Value>& params)
{
    SqliteStatement stmt = m_cache.Prepare(sql);
    if (stmt && !stmt.Bind(params)) {
        return SqliteStatement();
    }
    return stmt;
}

std::unique_ptr<Cursor> TableSqlite::OpenCursor(const Expression* filter, int orderColumn, bool ascending)
{
    std::string sql = "SELECT ";
    for (size_t i = 0; i < m_selected.size(); ++i) {
        sql += (i ? ", " : "") + SqlFilter::QuoteIdentifier((*m_def)[m_selected[i]].Name());
    }
    sql += " FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return nullptr;
    }
    if (orderColumn < 0) {
        orderColumn = m_def->ID();
    } else if (!validColumn(orderColumn)) {
        return nullptr;
    }
    if (orderColumn >= 0) {
        sql += " ORDER BY " + SqlFilter::QuoteIdentifier((*m_def)[orderColumn].Name()) +
               (ascending ? " ASC" : " DESC");
    }
    SqliteStatement stmt = run(sql, params);
    if (!stmt) {
        return nullptr;
    }
    return std::make_unique<SqliteCursor>(std::move(stmt), m_def, m_selected);
}

const Row* TableSqlite::GetRow(int64_t id)
{
    if (m_def->ID() < 0) {
        KVO_LOG_ERROR(kSource, L"Class " + m_def->Name() + L" has no identity column");
        return nullptr;
    }
    std::string sql = "SELECT * FROM " + m_quotedName + " WHERE " +
                      SqlFilter::QuoteIdentifier((*m_def)[m_def->ID()].Name()) + " = ?";
    SqliteStatement stmt = run(sql, {Value(id)});
    if (!stmt || stmt.Step() != SQLITE_ROW) {
        return nullptr;
    }
    m_row.SetDef(m_def);
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        m_row.Set(i, stmt.Column(i));
    }
    return &m_row;
}

int64_t TableSqlite::Count(const Expression* filter)
{
    std::string sql = "SELECT count(*) FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return -1;
    }
    SqliteStatement stmt = run(sql, params);
    if (!stmt || stmt.Step() != SQLITE_ROW) {
        return -1;
    }
    return stmt.Column(0).AsInt();
}

bool TableSqlite::MinMax(int column, const Expression* filter, Value& min, Value& max)
{
    if (!validColumn(column)) {
        return false;
    }
    const std::string c = SqlFilter::QuoteIdentifier((*m_def)[column].Name());
    std::string sql = "SELECT min(" + c + "), max(" + c + ") FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return false;
    }
    SqliteStatement stmt = run(sql, params);
    if (!stmt || stmt.Step() != SQLITE_ROW) {
        return false;
    }
    min = stmt.Column(0);
    max = stmt.Column(1);
    return true;
}

bool TableSqlite::Distinct(int column, const Expression* filter, std::set<Value>& values)
{
    if (!validColumn(column)) {
        return false;
    }
    const std::string c = SqlFilter::QuoteIdentifier((*m_def)[column].Name());
    std::string sql = "SELECT DISTINCT " + c + " FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return false;
    }
    SqliteStatement stmt = run(sql, params);
    if (!stmt) {
        return false;
    }
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        Value v = stmt.Column(0);
        if (!v.IsNull()) {
            values.insert(std::move(v));
        }
    }
    return rc == SQLITE_DONE;
}

bool TableSqlite::Statistics(int column, const Expression* filter, double& variance, double& mean)
{
    if (!validColumn(column)) {
        return false;
    }
    const std::string c = SqlFilter::QuoteIdentifier((*m_def)[column].Name());
    std::string sql = "SELECT " + c + " FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return false;
    }
    sql += std::string(filter && filter->NumOps() > 0 ? " AND " : " WHERE ") + c + " IS NOT NULL";
    SqliteStatement stmt = run(sql, params);
    if (!stmt) {
        return false;
    }
    // Welford's running mean and sum of squared deviations: stable where sum-of-squares is not.
    int64_t n = 0;
    double m = 0.0;
    double s = 0.0;
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        const double x = stmt.Column(0).AsReal();
        ++n;
        const double d = x - m;
        m += d / static_cast<double>(n);
        s += d * (x - m);
    }
    if (rc != SQLITE_DONE || n == 0) {
        return false;
    }
    mean = m;
    variance = s / static_cast<double>(n);
    return true;
}

int64_t TableSqlite::change(const std::string& sql, const std::vector<Value>& params)
{
    SqliteStatement stmt = run(sql, params);
    if (!stmt || stmt.Step() != SQLITE_DONE) {
        return -1;
    }
    return sqlite3_changes64(m_db);
}

int64_t TableSqlite::Insert(const Row& row)
{
    std::string columns;
    std::string marks;
    std::vector<Value> params;
    for (int i = 0; i < m_def->ColumnCount() && i < row.Count(); ++i) {
        if (row.Get(i).IsEmpty()) {
            continue;
        }
        columns += (params.empty() ? "" : ", ") + SqlFilter::QuoteIdentifier((*m_def)[i].Name());
        marks += params.empty() ? "?" : ", ?";
        params.push_back(row.Get(i));
    }
    const std::string sql = params.empty()
                                ? "INSERT INTO " + m_quotedName + " DEFAULT VALUES"
                                : "INSERT INTO " + m_quotedName + " (" + columns + ") VALUES (" + marks + ")";
    if (change(sql, params) < 0) {
        return -1;
    }
    return sqlite3_last_insert_rowid(m_db);
}

int64_t TableSqlite::Update(const Expression* filter, const Row& values)
{
    std::string sql = "UPDATE " + m_quotedName + " SET ";
    std::vector<Value> params;
    for (int i = 0; i < m_def->ColumnCount() && i < values.Count(); ++i) {
        if (values.Get(i).IsEmpty()) {
            continue;
        }
        sql += (params.empty() ? "" : ", ") + SqlFilter::QuoteIdentifier((*m_def)[i].Name()) + " = ?";
        params.push_back(values.Get(i));
    }
    if (params.empty()) {
        return Count(filter); // nothing to write: the selected rows stay as they are
    }
    if (!where(filter, sql, params)) {
        return -1;
    }
    return change(sql, params);
}

int64_t TableSqlite::Delete(const Expression* filter)
{
    std::string sql = "DELETE FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return -1;
    }
    return change(sql, params);
}

} // namespace fdo
