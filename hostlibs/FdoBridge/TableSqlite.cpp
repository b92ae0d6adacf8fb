/*
 * Answers table calls by building SQL text with bound parameters and running it through a
 * statement cache. Reads, updates and deletes go through where, which adds the filter, and run,
 * which first writes any inserts still held, so that they see those rows. Insert has two paths: a
 * single-row statement kept from call to call, and, between BeginInsertBatch and EndInsertBatch,
 * one statement that takes many rows and whose ids are predicted before the rows are written. The
 * last filter, insert and update texts are kept, because callers tend to repeat them with other
 * values.
 */
#include "FdoBridge/TableSqlite.h"

#include "FdoBridge/LogSources.h"
#include "FdoBridge/SqlFilter.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <algorithm>
#include <cstdint>

namespace fdo {

namespace {

// Steps a bound SELECT and gives out the same Row object each time, so a row holds only until the
// next call. The columns passed in must be in the order of the SELECT list.
class SqliteCursor : public Cursor
{
public:
    SqliteCursor(SqliteStatement stmt, const TableDef* def, const std::vector<int>& columns)
        : m_stmt(std::move(stmt)), m_row(def)
    {
        // The row is never rebound, so its values stay where they are.
        m_slots.reserve(columns.size());
        for (int column : columns) {
            m_slots.push_back(m_row.Slot(column));
        }
    }

    const Row* Next() override
    {
        // Stepping a finished statement again would make SQLite restart it from the first row, so
        // the end, or an error, is remembered.
        if (m_done) {
            return nullptr;
        }
        const int rc = m_stmt.Step();
        if (rc != SQLITE_ROW) {
            // The message is the connection's and later calls on it replace it, so it is copied at
            // once.
            if (rc != SQLITE_DONE) {
                m_error = kvo::U2W(m_stmt.ErrorMessage());
            }
            m_done = true;
            return nullptr;
        }
        // Written in place: the row's strings and blobs keep their room from row to row.
        m_stmt.ColumnsInto(m_slots.data(), m_slots.size());
        return &m_row;
    }

    std::wstring Error() const override { return m_error; }

private:
    // Goes back to the table's statement cache with the cursor, so the cursor must not outlive the
    // table.
    SqliteStatement m_stmt;
    Row m_row;
    std::vector<Value*> m_slots; // the row's value for each result column
    bool m_done = false;
    std::wstring m_error;
};

// True when the translation binds the values of the filter's constants one by one and nothing
// else (lists, long IN tests, id sets and geometries bind values of their own).
bool onlyConstantsBind(const std::vector<ExprOp>& ops)
{
    for (const ExprOp& op : ops) {
        if (op.kind == ExprOp::Kind::In || op.kind == ExprOp::Kind::InList ||
            op.kind == ExprOp::Kind::InIds || op.kind == ExprOp::Kind::Spatial) {
            return false;
        }
    }
    return true;
}

// True when the two filters translate to the same text: the same operations on the same columns,
// constants of the same kinds (the translation depends on the kind of a constant, not its value).
bool sameShape(const std::vector<ExprOp>& a, const std::vector<ExprOp>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const ExprOp& x = a[i];
        const ExprOp& y = b[i];
        // "a = 5" and "a = 7" have the same shape; "a = 5" and "a = 'x'" do not, as the constants
        // differ in kind.
        if (x.kind != y.kind || x.code != y.code || x.count != y.count || x.name != y.name ||
            (x.kind == ExprOp::Kind::Constant && x.value.kind() != y.value.kind())) {
            return false;
        }
    }
    // Testing one side is enough, since the loop has shown that both have the same kinds of
    // operations.
    return onlyConstantsBind(a);
}

} // namespace

// Quotes the table and column names once, as nearly every statement needs them.
TableSqlite::TableSqlite(sqlite3* db, const TableDef* def)
    : m_db(db), m_def(def), m_quotedName(SqlFilter::QuoteIdentifier(def->Name())), m_cache(db), m_row(def)
{
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        m_quotedColumns.push_back(SqlFilter::QuoteIdentifier((*m_def)[i].Name()));
    }
    SelectColumns(nullptr, 0);
}

bool TableSqlite::validColumn(int column) const
{
    if (column < 0 || column >= m_def->ColumnCount()) {
        KVO_LOG_ERROR(logsrc::TableSqlite,
                      L"No column " + std::to_wstring(column) + L" in class " + m_def->Name());
        return false;
    }
    return true;
}

// m_selected holds column indexes in the order of the SELECT list: the identity first, then the
// others as asked for, each once. In a table of five columns with identity 0, the request 3, 0, 3,
// 9 gives 0, 3.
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

// Appends to both sql and params, so values the caller has bound already, such as those of an
// UPDATE's SET, keep their places before the filter's. No filter adds nothing and succeeds.
bool TableSqlite::where(const Expression* filter, std::string& sql, std::vector<Value>& params)
{
    if (!filter || filter->NumOps() == 0) {
        return true;
    }
    const std::vector<ExprOp>& ops = filter->Ops();
    // The kept clause fits, so only the values are gathered, in the order of the operations. This
    // holds because a filter is kept only when its constants are all it binds.
    if (!m_where.ops.empty() && sameShape(ops, m_where.ops)) {
        sql += m_where.sql;
        for (const ExprOp& op : ops) {
            if (op.kind == ExprOp::Kind::Constant) {
                params.push_back(op.value.IsEmpty() ? Value::Null() : op.value);
            }
        }
        return true;
    }
    // Translated into a text of its own, so that the clause can be kept without the statement
    // before it.
    std::string text = " WHERE ";
    if (!SqlFilter::Translate(*filter, *m_def, text, params)) {
        KVO_LOG_ERROR(logsrc::TableSqlite, L"The filter cannot run on class " + m_def->Name());
        return false;
    }
    sql += text;
    // Empty operations mark that no clause is kept, so a filter that cannot be reused also drops
    // the one before.
    m_where.ops.clear();
    if (onlyConstantsBind(ops)) {
        m_where.ops = ops;
        m_where.sql = std::move(text);
    }
    return true;
}

// The common way to a bound statement; an empty one means that the held inserts, the preparing or
// the binding failed. Flushing here is what lets a query see rows still waiting in a batch.
SqliteStatement TableSqlite::run(const std::string& sql, const std::vector<Value>& params)
{
    if (!FlushInserts()) {
        return SqliteStatement();
    }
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
    // Without a column to order by, rows come by identity; a table that has none gets no ORDER BY,
    // and SQLite then promises no order.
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
        KVO_LOG_ERROR(logsrc::TableSqlite, L"Class " + m_def->Name() + L" has no identity column");
        return nullptr;
    }
    // Reads all columns whatever SelectColumns chose. Result column i is stored as column i of the
    // definition, so the definition has to list the columns in the table's own order.
    std::string sql = "SELECT * FROM " + m_quotedName + " WHERE " +
                      SqlFilter::QuoteIdentifier((*m_def)[m_def->ID()].Name()) + " = ?";
    SqliteStatement stmt = run(sql, {Value(id)});
    if (!stmt || stmt.Step() != SQLITE_ROW) {
        return nullptr;
    }
    // The definition may have gained columns since the row was made, and the loop below needs a
    // slot for each.
    if (m_row.Def() != m_def || m_row.Count() != m_def->ColumnCount()) {
        m_row.SetDef(m_def);
    }
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        stmt.ColumnInto(i, *m_row.Slot(i));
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
    std::vector<Value> mins, maxs;
    // Works on vectors of its own, so min and max stay as they were on failure.
    if (!MinMax(std::vector<int>{column}, filter, mins, maxs)) {
        return false;
    }
    min = std::move(mins[0]);
    max = std::move(maxs[0]);
    return true;
}

bool TableSqlite::MinMax(const std::vector<int>& columns, const Expression* filter, std::vector<Value>& min,
                         std::vector<Value>& max)
{
    if (columns.empty()) {
        return false;
    }
    std::string sql = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!validColumn(columns[i])) {
            return false;
        }
        const std::string& c = m_quotedColumns[static_cast<size_t>(columns[i])];
        // Each column yields two results: columns 2 and 5 give min(2), max(2), min(5), max(5), so
        // that entry i is read back at 2i and 2i + 1.
        sql += (i ? ", min(" : "min(") + c + "), max(" + c + ")";
    }
    sql += " FROM " + m_quotedName;
    std::vector<Value> params;
    if (!where(filter, sql, params)) {
        return false;
    }
    SqliteStatement stmt = run(sql, params);
    // An aggregate without GROUP BY gives exactly one row even when no row passes the filter; its
    // results are then null.
    if (!stmt || stmt.Step() != SQLITE_ROW) {
        return false;
    }
    min.clear();
    max.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        min.push_back(stmt.Column(static_cast<int>(2 * i)));
        max.push_back(stmt.Column(static_cast<int>(2 * i + 1)));
    }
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
        // SELECT DISTINCT reports NULL as a value of its own, which the caller does not want.
        if (!v.IsNull()) {
            values.insert(std::move(v));
        }
    }
    // The loop also ends on an error; values found before it stay in the set.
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
    // The filter's clause already begins with WHERE, so the null test joins it with AND, and opens
    // a clause of its own only when there is no filter.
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
        // Uses the distance from the old mean and from the new one. For 1 and 3 the mean goes 1, 2
        // and s goes 0, 2, so the variance is 2 / 2 = 1.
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
    // Counts the rows this statement changed itself, without those changed by triggers or foreign
    // key actions. It must be read before another write on the connection replaces it.
    return sqlite3_changes64(m_db);
}

// Lists the columns that hold a value and, at the same positions, the values. False means that
// there is nothing to write.
bool TableSqlite::written(const Row& row, std::vector<int>& columns, std::vector<Value>& params) const
{
    columns.reserve(static_cast<size_t>(row.Count()));
    params.reserve(static_cast<size_t>(row.Count()) + 2); // room for a filter's values
    for (int i = 0; i < m_def->ColumnCount() && i < row.Count(); ++i) {
        if (!row.Get(i).IsEmpty()) {
            columns.push_back(i);
            params.push_back(row.Get(i));
        }
    }
    return !columns.empty();
}

int64_t TableSqlite::Insert(const Row& row)
{
    // The values are bound straight from the row into a statement held from row to row: an
    // import inserts the same columns again and again.
    std::vector<int>& columns = m_columnsSet;
    columns.clear();
    for (int i = 0; i < m_def->ColumnCount() && i < row.Count(); ++i) {
        if (!row.Get(i).IsEmpty()) {
            columns.push_back(i);
        }
    }
    const bool defaults = columns.empty();
    const int idColumn = m_def->ID();
    // A row joins the batch only when SQLite is to choose its id, at least one value is set and
    // two or more such rows fit into a statement. The extra parameter per row is for the id.
    if (m_batch.on && !defaults && m_batch.nextId < INT64_MAX &&
        std::find(columns.begin(), columns.end(), idColumn) == columns.end() &&
        batchRows(columns.size() + 1) >= 2) {
        return batchInsert(columns, row);
    }
    // A row written alone must come after the held ones: if it took an id first, theirs would no
    // longer be the ones already handed out.
    if (m_batch.on && !FlushInserts()) {
        return -1;
    }
    // An index no real column has, so the comparison below tells the row of defaults from every
    // other set of columns.
    if (defaults) {
        columns.push_back(-1); // stands for the row of default values
    }
    if (m_insert.sql.empty() || columns != m_insert.columns) {
        std::string names;
        std::string marks;
        for (size_t i = 0; !defaults && i < columns.size(); ++i) {
            names += (i ? ", " : "") + m_quotedColumns[static_cast<size_t>(columns[i])];
            marks += i ? ", ?" : "?";
        }
        m_insert.sql = defaults ? "INSERT INTO " + m_quotedName + " DEFAULT VALUES"
                                : "INSERT INTO " + m_quotedName + " (" + names + ") VALUES (" + marks + ")";
        m_insert.columns = columns;
        // The old statement belongs to the old text; letting go of it returns it to the cache, and
        // the next lines take one for the new text.
        m_insertStatement = SqliteStatement();
    }
    if (!m_insertStatement) {
        m_insertStatement = m_cache.Prepare(m_insert.sql);
    }
    if (!m_insertStatement || !m_insertStatement.BindRow(row, m_insert.columns)) {
        return -1;
    }
    const int rc = m_insertStatement.Step();
    // The blobs are bound where they lie in the caller's row, so the run has to end before the row
    // changes. SQLite also refuses new bindings until the statement is reset.
    m_insertStatement.Reset();
    if (rc != SQLITE_DONE) {
        return -1;
    }
    const int64_t id = sqlite3_last_insert_rowid(m_db);
    // An id the row brought along moves the prediction as it moves SQLite's counter: with 11 next,
    // id 20 makes it 21, while id 5 leaves it at 11. At the largest possible id nextId stays put,
    // and Insert stops batching.
    if (m_batch.on && id >= m_batch.nextId) {
        m_batch.nextId = id < INT64_MAX ? id + 1 : id;
    }
    return id;
}

// Starts holding inserts back when their ids can be predicted. False leaves the batch off, and
// Insert then goes on writing row by row; a second call during a batch changes nothing.
bool TableSqlite::BeginInsertBatch()
{
    if (m_batch.on) {
        return true;
    }
    const int id = m_def->ID();
    // Autocommit is on outside a transaction. There another connection could insert between the
    // reading of the counter and the writing of the rows, and ids already handed out would be
    // wrong.
    if (id < 0 || sqlite3_get_autocommit(m_db)) {
        return false;
    }
    // Only an identity that is the rowid and counted in sqlite_sequence, as the store declares
    // it: the next id is then one past the larger of the counter and the largest id.
    const std::string idName = m_quotedColumns[static_cast<size_t>(id)];
    // Compares the text of the CREATE TABLE statement, so a table declared in other words or
    // spacing is simply not batched.
    SqliteStatement declared =
        m_cache.Prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!declared || !declared.Bind({Value(m_def->Name())}) || declared.Step() != SQLITE_ROW ||
        kvo::W2U(declared.Column(0).AsText()).find(idName + " INTEGER PRIMARY KEY AUTOINCREMENT") ==
            std::string::npos) {
        return false;
    }
    // With the counter at 40 and 37 the largest id left, the next is 41: AUTOINCREMENT does not
    // give out deleted ids again. For a table never written to, both parts fall back to 0 and the
    // first id is 1.
    SqliteStatement next = m_cache.Prepare(
        "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?), 0), coalesce((SELECT max(" +
        idName + ") FROM " + m_quotedName + "), 0))");
    if (!next || !next.Bind({Value(m_def->Name())}) || next.Step() != SQLITE_ROW) {
        return false;
    }
    const Value largest = next.Column(0);
    if (largest.kind() != Value::Kind::Int || largest.AsInt() < 0 || largest.AsInt() == INT64_MAX) {
        return false;
    }
    m_batch = InsertBatch();
    m_batch.on = true;
    m_batch.nextId = largest.AsInt() + 1;
    return true;
}

// Binds the row at the next free place of the batch statement and returns the id it will get.
// Unless this fills the statement, the row is not in the table yet, so a failure to write it shows
// up only in a later call.
int64_t TableSqlite::batchInsert(const std::vector<int>& columns, const Row& row)
{
    const int idColumn = m_def->ID();
    // m_batch.columns starts with the identity, so the row's columns are compared from the second
    // entry on.
    if (!m_batch.statement || m_batch.columns.size() != columns.size() + 1 ||
        !std::equal(columns.begin(), columns.end(), m_batch.columns.begin() + 1)) {
        // The rows held so far live in the bindings of the old statement and would be lost with
        // it.
        if (!FlushInserts()) {
            return -1;
        }
        m_batch.statement = SqliteStatement();
        m_batch.columns.assign(1, idColumn);
        m_batch.columns.insert(m_batch.columns.end(), columns.begin(), columns.end());
        // Each row of the values starts with its id, null for a row not bound in this batch (a
        // last batch that is not full leaves them so). The id is not written: SQLite gives the
        // same one (checked at the flush), without the look-up that an id written would cost.
        std::string names;
        std::string picked;
        std::string marks = "(?";
        for (size_t i = 1; i < m_batch.columns.size(); ++i) {
            names += (i > 1 ? ", " : "") + m_quotedColumns[static_cast<size_t>(m_batch.columns[i])];
            // SQLite names the columns of VALUES column1, column2 and so on. As column1 is the id,
            // the first written column is picked from column2.
            picked += (i > 1 ? ", column" : "column") + std::to_string(i + 1);
            marks += ", ?";
        }
        marks += ")";
        m_batch.statementRows = batchRows(m_batch.columns.size());
        std::string values;
        for (int r = 0; r < m_batch.statementRows; ++r) {
            values += (r ? ", " : "") + marks;
        }
        // For two columns a and b this reads INSERT INTO t (a, b) SELECT column2, column3 FROM
        // (VALUES (?, ?, ?), ...) WHERE column1 IS NOT NULL.
        m_batch.statement =
            m_cache.Prepare("INSERT INTO " + m_quotedName + " (" + names + ") SELECT " + picked +
                            " FROM (VALUES " + values + ") WHERE column1 IS NOT NULL");
        if (!m_batch.statement) {
            // Once set, each flush fails, and with it each run, until EndInsertBatch clears the
            // batch.
            m_batch.failed = true;
            return -1;
        }
    }
    const int width = static_cast<int>(m_batch.columns.size());
    // Parameters count from 1 across all rows: with three per row and two rows held, the next id
    // goes to parameter 7 and its values to 8 and 9.
    const int first = m_batch.rows * width + 1;
    const int64_t id = m_batch.nextId;
    if (!m_batch.statement.BindInt(first, id) || !m_batch.statement.BindRowAt(row, columns, first + 1)) {
        m_batch.failed = true;
        return -1;
    }
    ++m_batch.rows;
    ++m_batch.nextId;
    if (m_batch.rows == m_batch.statementRows && !FlushInserts()) {
        return -1;
    }
    return id;
}

// How many rows of width parameters fit into one statement, at most kBatchRows. Passing -1 to
// sqlite3_limit only asks for the limit.
int TableSqlite::batchRows(size_t width) const
{
    // SQLite's own default allows 32,766 parameters to a statement: a class of a few hundred
    // columns would not fit 64 rows into one.
    const int64_t limit = sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // With a limit of 32,766 and 600 parameters per row, 54 rows fit. A width of 0 counts as 1, so
    // that nothing is divided by zero.
    return static_cast<int>(
        std::min<int64_t>(kBatchRows, limit / static_cast<int64_t>(std::max<size_t>(width, 1))));
}

// Writes the rows held by the batch; with none held, or no batch, it succeeds without doing
// anything. It steps the statement itself, because run would call back into it.
bool TableSqlite::FlushInserts()
{
    if (!m_batch.on) {
        return true;
    }
    if (m_batch.failed) {
        return false;
    }
    if (m_batch.rows == 0) {
        return true;
    }
    const int width = static_cast<int>(m_batch.columns.size());
    bool ok = true;
    // Clears the ids of the places left over, so that the statement's WHERE passes over them.
    // Their other parameters may still hold values of an earlier flush, which does no harm as
    // those rows are not selected.
    for (int r = m_batch.rows; r < m_batch.statementRows && ok; ++r) {
        ok = m_batch.statement.BindNull(r * width + 1);
    }
    // Set before the step, so that rows that failed are not written a second time by a later
    // flush.
    m_batch.rows = 0;
    ok = ok && m_batch.statement.Step() == SQLITE_DONE;
    m_batch.statement.Reset();
    // The rows got the ids that Insert gave: the last one tells (they are consecutive).
    ok = ok && sqlite3_last_insert_rowid(m_db) == m_batch.nextId - 1;
    // With 11, 12 and 13 handed out, nextId is 14 and the last rowid has to be 13. Callers may
    // already have used these ids, so a mismatch fails the batch for good.
    if (!ok) {
        KVO_LOG_ERROR(logsrc::TableSqlite, L"Cannot write the rows held for " + m_def->Name());
        m_batch.failed = true;
    }
    return ok;
}

bool TableSqlite::EndInsertBatch()
{
    const bool ok = FlushInserts();
    // Ends the batch even when the flush failed, which also clears the failure; only the returned
    // value tells of it.
    m_batch = InsertBatch();
    return ok;
}

int64_t TableSqlite::Update(const Expression* filter, const Row& values)
{
    std::vector<int> columns;
    std::vector<Value> params;
    if (!written(values, columns, params)) {
        return Count(filter); // nothing to write: the selected rows stay as they are
    }
    // The SET part is kept for the next call with the same columns, and only the filter is added
    // anew.
    if (m_update.sql.empty() || columns != m_update.columns) {
        m_update.sql = "UPDATE " + m_quotedName + " SET ";
        for (size_t i = 0; i < columns.size(); ++i) {
            m_update.sql += (i ? ", " : "") + m_quotedColumns[static_cast<size_t>(columns[i])] + " = ?";
        }
        m_update.columns = std::move(columns);
    }
    // A copy, since where appends to it. The SET values already stand first in params, in the
    // order of their marks, and the filter's follow.
    std::string sql = m_update.sql;
    if (!where(filter, sql, params)) {
        return -1;
    }
    return change(sql, params);
}

// Without a filter the statement has no WHERE and removes every row of the table.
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
