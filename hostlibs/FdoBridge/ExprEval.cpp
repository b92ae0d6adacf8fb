#include "FdoBridge/ExprEval.h"

#include "FdoBridge/ExprBuilder.h"
#include "YMR_Core/Log.h"

#include <algorithm>

namespace fdo {

namespace {

// Three-valued truth: 1 true, 0 false, -1 unknown.
int truth(const Value& v)
{
    if (v.IsNull()) {
        return -1;
    }
    return v.AsReal() != 0.0 ? 1 : 0;
}

Value fromTruth(int t)
{
    return t < 0 ? Value::Null() : Value(static_cast<int64_t>(t));
}

Value compare(int code, const Value& a, const Value& b)
{
    if (a.IsNull() || b.IsNull()) {
        return Value::Null();
    }
    const int c = Value::Compare(a, b);
    bool r = false;
    switch (code) {
    case ExprBuilder::Equal:
        r = c == 0;
        break;
    case ExprBuilder::NotEqual:
        r = c != 0;
        break;
    case ExprBuilder::Greater:
        r = c > 0;
        break;
    case ExprBuilder::GreaterOrEqual:
        r = c >= 0;
        break;
    case ExprBuilder::Less:
        r = c < 0;
        break;
    default:
        r = c <= 0;
        break;
    }
    return Value(static_cast<int64_t>(r));
}

Value arithmetic(int code, const Value& a, const Value& b)
{
    if (a.IsNull() || b.IsNull()) {
        return Value::Null();
    }
    if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int) {
        const int64_t x = a.AsInt();
        const int64_t y = b.AsInt();
        switch (code) {
        case ExprBuilder::Add:
            return Value(x + y);
        case ExprBuilder::Subtract:
            return Value(x - y);
        case ExprBuilder::Multiply:
            return Value(x * y);
        default:
            return y == 0 ? Value::Null() : Value(x / y);
        }
    }
    const double x = a.AsReal();
    const double y = b.AsReal();
    switch (code) {
    case ExprBuilder::Add:
        return Value(x + y);
    case ExprBuilder::Subtract:
        return Value(x - y);
    case ExprBuilder::Multiply:
        return Value(x * y);
    default:
        return y == 0.0 ? Value::Null() : Value(x / y);
    }
}

// SQL's IN: true when some member equals; else unknown when the tested value or a member is null.
Value membership(const Value& tested, const std::vector<Value>& members)
{
    if (tested.IsNull()) {
        return Value::Null();
    }
    bool sawNull = false;
    for (const Value& m : members) {
        if (m.IsNull()) {
            sawNull = true;
        } else if (m == tested) {
            return Value(static_cast<int64_t>(1));
        }
    }
    return sawNull ? Value::Null() : Value(static_cast<int64_t>(0));
}

} // namespace

ExprEval::ExprEval(const Expression& expression, const TableDef& table) : m_expr(expression)
{
    m_valid = m_expr.NumOps() == 0 || m_expr.IsWellFormed();
    for (const ExprOp& op : m_expr.Ops()) {
        int column = -1;
        if (op.kind == ExprOp::Kind::Identifier) {
            column = table.IndexOf(op.name);
            if (column < 0) {
                KVO_LOG_ERROR("FdoBridge\\ExprEval",
                              L"Unknown column '" + op.name + L"' in class " + table.Name());
                m_valid = false;
            }
        } else if (op.kind == ExprOp::Kind::Spatial && op.code != ExprBuilder::EnvelopeIntersects) {
            KVO_LOG_ERROR("FdoBridge\\ExprEval",
                          L"Spatial operation " + std::to_wstring(op.code) + L" is not supported");
            m_valid = false;
        }
        m_columns.push_back(column);
        SortedList list;
        if (op.kind == ExprOp::Kind::InList) {
            for (const Value& v : *op.list) {
                if (v.IsNull()) {
                    list.hadNull = true;
                } else {
                    list.values.push_back(v);
                }
            }
            std::sort(list.values.begin(), list.values.end());
        }
        m_lists.push_back(std::move(list));
    }
}

bool ExprEval::Eval(const Row& row, Value& result) const
{
    if (!m_valid) {
        return false;
    }
    if (m_expr.NumOps() == 0) {
        result = Value(static_cast<int64_t>(1));
        return true;
    }
    const auto& ops = m_expr.Ops();
    std::vector<Value> stack;
    auto pop = [&stack]() {
        Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        const ExprOp& op = ops[i];
        switch (op.kind) {
        case ExprOp::Kind::Identifier:
            stack.push_back(row.Get(m_columns[i]));
            break;
        case ExprOp::Kind::Constant:
            stack.push_back(op.value);
            break;
        case ExprOp::Kind::IsNull:
            stack.push_back(Value(static_cast<int64_t>(pop().IsNull())));
            break;
        case ExprOp::Kind::Not: {
            const int t = truth(pop());
            stack.push_back(fromTruth(t < 0 ? -1 : 1 - t));
            break;
        }
        case ExprOp::Kind::Negate: {
            const Value v = pop();
            stack.push_back(v.IsNull()
                                ? Value::Null()
                                : (v.kind() == Value::Kind::Int ? Value(-v.AsInt()) : Value(-v.AsReal())));
            break;
        }
        case ExprOp::Kind::Compare:
        case ExprOp::Kind::Arithmetic:
        case ExprOp::Kind::Boolean: {
            const Value b = pop();
            const Value a = pop();
            if (op.kind == ExprOp::Kind::Compare) {
                stack.push_back(compare(op.code, a, b));
            } else if (op.kind == ExprOp::Kind::Arithmetic) {
                stack.push_back(arithmetic(op.code, a, b));
            } else {
                const int x = truth(a);
                const int y = truth(b);
                int r;
                if (op.code == ExprBuilder::And) {
                    r = (x == 0 || y == 0) ? 0 : ((x < 0 || y < 0) ? -1 : 1);
                } else {
                    r = (x == 1 || y == 1) ? 1 : ((x < 0 || y < 0) ? -1 : 0);
                }
                stack.push_back(fromTruth(r));
            }
            break;
        }
        case ExprOp::Kind::In: {
            std::vector<Value> members(stack.end() - op.count, stack.end());
            stack.resize(stack.size() - static_cast<size_t>(op.count));
            const Value tested = pop();
            stack.push_back(membership(tested, members));
            break;
        }
        case ExprOp::Kind::InList: {
            const Value tested = pop();
            const SortedList& list = m_lists[i];
            if (tested.IsNull()) {
                stack.push_back(Value::Null());
            } else if (std::binary_search(list.values.begin(), list.values.end(), tested)) {
                stack.push_back(Value(static_cast<int64_t>(1)));
            } else {
                stack.push_back(list.hadNull ? Value::Null() : Value(static_cast<int64_t>(0)));
            }
            break;
        }
        case ExprOp::Kind::Spatial: {
            const Value v = pop();
            if (v.kind() != Value::Kind::Blob) {
                stack.push_back(Value::Null());
                break;
            }
            const kvo::GeometryBufferPtr g = kvo::GeometryBuffer::FromWkb(v.Blob());
            const ymr::BBox2d a = g ? g->GetBBox2d() : ymr::BBox2d();
            const ymr::BBox2d b = op.geometry->GetBBox2d();
            const bool overlap = !a.isEmpty() && !b.isEmpty() && a.min[0] <= b.max[0] &&
                                 b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
            stack.push_back(Value(static_cast<int64_t>(overlap)));
            break;
        }
        }
    }
    result = stack.back();
    return true;
}

bool ExprEval::Matches(const Row& row) const
{
    Value v;
    return Eval(row, v) && truth(v) == 1;
}

} // namespace fdo
