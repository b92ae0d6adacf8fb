#pragma once
// A filter or value expression as a program of operations in postfix order: operands
// (identifiers, constants) push a value, operators take their operands from the top and push
// the result. "a = 1 AND b IS NULL" is: a, 1, =, b, IS NULL, AND. A parser emits the same form
// as it reduces; the SQL back end (SqlFilter) and the evaluator (ExprEval) walk it with a stack.
//
// An expression is well formed when its program leaves exactly one operand. The empty
// expression (no operations) is the empty filter, which selects every row.

#include "FdoBridge/Value.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/GeometryBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace fdo {

class TableDef;

struct ExprOp
{
    enum class Kind
    {
        Identifier, // name: a column
        Constant,   // value
        IsNull,     // 1 operand
        Compare,    // 2 operands; code: 0 =, 1 <>, 2 >, 3 >=, 4 <, 5 <=
        Boolean,    // 2 operands; code: 0 and, 1 or
        Not,        // 1 operand
        Arithmetic, // 2 operands; code: 0 +, 1 -, 2 *, 3 /
        Negate,     // 1 operand
        In,         // count + 1 operands: the tested operand, then count members
        InList,     // 1 operand tested against list (any length)
        Spatial,    // 1 operand (a geometry column) against geometry; code: ExprBuilder::SpatialOps
        If,         // 3 operands: condition, value when true, value otherwise
        InIds,      // 1 operand tested against ids (ascending, unique 64-bit integers)
    };
    Kind kind = Kind::Constant;
    int code = 0;
    int count = 0;
    std::wstring name;
    Value value;
    std::shared_ptr<const std::vector<Value>> list;
    std::shared_ptr<const kvo::GeometryBuffer> geometry;
    std::shared_ptr<const std::vector<int64_t>> ids;
};

class Expression
{
public:
    int NumOps() const { return static_cast<int>(m_ops.size()); }
    void Reset();

    // Parses a filter or value text (ExprParser.h gives the grammar) into this expression,
    // replacing what it held. With a table, every identifier must name one of its columns.
    // False when the text does not parse or names an unknown column: the expression is then
    // empty and messages (when given) receives one message saying where and why.
    bool FromString(const std::wstring& text, const TableDef* table = nullptr,
                    kvo::IEnumerate<const wchar_t*>* messages = nullptr);
    // The text form, which FromString reads back to an expression of the same meaning; empty
    // for the empty expression. The table is not needed (identifiers print as they are).
    std::wstring ToString(const TableDef* table = nullptr) const;
    // True when the program leaves exactly one operand and never ran short of operands.
    bool IsWellFormed() const { return !m_broken && m_depth == 1; }
    const std::vector<ExprOp>& Ops() const { return m_ops; }

    // The value of the n-th constant (in program order), for filters that are made once and
    // run with changing values; null when there are fewer constants.
    Value* ConstantAt(int n);

    // Appends one operation; false (and the expression is broken) when the operator finds too
    // few operands.
    bool Append(ExprOp op);
    // Appends the program of another expression: one more operand.
    bool AppendExpression(const Expression& other);

    // Marks the expression as not runnable (a builder found an error in it).
    void MarkBroken() { m_broken = true; }

    // Operands an operation takes from the stack, and pushes (always 1, 0 for none).
    static int OperandsTaken(const ExprOp& op);

private:
    std::vector<ExprOp> m_ops;
    int m_depth = 0;
    bool m_broken = false;
};

} // namespace fdo
