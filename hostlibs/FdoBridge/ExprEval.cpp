/*
 * Runs a postfix expression against a row by keeping intermediate values on a stack: operands are
 * pushed, and an operator pops what it needs and pushes one result. The constructor does the
 * costly work once: it resolves column names, prepares spatial tests and sorts list members into
 * vectors that run parallel to the operations, so Eval finds its data under the same index as the
 * operation. If that preparation fails, the evaluator is marked invalid and Eval refuses to run.
 * Comparisons, list sorting and list lookups share one ordering, Compare, and so agree on what
 * counts as equal.
 */
#include "FdoBridge/ExprEval.h"

#include "FdoBridge/LogSources.h"
#include "FdoBridge/SpatialPredicate.h"

#include "FdoBridge/ExprBuilder.h"
#include "YMR_Core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace fdo {

namespace {

// The number that the leading characters of a text spell, read as SQLite reads them: spaces,
// a sign, digits, a fraction, an exponent; no hex, no "inf". isInt: the prefix has neither
// fraction nor exponent and fits 64 bits.
struct Number
{
    // The defaults stand for the integer 0, which is also the answer for a text that spells no
    // number.
    bool isInt = true;
    int64_t i = 0;
    double r = 0.0;
};

// Gathers the accepted prefix in a narrow string and converts it at the end, so one routine serves
// both wide text and raw bytes. " -3.5kg" gathers "-3.5" and gives the double -3.5; "12abc"
// gathers "12" and gives the integer 12.
template <typename Char> Number leadingNumber(const Char* s, size_t n)
{
    Number out;
    size_t p = 0;
    auto isSpace = [](Char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto isDigit = [](Char c) { return c >= '0' && c <= '9'; };
    while (p < n && isSpace(s[p])) {
        ++p;
    }
    std::string text;
    if (p < n && (s[p] == '-' || s[p] == '+')) {
        text += static_cast<char>(s[p++]);
    }
    size_t digits = 0;
    while (p < n && isDigit(s[p])) {
        text += static_cast<char>(s[p++]);
        ++digits;
    }
    bool real = false;
    if (p < n && s[p] == '.') {
        size_t q = p + 1;
        std::string frac = ".";
        while (q < n && isDigit(s[q])) {
            frac += static_cast<char>(s[q++]);
        }
        // A point counts when a digit stands on at least one side of it: "5." and ".5" are
        // doubles, while a lone "." adds nothing.
        if (digits > 0 || frac.size() > 1) {
            real = true;
            digits += frac.size() - 1;
            text += frac;
            p = q;
        }
    }
    if (digits > 0 && p < n && (s[p] == 'e' || s[p] == 'E')) {
        size_t q = p + 1;
        std::string exp = "e";
        if (q < n && (s[q] == '-' || s[q] == '+')) {
            exp += static_cast<char>(s[q++]);
        }
        // The exponent is collected apart and joined only once a digit is seen, so "3e" and "3e+"
        // stay the integer 3 while "3e2" becomes the double 300.
        if (q < n && isDigit(s[q])) {
            while (q < n && isDigit(s[q])) {
                exp += static_cast<char>(s[q++]);
            }
            real = true;
            text += exp;
        }
    }
    // Also reached by a sign without digits, such as "-x", which then counts as integer 0.
    if (digits == 0) {
        return out;
    }
    out.r = std::strtod(text.c_str(), nullptr);
    if (!real) {
        // strtoll reports overflow through errno, which a success does not clear, hence the reset.
        // "9223372036854775808" is one too large, so it keeps the double from strtod and is marked
        // as not an integer.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == 0) {
            out.i = v;
            out.r = static_cast<double>(v);
            return out;
        }
    }
    out.isInt = false;
    return out;
}

// Null ends in the default branch as integer 0, so callers that must tell null from zero test for
// it first, as truth and arithmetic do.
Number numberOf(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Int: {
        Number n;
        n.i = v.AsInt();
        n.r = static_cast<double>(n.i);
        return n;
    }
    case Value::Kind::Real: {
        Number n;
        n.isInt = false;
        n.r = v.AsReal();
        return n;
    }
    case Value::Kind::Text: {
        const std::wstring t = v.AsText();
        return leadingNumber(t.c_str(), t.size());
    }
    case Value::Kind::Blob:
        return leadingNumber(v.Blob().data(), v.Blob().size());
    default:
        return Number();
    }
}

// Three-valued truth: 1 true, 0 false, -1 unknown.
int truth(const Value& v)
{
    if (v.IsNull()) {
        return -1;
    }
    const Number n = numberOf(v);
    return (n.isInt ? n.i != 0 : n.r != 0.0) ? 1 : 0;
}

// Inverse of truth: unknown turns back into null, the other two into the integers 1 and 0.
Value fromTruth(int t)
{
    return t < 0 ? Value::Null() : Value(static_cast<int64_t>(t));
}

// Infinity passes through as a double; only a NaN, such as infinity minus infinity, becomes null.
Value realResult(double r)
{
    return std::isnan(r) ? Value::Null() : Value(r);
}

// Tries integer arithmetic when both operands are integers, and otherwise, or when that overflows,
// computes in doubles. So 7 / 2 is 3, 7 / 2.0 is 3.5, and the largest 64-bit integer plus 1
// becomes a double. Any code other than Add, Subtract and Multiply divides.
Value arithmetic(int code, const Value& a, const Value& b)
{
    if (a.IsNull() || b.IsNull()) {
        return Value::Null();
    }
    const Number x = numberOf(a);
    const Number y = numberOf(b);
    if (x.isInt && y.isInt) {
        int64_t r = 0;
        bool overflow = false;
        switch (code) {
        case ExprBuilder::Add:
            overflow = __builtin_add_overflow(x.i, y.i, &r);
            break;
        case ExprBuilder::Subtract:
            overflow = __builtin_sub_overflow(x.i, y.i, &r);
            break;
        case ExprBuilder::Multiply:
            overflow = __builtin_mul_overflow(x.i, y.i, &r);
            break;
        default:
            if (y.i == 0) {
                return Value::Null();
            }
            // The smallest 64-bit integer divided by -1 has no 64-bit result and the division
            // itself would be undefined, so it is recognised beforehand and left to the double
            // path.
            overflow = x.i == std::numeric_limits<int64_t>::min() && y.i == -1;
            r = overflow ? 0 : x.i / y.i;
            break;
        }
        if (!overflow) {
            return Value(r);
        }
    }
    // After an overflow both operands are still integers, so they are converted here from their
    // exact values.
    const double p = x.isInt ? static_cast<double>(x.i) : x.r;
    const double q = y.isInt ? static_cast<double>(y.i) : y.r;
    switch (code) {
    case ExprBuilder::Add:
        return realResult(p + q);
    case ExprBuilder::Subtract:
        return realResult(p - q);
    case ExprBuilder::Multiply:
        return realResult(p * q);
    default:
        return q == 0.0 ? Value::Null() : realResult(p / q);
    }
}

Value compare(int code, const Value& a, const Value& b)
{
    // Nulls must leave here, because ExprEval::Compare returns a definite order for whatever it is
    // given and would turn an unknown answer into true or false.
    if (a.IsNull() || b.IsNull()) {
        return Value::Null();
    }
    const int c = ExprEval::Compare(a, b);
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

// The sort in the constructor and the binary search in Eval must use this same order, or members
// that are present could be missed.
bool lessThan(const Value& a, const Value& b)
{
    return ExprEval::Compare(a, b) < 0;
}

// SQL's IN: true when some member equals; else unknown when the tested value or a member is null.
Value membership(const Value& tested, const std::vector<Value>& members)
{
    if (tested.IsNull()) {
        return Value::Null();
    }
    bool sawNull = false;
    for (const Value& m : members) {
        // A null member is remembered rather than returned at once, since a later member may still
        // match: 3 IN (NULL, 3) is true, while 4 IN (NULL, 3) is null.
        if (m.IsNull()) {
            sawNull = true;
        } else if (ExprEval::Compare(m, tested) == 0) {
            return Value(static_cast<int64_t>(1));
        }
    }
    return sawNull ? Value::Null() : Value(static_cast<int64_t>(0));
}

} // namespace

int ExprEval::Compare(const Value& a, const Value& b)
{
    const int ra = Value::KindRank(a.kind());
    const int rb = Value::KindRank(b.kind());
    // Values of different ranks are ordered by rank alone, with no conversion, so the text '5'
    // never equals the number 5.
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    if (ra == 1) {
        // Two integers are compared directly. A mixed pair goes through long double because a
        // plain double would merge neighbours: 9007199254740993 and 9007199254740992.0 would look
        // equal.
        if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int) {
            return a.AsInt() < b.AsInt() ? -1 : (a.AsInt() > b.AsInt() ? 1 : 0);
        }
        // An 80-bit long double holds every 64-bit integer exactly.
        const long double x = a.kind() == Value::Kind::Int ? static_cast<long double>(a.AsInt()) : a.AsReal();
        const long double y = b.kind() == Value::Kind::Int ? static_cast<long double>(b.AsInt()) : b.AsReal();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return Value::Compare(a, b);
}

// Adds exactly one entry per operation to each of the three parallel vectors, even where an
// operation has nothing to store. It goes on after an error, so each unknown column is logged and
// the indexes stay aligned. An expression without operations is valid although it is not asked
// whether it is well formed.
ExprEval::ExprEval(const Expression& expression, const TableDef& table) : m_expr(expression)
{
    m_valid = m_expr.NumOps() == 0 || m_expr.IsWellFormed();
    for (const ExprOp& op : m_expr.Ops()) {
        // -1 marks an operation that reads no column; AddColumns skips entries by it.
        int column = -1;
        if (op.kind == ExprOp::Kind::Identifier) {
            column = table.IndexOf(op.name);
            if (column < 0) {
                KVO_LOG_ERROR(logsrc::ExprEval,
                              L"Unknown column '" + op.name + L"' in class " + table.Name());
                m_valid = false;
            }
        }
        std::shared_ptr<const SpatialPredicate> spatial;
        if (op.kind == ExprOp::Kind::Spatial) {
            if (!op.geometry || op.code < ExprBuilder::Intersects ||
                op.code > ExprBuilder::EnvelopeIntersects) {
                KVO_LOG_ERROR(logsrc::ExprEval,
                              L"Spatial operation " + std::to_wstring(op.code) + L" is not supported");
                m_valid = false;
            } else {
                spatial = std::make_shared<SpatialPredicate>(op.code, *op.geometry);
            }
        }
        m_spatial.push_back(std::move(spatial));
        m_columns.push_back(column);
        SortedList list;
        if (op.kind == ExprOp::Kind::InList) {
            for (const Value& v : *op.list) {
                // Nulls are kept out of the sorted values and reduced to a flag, as they can match
                // nothing but do turn a miss into unknown.
                if (v.IsNull()) {
                    list.hadNull = true;
                } else {
                    list.values.push_back(v);
                }
            }
            std::sort(list.values.begin(), list.values.end(), lessThan);
        }
        m_lists.push_back(std::move(list));
    }
}

// For "a + 1 > 5" with a = 7 the stack goes 7; 7, 1; 8; 8, 5; 1. The pops have no check of their
// own: they rely on the well-formedness test made in the constructor. When the evaluator is
// invalid, result is left untouched.
bool ExprEval::Eval(const Row& row, Value& result) const
{
    if (!m_valid) {
        return false;
    }
    // Has to be settled before the loop, as an empty expression would leave no value on the stack
    // to return.
    if (m_expr.NumOps() == 0) {
        result = Value(static_cast<int64_t>(1));
        return true;
    }
    const auto& ops = m_expr.Ops();
    if (ops.size() == 1 && ops[0].kind == ExprOp::Kind::Identifier) {
        // A bare column, as most mappings are: copied into the result's room, without a stack.
        const Value& v = row.Get(m_columns[0]);
        if (v.IsEmpty()) {
            result.SetNull();
        } else {
            result = v;
        }
        return true;
    }
    std::vector<Value> stack;
    auto pop = [&stack]() {
        Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    };
    const Value one(static_cast<int64_t>(1));
    const Value zero(static_cast<int64_t>(0));
    for (size_t i = 0; i < ops.size(); ++i) {
        const ExprOp& op = ops[i];
        switch (op.kind) {
        case ExprOp::Kind::Identifier: {
            const Value& v = row.Get(m_columns[i]);
            // An empty value enters the stack as null, so the operators need to handle one kind of
            // absence.
            stack.push_back(v.IsEmpty() ? Value::Null() : v);
            break;
        }
        case ExprOp::Kind::Constant:
            stack.push_back(op.value.IsEmpty() ? Value::Null() : op.value);
            break;
        case ExprOp::Kind::IsNull:
            stack.push_back(pop().IsNull() ? one : zero);
            break;
        case ExprOp::Kind::Not: {
            const int t = truth(pop());
            // Swaps 1 and 0 and keeps unknown as unknown.
            stack.push_back(fromTruth(t < 0 ? -1 : 1 - t));
            break;
        }
        // Sharing the subtraction carries over its rules: null stays null, the text "12abc" gives
        // -12, and the smallest 64-bit integer gives a double.
        case ExprOp::Kind::Negate:
            // SQL computes -x as 0 - x.
            stack.push_back(arithmetic(ExprBuilder::Subtract, zero, pop()));
            break;
        case ExprOp::Kind::Compare:
        case ExprOp::Kind::Arithmetic:
        case ExprOp::Kind::Boolean: {
            // The right operand was pushed last and so comes off first; swapping these two lines
            // would turn 5 - 3 into 3 - 5.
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
                    // A false side decides AND even when the other is unknown: NULL AND 0 is 0,
                    // NULL AND 1 is null.
                    r = (x == 0 || y == 0) ? 0 : ((x < 0 || y < 0) ? -1 : 1);
                } else {
                    // For OR a true side decides: NULL OR 1 is 1, NULL OR 0 is null.
                    r = (x == 1 || y == 1) ? 1 : ((x < 0 || y < 0) ? -1 : 0);
                }
                stack.push_back(fromTruth(r));
            }
            break;
        }
        case ExprOp::Kind::If: {
            // Operands come off in reverse: second branch, first branch, condition. Both branches
            // have been computed by then, so the choice is merely between two values.
            const Value otherwise = pop();
            const Value then = pop();
            stack.push_back(truth(pop()) == 1 ? then : otherwise);
            break;
        }
        case ExprOp::Kind::In: {
            // The members are the top count entries and the tested value lies just below them. For
            // "x IN (1, 2)" the stack holds x, 1, 2, and the members are removed before x is
            // popped.
            std::vector<Value> members(stack.end() - op.count, stack.end());
            stack.resize(stack.size() - static_cast<size_t>(op.count));
            const Value tested = pop();
            stack.push_back(membership(tested, members));
            break;
        }
        case ExprOp::Kind::InList: {
            const Value tested = pop();
            const SortedList& list = m_lists[i];
            if (list.values.empty() && !list.hadNull) {
                stack.push_back(zero); // nothing is in the empty list, not even null
            } else if (tested.IsNull()) {
                stack.push_back(Value::Null());
            } else if (std::binary_search(list.values.begin(), list.values.end(), tested, lessThan)) {
                stack.push_back(one);
            } else {
                stack.push_back(list.hadNull ? Value::Null() : zero);
            }
            break;
        }
        // The ids are searched as they come, so they must already be in ascending order. A double
        // matches when it equals an id exactly: 5.0 is in (5), 5.5 is not. Texts and blobs match
        // no id.
        case ExprOp::Kind::InIds: {
            const Value tested = pop();
            if (op.ids->empty()) {
                stack.push_back(zero);
            } else if (tested.IsNull()) {
                stack.push_back(Value::Null());
            } else if (tested.kind() == Value::Kind::Int) {
                const bool in = std::binary_search(op.ids->begin(), op.ids->end(), tested.AsInt());
                stack.push_back(in ? one : zero);
            } else {
                const bool in =
                    tested.kind() == Value::Kind::Real &&
                    std::nearbyint(tested.AsReal()) == tested.AsReal() &&
                    Compare(tested, Value(static_cast<int64_t>(tested.AsReal()))) == 0 &&
                    std::binary_search(op.ids->begin(), op.ids->end(), static_cast<int64_t>(tested.AsReal()));
                stack.push_back(in ? one : zero);
            }
            break;
        }
        case ExprOp::Kind::Spatial: {
            const Value v = pop();
            // Tested before the column value, so a null column against an empty geometry gives 0
            // and not null.
            if (op.geometry->GetBBox2d().isEmpty()) {
                stack.push_back(zero); // nothing meets an empty geometry, as in SQL
                break;
            }
            if (v.kind() != Value::Kind::Blob) {
                stack.push_back(Value::Null());
                break;
            }
            // The predicate exists here, because a spatial operation for which none could be built
            // made the evaluator invalid.
            stack.push_back(m_spatial[i]->test(v.Blob().data(), v.Blob().size()) ? one : zero);
            break;
        }
        }
    }
    result = stack.back();
    return true;
}

// Appends without clearing or removing duplicates: a column used twice in the expression is added
// twice.
void ExprEval::AddColumns(std::vector<int>& columns) const
{
    for (const int column : m_columns) {
        if (column >= 0) {
            columns.push_back(column);
        }
    }
}

// False, null and an invalid evaluator are alike here: the row is not selected.
bool ExprEval::Matches(const Row& row) const
{
    Value v;
    return Eval(row, v) && truth(v) == 1;
}

} // namespace fdo
