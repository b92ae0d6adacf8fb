/*
 * Turns a postfix list of operations into SQL text by running it on a stack of translated
 * operands. Operands push a quoted column name or a "?", operators pop their inputs and push one
 * combined text, and the last text left is the result. Constants go to params as they are met, so
 * operands must be joined in the order they were pushed for each "?" to meet its own value. Each
 * stack entry also carries its column class or constant kind, from which comparisons and lists
 * decide whether a column may keep its bare name.
 */
#include "FdoBridge/SqlFilter.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/LogSources.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <cstdio>

namespace fdo {

namespace {

// Lists longer than this bind as one JSON array instead of one parameter per member.
constexpr int kInlineListLimit = 64;

// Appends one list member as JSON. Blobs, nulls and non-finite numbers have no form here and
// return false, so callers must take nulls out first.
bool appendJsonValue(const Value& v, std::string& json)
{
    switch (v.kind()) {
    case Value::Kind::Int:
        json += std::to_string(v.AsInt());
        return true;
    case Value::Kind::Real: {
        if (!std::isfinite(v.AsReal())) {
            return false;
        }
        char buf[40];
        // Seventeen significant digits bring back the same double: 0.1 is written as
        // 0.10000000000000001. A whole number such as 2.0 becomes 2, which SQLite compares as
        // equal.
        std::snprintf(buf, sizeof buf, "%.17g", v.AsReal());
        json += buf;
        return true;
    }
    case Value::Kind::Text: {
        json += '"';
        for (unsigned char c : kvo::W2U(v.AsText())) {
            if (c == '"' || c == '\\') {
                json += '\\';
                json += static_cast<char>(c);
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                json += buf;
            } else {
                json += static_cast<char>(c);
            }
        }
        json += '"';
        return true;
    }
    default:
        return false;
    }
}

// "(x IN (SELECT value FROM json_each(?)))" with the list as one JSON text. JSON holds no
// SQL null, so a null member becomes "OR NULL": unknown instead of false, as SQL's IN has it.
bool listTest(const std::string& tested, const std::vector<Value>& values, std::string& out,
              std::vector<Value>& params)
{
    std::string json = "[";
    bool first = true;
    bool hadNull = false;
    for (const Value& v : values) {
        if (v.IsNull()) {
            hadNull = true;
            // Skipping leaves "first" alone, so a leading null causes no stray comma. The members
            // 1, null, 3 give the text [1,3] and a test that ends in "OR NULL".
            continue;
        }
        if (!first) {
            json += ',';
        }
        if (!appendJsonValue(v, json)) {
            KVO_LOG_ERROR(logsrc::SqlFilter, L"A list value cannot be used in a filter: " + v.AsText());
            return false;
        }
        first = false;
    }
    json += ']';
    params.emplace_back(kvo::U2W(json));
    out = "(" + tested + " IN (SELECT value FROM json_each(?))" + (hadNull ? " OR NULL)" : ")");
    return true;
}

} // namespace

std::string SqlFilter::QuoteIdentifier(const std::wstring& name)
{
    std::string quoted = "\"";
    for (char c : kvo::W2U(name)) {
        quoted += c;
        // Working byte by byte is enough, as no byte of a multi-byte UTF-8 character equals a
        // quote.
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string SqlFilter::QuoteLiteral(const std::string& text)
{
    const bool nul = text.find('\0') != std::string::npos;
    // The parentheses keep the joined pieces one operand for whatever surrounds them: an a, a NUL
    // and a b become ('a' || char(0) || 'b').
    std::string quoted = nul ? "('" : "'";
    for (char c : text) {
        if (c == '\0') {
            quoted += "' || char(0) || '";
            continue;
        }
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + (nul ? "')" : "'");
}

namespace {

// One translated operand. SQLite converts a bound value to the affinity of the column it is
// compared with ('12' = 12 on an INTEGER column); the evaluator compares values as they are. A
// column therefore keeps its bare name (and its index) only where no conversion can happen: compared
// with constants of its own kind or a column of the same kind. Elsewhere it is written as "+name",
// which SQLite reads as the same value without affinity.
struct Operand
{
    std::string sql;
    int columnClass = -1; // -1 not a column; 0 a column of no settled kind; 1 numeric; 2 text
    bool constant = false;
    // Has a meaning only while constant is true; the default Null says nothing about a column or a
    // computed operand.
    Value::Kind constKind = Value::Kind::Null;
};

// Sorts a column type into the classes of Operand::columnClass. Types that land in class 0 fit no
// constant and no other column, so comparisons always write them with the "+".
int classOf(DataType type)
{
    switch (type) {
    case DataType::Int64:
    case DataType::Double:
    case DataType::Bool:
        return 1;
    case DataType::Text:
        return 2;
    default:
        return 0;
    }
}

// Tells whether a constant of this kind can meet the column without a conversion. Null fits both
// settled classes because affinity leaves it as it is; a blob fits none.
bool fitsColumn(int columnClass, Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
        return columnClass > 0;
    case Value::Kind::Int:
    case Value::Kind::Real:
        return columnClass == 1;
    case Value::Kind::Text:
        return columnClass == 2;
    default:
        return false;
    }
}

// Strips the affinity of a column by the leading "+"; constants and computed operands pass
// unchanged.
std::string plain(const Operand& o)
{
    return o.columnClass >= 0 ? "+" + o.sql : o.sql;
}

// The two sides of a comparison, each bare where that changes no result.
void compared(const Operand& a, const Operand& b, std::string& left, std::string& right)
{
    // Integer 5 against a numeric column fits, so the column stays bare and its index usable;
    // against a text column it does not, and the column gets the "+". A column compared with a
    // computed operand matches none of the cases and gets it too.
    bool bare = false;
    if (a.columnClass >= 0 && b.columnClass >= 0) {
        bare = a.columnClass > 0 && a.columnClass == b.columnClass;
    } else if (a.columnClass >= 0 && b.constant) {
        bare = fitsColumn(a.columnClass, b.constKind);
    } else if (b.columnClass >= 0 && a.constant) {
        bare = fitsColumn(b.columnClass, a.constKind);
    }
    left = bare ? a.sql : plain(a);
    right = bare ? b.sql : plain(b);
}

// Digits and commas need no escaping: 4 and 7 give [4,7]. An empty list gives [], which matches no
// row.
std::string idsJson(const std::vector<int64_t>& ids)
{
    std::string json = "[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) {
            json += ',';
        }
        json += std::to_string(ids[i]);
    }
    return json + "]";
}

} // namespace

bool SqlFilter::Translate(const Expression& expression, const TableDef& table, std::string& sql,
                          std::vector<Value>& params)
{
    // Must come first: pop and the final stack.back() take from the stack without checking that it
    // holds anything.
    if (!expression.IsWellFormed()) {
        KVO_LOG_ERROR(logsrc::SqlFilter, L"The filter is not a complete expression");
        return false;
    }
    // Both tables are indexed directly by op.code, so their order has to follow the operation
    // codes.
    static const char* const cmp[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
    static const char* const arith[] = {" + ", " - ", " * ", " / "};
    const auto& ops = expression.Ops();
    std::vector<Operand> stack;
    auto pop = [&stack]() {
        Operand o = std::move(stack.back());
        stack.pop_back();
        return o;
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        const ExprOp& op = ops[i];
        Operand out;
        switch (op.kind) {
        case ExprOp::Kind::Identifier: {
            const int index = table.IndexOf(op.name);
            if (index < 0) {
                KVO_LOG_ERROR(logsrc::SqlFilter,
                              L"Unknown column '" + op.name + L"' in class " + table.Name());
                return false;
            }
            // Takes the spelling of the table definition, not that of the expression.
            out.sql = QuoteIdentifier(table[index].Name());
            out.columnClass = classOf(table[index].Type());
            break;
        }
        case ExprOp::Kind::Constant:
            // Pushes exactly one parameter per constant; the long-list branch of In counts on this
            // to find its members again.
            params.push_back(op.value.IsEmpty() ? Value::Null() : op.value);
            out.sql = "?";
            out.constant = true;
            out.constKind = params.back().kind();
            break;
        case ExprOp::Kind::IsNull:
            out.sql = "(" + pop().sql + " IS NULL)";
            break;
        case ExprOp::Kind::Not:
            out.sql = "(NOT " + pop().sql + ")";
            break;
        case ExprOp::Kind::Negate:
            out.sql = "(-" + pop().sql + ")";
            break;
        case ExprOp::Kind::Compare: {
            // The right operand was pushed last, so it comes off first; swapping the two pops
            // would turn a < b into b < a.
            const Operand b = pop();
            const Operand a = pop();
            std::string left, right;
            compared(a, b, left, right);
            out.sql = "(" + left + cmp[op.code] + right + ")";
            break;
        }
        case ExprOp::Kind::Arithmetic: {
            const Operand b = pop();
            const Operand a = pop();
            // The result keeps columnClass -1, so a later comparison treats it as a computed value
            // and not as a column.
            out.sql = "(" + a.sql + arith[op.code] + b.sql + ")";
            break;
        }
        case ExprOp::Kind::Boolean: {
            const Operand b = pop();
            const Operand a = pop();
            out.sql = "(" + a.sql + (op.code == ExprBuilder::And ? " AND " : " OR ") + b.sql + ")";
            break;
        }
        case ExprOp::Kind::If: {
            const Operand c = pop();
            const Operand b = pop();
            const Operand a = pop();
            out.sql = "(CASE WHEN " + a.sql + " THEN " + b.sql + " ELSE " + c.sql + " END)";
            break;
        }
        case ExprOp::Kind::In: {
            // The tested operand lies just below its op.count members: with 5 entries on the stack
            // and 3 members, base is 1 and the members are entries 2 to 4.
            const size_t base = stack.size() - static_cast<size_t>(op.count) - 1;
            const Operand tested = stack[base];
            bool allConstants = true;
            bool bare = tested.columnClass > 0;
            for (size_t k = base + 1; k < stack.size(); ++k) {
                allConstants = allConstants && stack[k].constant;
                // One member of another kind, or one that is no constant, is enough to take the
                // bare name from the tested column.
                bare = bare && stack[k].constant && fitsColumn(tested.columnClass, stack[k].constKind);
            }
            const std::string lhs = bare ? tested.sql : plain(tested);
            if (allConstants && op.count > kInlineListLimit) {
                // Long lists of constants bind as one list.
                const size_t firstParam = params.size() - static_cast<size_t>(op.count);
                std::vector<Value> values(params.begin() + static_cast<long>(firstParam), params.end());
                // The members' values are the last op.count parameters, so they are cut off and
                // replaced by one JSON text. With 2 earlier parameters and 70 members, firstParam
                // is 2 and params ends with 3 entries. Leaving them in would shift the values of
                // all later placeholders.
                params.resize(firstParam);
                if (!listTest(lhs, values, out.sql, params)) {
                    return false;
                }
            } else {
                out.sql = "(" + lhs + " IN (";
                for (size_t k = base + 1; k < stack.size(); ++k) {
                    out.sql += (k > base + 1 ? ", " : "") + plain(stack[k]);
                }
                out.sql += "))";
            }
            // Drops the tested operand and its members together; the push after the switch puts
            // the single result in their place.
            stack.resize(base);
            break;
        }
        case ExprOp::Kind::InList: {
            const Operand tested = pop();
            bool bare = tested.columnClass > 0;
            bool blob = false;
            for (const Value& v : *op.list) {
                bare = bare && fitsColumn(tested.columnClass, v.kind());
                blob = blob || v.kind() == Value::Kind::Blob;
            }
            const std::string lhs = bare ? tested.sql : plain(tested);
            // JSON cannot carry a blob, so a list with one stays inline whatever its length.
            if (op.list->size() > static_cast<size_t>(kInlineListLimit) && !blob) {
                if (!listTest(lhs, *op.list, out.sql, params)) {
                    return false;
                }
            } else {
                // An empty list gives "IN ()", which SQLite accepts and evaluates as false.
                out.sql = "(" + lhs + " IN (";
                for (size_t k = 0; k < op.list->size(); ++k) {
                    const Value& v = (*op.list)[k];
                    params.push_back(v.IsEmpty() ? Value::Null() : v);
                    out.sql += k ? ", ?" : "?";
                }
                out.sql += "))";
            }
            break;
        }
        case ExprOp::Kind::InIds: {
            const Operand tested = pop();
            // Ids are integers, so a numeric column can stay bare without looking at the members.
            const std::string lhs = tested.columnClass == 1 ? tested.sql : plain(tested);
            params.emplace_back(kvo::U2W(idsJson(*op.ids)));
            out.sql = "(" + lhs + " IN (SELECT value FROM json_each(?)))";
            break;
        }
        case ExprOp::Kind::Spatial: {
            const Operand tested = pop();
            // The range test relies on Intersects being the lowest spatial code and
            // EnvelopeIntersects the highest.
            if (!op.geometry || op.code < ExprBuilder::Intersects ||
                op.code > ExprBuilder::EnvelopeIntersects) {
                KVO_LOG_ERROR(logsrc::SqlFilter,
                              L"Spatial operation " + std::to_wstring(op.code) + L" is not supported");
                return false;
            }
            const ymr::BBox2d box = op.geometry->GetBBox2d();
            if (box.isEmpty()) {
                // An empty query matches nothing, the same answer SpatialPredicate::test gives.
                out.sql = "(0)";
                break;
            }
            if (op.code == ExprBuilder::EnvelopeIntersects) {
                // The order must be that of the SQL function's arguments: both minima, then both
                // maxima.
                for (double d : {box.min[0], box.min[1], box.max[0], box.max[1]}) {
                    params.emplace_back(d);
                }
                out.sql = std::string("(") + EnvelopeFunction() + "(" + tested.sql + ", ?, ?, ?, ?))";
                break;
            }
            params.emplace_back(static_cast<int64_t>(op.code));
            params.emplace_back(op.geometry->ToWkb());
            out.sql = std::string("(") + SpatialFunction() + "(" + tested.sql + ", ?, ?))";
            break;
        }
        }
        stack.push_back(std::move(out));
    }
    // Appends, so a caller can put its own text, such as a WHERE, in front.
    sql += stack.back().sql;
    return true;
}

} // namespace fdo
