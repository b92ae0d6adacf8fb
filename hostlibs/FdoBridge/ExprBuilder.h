#pragma once
// Builds an expression in place, operand by operand, in postfix order: push the operands, then
// the operator that joins them. Working on an existing expression extends it, so that
// "Expression e (a filter); SubExpression(f); BooleanOp(0)" makes "(e) AND (f)".
//
// With a table definition, identifiers are checked against it as they are added. A failure
// (unknown column, an operator short of operands) sets the error flag when one was given and
// leaves the expression broken (SQL translation and evaluation then refuse it).

#include "FdoBridge/Expression.h"
#include "FdoBridge/TableDef.h"

#include <vector>

namespace fdo {

class ExprBuilder
{
public:
    enum CmpOps
    {
        Equal = 0,
        NotEqual = 1,
        Greater = 2,
        GreaterOrEqual = 3,
        Less = 4,
        LessOrEqual = 5
    };
    enum BoolOps
    {
        And = 0,
        Or = 1
    };
    enum UnaryOps
    {
        Not = 0
    };
    enum ArithOps
    {
        Add = 0,
        Subtract = 1,
        Multiply = 2,
        Divide = 3
    };
    // Spatial relations of a geometry column to a given geometry (see SpatialPredicate).
    enum SpatialOps
    {
        Intersects = 0,
        Within = 1,
        Contains = 2,
        Inside = 3,
        EnvelopeIntersects = 4
    };
    // Function codes of Function().
    enum Functions
    {
        FunctionIn = 33
    };

    // Neither pointer is owned; table and error may be null.
    explicit ExprBuilder(Expression& expression, const TableDef* table = nullptr, bool* error = nullptr);

    ExprBuilder& Identifier(const std::wstring& column);
    ExprBuilder& Constant(const Value& value);
    ExprBuilder& IsNull();
    ExprBuilder& CmpOp(int op);
    ExprBuilder& BooleanOp(int op);
    ExprBuilder& UnaryLogicalOp(int op = Not);
    ExprBuilder& ArithmeticOp(int op);
    ExprBuilder& Negate();
    // Function 33: the operand pushed count + 1 operands ago is one of the count operands
    // pushed after it.
    ExprBuilder& Function(int code, int count);
    // The top operand is one of the values (any number of them), with SQL's rules for IN.
    ExprBuilder& In(std::vector<Value> values);
    // The top operand is one of the 64-bit ids (any number, any order, duplicates allowed);
    // held compactly, for identity filters over large selections.
    ExprBuilder& InIds(std::vector<int64_t> ids);
    // IF(condition, a, b) over the top three operands: a when the condition is true, b when it
    // is false or null.
    ExprBuilder& If();
    ExprBuilder& SubExpression(const Expression& other);
    // The top operand (a geometry column) stands in the relation to the geometry.
    ExprBuilder& SpatialOp(int op, const kvo::GeometryBuffer& geometry);

private:
    ExprBuilder& append(ExprOp op);
    void fail();

    Expression& m_expr;
    const TableDef* m_table;
    bool* m_error;
};

} // namespace fdo
