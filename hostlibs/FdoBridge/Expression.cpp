/*
 * Holds the postfix program and, while it grows, the number of operands it would leave on a stack.
 * Append and AppendExpression keep that count, and an error marks the expression broken until
 * Reset, so IsWellFormed needs no walk over the program. Parsing and printing are left to
 * ExprParser and ExprPrinter.
 */
#include "FdoBridge/Expression.h"

#include "FdoBridge/ExprParser.h"
#include "FdoBridge/ExprPrinter.h"

namespace fdo {

void Expression::Reset()
{
    m_ops.clear();
    m_depth = 0;
    m_broken = false;
}

bool Expression::FromString(const std::wstring& text, const TableDef* table,
                            kvo::IEnumerate<const wchar_t*>* messages)
{
    Reset();
    ExprParser parser(text, table);
    if (!parser.Parse(*this)) {
        // A failed parse leaves a partial program behind.
        Reset();
        if (messages) {
            (*messages)(parser.Error().c_str());
        }
        return false;
    }
    return true;
}

std::wstring Expression::ToString(const TableDef*) const
{
    return ExprPrinter::Print(*this);
}

// Counts constants only: in a = 1 AND b = 2, n = 1 finds the 2. The pointer goes stale once
// operations are appended or reset.
Value* Expression::ConstantAt(int n)
{
    for (auto& op : m_ops) {
        if (op.kind == ExprOp::Kind::Constant && n-- == 0) {
            return &op.value;
        }
    }
    return nullptr;
}

int Expression::OperandsTaken(const ExprOp& op)
{
    switch (op.kind) {
    case ExprOp::Kind::Identifier:
    case ExprOp::Kind::Constant:
        return 0;
    case ExprOp::Kind::IsNull:
    case ExprOp::Kind::Not:
    case ExprOp::Kind::Negate:
    case ExprOp::Kind::InList:
    case ExprOp::Kind::InIds:
    case ExprOp::Kind::Spatial:
        return 1;
    case ExprOp::Kind::If:
        return 3;
    case ExprOp::Kind::Compare:
    case ExprOp::Kind::Boolean:
    case ExprOp::Kind::Arithmetic:
        return 2;
    case ExprOp::Kind::In:
        return op.count + 1;
    }
    return 0;
}

bool Expression::Append(ExprOp op)
{
    const int taken = OperandsTaken(op);
    // The check needs the depth before this operation; a comparison at depth 2 then leaves 2 - 2 +
    // 1 = 1.
    if (taken > m_depth || (op.kind == ExprOp::Kind::In && op.count < 1)) {
        m_broken = true;
    }
    m_depth = m_depth - taken + 1;
    m_ops.push_back(std::move(op));
    return !m_broken;
}

bool Expression::AppendExpression(const Expression& other)
{
    if (!other.IsWellFormed()) {
        m_broken = true;
    }
    m_ops.insert(m_ops.end(), other.m_ops.begin(), other.m_ops.end());
    // A well-formed program nets exactly one operand, whatever its length.
    m_depth += 1;
    return !m_broken;
}

} // namespace fdo
