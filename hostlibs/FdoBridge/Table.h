#pragma once
// One table (class) of a connection: queries, counts and aggregates under a filter, and writes.
// A table object belongs to its database; it is used by one thread at a time.
//
// Filters are expressions (null or empty: every row); a filter that names an unknown column or
// is not well formed makes the call fail with a log line. Failures never throw.

#include "FdoBridge/Cursor.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace fdo {

class Table
{
public:
    virtual ~Table() = default;

    virtual const TableDef& Def() const = 0;

    // The columns that queries read (the identity column is always read); null or a count of 0
    // reads all columns again.
    virtual void SelectColumns(const int* columns, int count) = 0;
    // Opens an independent row query, ordered by orderColumn (-1: by identity), ascending when
    // ascending is true. Null on failure. The caller owns the cursor.
    virtual std::unique_ptr<Cursor> OpenCursor(const Expression* filter, int orderColumn = -1,
                                               bool ascending = true) = 0;

    // The table's own row query: Query starts it (ending one that runs), Next gives the rows
    // (null at the end), QueryError says why they ended early (Cursor::Error), EndQuery ends it.
    bool Query(const Expression* filter, int orderColumn = -1, bool ascending = true);
    const Row* Next();
    std::wstring QueryError() const;
    void EndQuery();

    // The row with the identity value id; null when there is none. Valid until the next call.
    virtual const Row* GetRow(int64_t id) = 0;
    // Number of rows; -1 on failure.
    virtual int64_t Count(const Expression* filter) = 0;
    // Smallest and largest non-null value of a column; both null when no row has one.
    virtual bool MinMax(int column, const Expression* filter, Value& min, Value& max) = 0;
    // The distinct non-null values of a column, added to values.
    virtual bool Distinct(int column, const Expression* filter, std::set<Value>& values) = 0;
    // Population variance and mean of the non-null values of a numeric column; false when no
    // value is there.
    virtual bool Statistics(int column, const Expression* filter, double& variance, double& mean) = 0;

    // Writes the row's non-empty values as a new row; the new row's identity (or row number),
    // -1 on failure.
    virtual int64_t Insert(const Row& row) = 0;
    // Writes the row's non-empty values into the rows the filter selects; the number changed,
    // -1 on failure.
    virtual int64_t Update(const Expression* filter, const Row& values) = 0;
    // Removes the rows the filter selects; the number removed, -1 on failure.
    virtual int64_t Delete(const Expression* filter) = 0;

private:
    std::unique_ptr<Cursor> m_query;
};

} // namespace fdo
