/*
 * Builds an Expression step by step: each method fills one ExprOp and appends it, then returns the
 * builder so that calls can be chained. The ops carry no links to their operands, so the order of
 * the calls is what relates them. A bad argument marks the expression broken and raises the
 * caller's error flag, but the op is still appended and the chain goes on. The caller therefore
 * checks once, at the end.
 */
#include "FdoBridge/ExprBuilder.h"

#include "FdoBridge/LogSources.h"
#include "YMR_Core/Log.h"

#include <algorithm>

namespace fdo {

ExprBuilder::ExprBuilder(Expression& expression, const TableDef* table, bool* error)
    : m_expr(expression), m_table(table), m_error(error)
{
}

void ExprBuilder::fail()
{
    // The flag is optional and is only ever set, never cleared: the caller sets it to false before
    // building, and one flag can serve several builders.
    if (m_error) {
        *m_error = true;
    }
}

ExprBuilder& ExprBuilder::append(ExprOp op)
{
    if (!m_expr.Append(std::move(op))) {
        fail();
    }
    return *this;
}

ExprBuilder& ExprBuilder::Identifier(const std::wstring& column)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Identifier;
    op.name = column;
    // Without a table, column names are not checked here.
    if (m_table && m_table->IndexOf(column) < 0) {
        KVO_LOG_ERROR(logsrc::ExprBuilder, L"Unknown column '" + column + L"' in class " + m_table->Name());
        m_expr.MarkBroken();
        fail();
    }
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::Constant(const Value& value)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Constant;
    op.value = value;
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::IsNull()
{
    ExprOp op;
    op.kind = ExprOp::Kind::IsNull;
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::CmpOp(int code)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Compare;
    op.code = code;
    // The range test needs the comparison codes to stay contiguous, with Equal the lowest and
    // LessOrEqual the highest.
    if (code < Equal || code > LessOrEqual) {
        m_expr.MarkBroken();
        fail();
    }
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::BooleanOp(int code)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Boolean;
    op.code = code;
    if (code != And && code != Or) {
        m_expr.MarkBroken();
        fail();
    }
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::UnaryLogicalOp(int code)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Not;
    // The code is only checked, not stored, as the op's kind already says it all.
    if (code != Not) {
        m_expr.MarkBroken();
        fail();
    }
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::ArithmeticOp(int code)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Arithmetic;
    op.code = code;
    if (code < Add || code > Divide) {
        m_expr.MarkBroken();
        fail();
    }
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::Negate()
{
    ExprOp op;
    op.kind = ExprOp::Kind::Negate;
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::Function(int code, int count)
{
    ExprOp op;
    op.kind = ExprOp::Kind::In;
    op.count = count;
    if (code != FunctionIn) {
        KVO_LOG_ERROR(logsrc::ExprBuilder, L"Unknown function " + std::to_wstring(code));
        m_expr.MarkBroken();
        fail();
    }
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::In(std::vector<Value> values)
{
    ExprOp op;
    op.kind = ExprOp::Kind::InList;
    // The list is kept in the order given, duplicates included, and copies of the op share it.
    op.list = std::make_shared<const std::vector<Value>>(std::move(values));
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::InIds(std::vector<int64_t> ids)
{
    // unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes 3,
    // 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ExprOp op;
    op.kind = ExprOp::Kind::InIds;
    op.ids = std::make_shared<const std::vector<int64_t>>(std::move(ids));
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::If()
{
    ExprOp op;
    op.kind = ExprOp::Kind::If;
    return append(std::move(op));
}

ExprBuilder& ExprBuilder::SubExpression(const Expression& other)
{
    if (!m_expr.AppendExpression(other)) {
        fail();
    }
    return *this;
}

ExprBuilder& ExprBuilder::SpatialOp(int code, const kvo::GeometryBuffer& geometry)
{
    ExprOp op;
    op.kind = ExprOp::Kind::Spatial;
    op.code = code;
    op.geometry = std::make_shared<const kvo::GeometryBuffer>(geometry);
    return append(std::move(op));
}

} // namespace fdo
