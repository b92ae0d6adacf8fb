#pragma once
// Evaluates an expression on a row with the rules of the SQL back end (SqlFilter over SQLite),
// so that a filter selects the same rows here as in a query of the store:
// - null: a comparison, arithmetic or IN with null is null; AND, OR and NOT follow three-valued
//   logic; a filter selects a row only when it is true; IF takes its second branch on null.
// - comparisons take the values as they are (no column affinity): numbers before texts before
//   byte blobs; integers and doubles compare exactly by value; texts by code point.
// - arithmetic on integers stays integral (a result beyond 64 bits becomes a double); a text
//   or blob operand counts as the number its leading characters spell ("12abc" is 12, "abc" 0);
//   division by zero and results that are not a number give null.
// - truth: a number is true when not zero; a text or blob by the number it starts with.
// Booleans are the integers 0 and 1.

#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"

#include <memory>
#include <vector>

namespace fdo {

class SpatialPredicate;

class ExprEval
{
public:
    // Copies the expression and resolves its identifiers against the table definition (which is
    // not owned and must outlive the evaluator). Unknown columns make the evaluator invalid.
    ExprEval(const Expression& expression, const TableDef& table);

    bool IsValid() const { return m_valid; }
    // The value of the expression on the row; false when the evaluator is invalid.
    bool Eval(const Row& row, Value& result) const;
    // True when the expression is true on the row; the empty expression is true on every row.
    bool Matches(const Row& row) const;
    // Adds the columns the expression reads (indexes in the table definition) to columns.
    void AddColumns(std::vector<int>& columns) const;

    // The ordering the evaluator compares with (negative, 0, positive); exact between integers
    // and doubles, as SQLite compares them.
    static int Compare(const Value& a, const Value& b);

private:
    Expression m_expr;
    std::vector<int> m_columns; // per operation: the column index of an identifier
    struct SortedList
    {
        std::vector<Value> values; // without nulls, ascending
        bool hadNull = false;
    };
    std::vector<SortedList> m_lists; // per operation: the members of a list test, sorted once
    std::vector<std::shared_ptr<const SpatialPredicate>> m_spatial; // per operation: a spatial test
    bool m_valid = true;
};

} // namespace fdo
