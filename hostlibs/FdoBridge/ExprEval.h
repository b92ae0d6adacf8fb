#pragma once
// Evaluates an expression on a row, with SQL's rules: a comparison with null is unknown (null),
// AND and OR follow three-valued logic, and a filter selects a row only when it is true. So a
// filter selects the same rows here as in a query of the store. Booleans are the integers 0 and
// 1. Text and numbers compare as SQLite compares values of no affinity: numbers first.

#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"

#include <vector>

namespace fdo {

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

private:
    Expression m_expr;
    std::vector<int> m_columns; // per operation: the column index of an identifier
    struct SortedList
    {
        std::vector<Value> values; // without nulls, ascending
        bool hadNull = false;
    };
    std::vector<SortedList> m_lists; // per operation: the members of a list test, sorted once
    bool m_valid = true;
};

} // namespace fdo
