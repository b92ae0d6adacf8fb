#include "FdoBridge/SqlFilter.h"

#include "FdoBridge/ExprBuilder.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <cstdio>

namespace fdo {

namespace {

const char* kSource = "FdoBridge\\SqlFilter";

// Lists longer than this bind as one JSON array instead of one parameter per member.
constexpr int kInlineListLimit = 64;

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
            continue;
        }
        if (!first) {
            json += ',';
        }
        if (!appendJsonValue(v, json)) {
            KVO_LOG_ERROR(kSource, L"A list value cannot be used in a filter: " + v.AsText());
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
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

bool SqlFilter::Translate(const Expression& expression, const TableDef& table, std::string& sql,
                          std::vector<Value>& params)
{
    if (!expression.IsWellFormed()) {
        KVO_LOG_ERROR(kSource, L"The filter is not a complete expression");
        return false;
    }
    static const char* const cmp[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
    static const char* const arith[] = {" + ", " - ", " * ", " / "};
    const auto& ops = expression.Ops();
    std::vector<std::string> stack;
    for (size_t i = 0; i < ops.size(); ++i) {
        const ExprOp& op = ops[i];
        std::string top;
        if (op.kind != ExprOp::Kind::Identifier && op.kind != ExprOp::Kind::Constant &&
            op.kind != ExprOp::Kind::In) {
            top = stack.back();
            stack.pop_back();
        }
        switch (op.kind) {
        case ExprOp::Kind::Identifier: {
            const int index = table.IndexOf(op.name);
            if (index < 0) {
                KVO_LOG_ERROR(kSource, L"Unknown column '" + op.name + L"' in class " + table.Name());
                return false;
            }
            stack.push_back(QuoteIdentifier(table[index].Name()));
            break;
        }
        case ExprOp::Kind::Constant:
            params.push_back(op.value.IsEmpty() ? Value::Null() : op.value);
            stack.push_back("?");
            break;
        case ExprOp::Kind::IsNull:
            stack.push_back("(" + top + " IS NULL)");
            break;
        case ExprOp::Kind::Not:
            stack.push_back("(NOT " + top + ")");
            break;
        case ExprOp::Kind::Negate:
            stack.push_back("(-" + top + ")");
            break;
        case ExprOp::Kind::Compare:
        case ExprOp::Kind::Arithmetic: {
            const std::string left = stack.back();
            stack.pop_back();
            const char* sym = op.kind == ExprOp::Kind::Compare ? cmp[op.code] : arith[op.code];
            stack.push_back("(" + left + sym + top + ")");
            break;
        }
        case ExprOp::Kind::Boolean: {
            const std::string left = stack.back();
            stack.pop_back();
            stack.push_back("(" + left + (op.code == ExprBuilder::And ? " AND " : " OR ") + top + ")");
            break;
        }
        case ExprOp::Kind::In: {
            // Members that are all constants of a long list bind as one list; others inline.
            bool allConstants = true;
            for (int k = 1; k <= op.count; ++k) {
                allConstants = allConstants && ops[i - static_cast<size_t>(k)].kind == ExprOp::Kind::Constant;
            }
            const size_t base = stack.size() - static_cast<size_t>(op.count) - 1;
            std::string out;
            if (allConstants && op.count > kInlineListLimit) {
                const size_t firstParam = params.size() - static_cast<size_t>(op.count);
                std::vector<Value> values(params.begin() + static_cast<long>(firstParam), params.end());
                params.resize(firstParam);
                if (!listTest(stack[base], values, out, params)) {
                    return false;
                }
            } else {
                out = "(" + stack[base] + " IN (";
                for (size_t k = base + 1; k < stack.size(); ++k) {
                    out += (k > base + 1 ? ", " : "") + stack[k];
                }
                out += "))";
            }
            stack.resize(base);
            stack.push_back(out);
            break;
        }
        case ExprOp::Kind::InList: {
            std::string out;
            if (!listTest(top, *op.list, out, params)) {
                return false;
            }
            stack.push_back(out);
            break;
        }
        case ExprOp::Kind::Spatial: {
            if (op.code != ExprBuilder::EnvelopeIntersects || !op.geometry) {
                KVO_LOG_ERROR(kSource,
                              L"Spatial operation " + std::to_wstring(op.code) + L" is not supported");
                return false;
            }
            const ymr::BBox2d box = op.geometry->GetBBox2d();
            if (box.isEmpty()) {
                stack.push_back("(0)");
                break;
            }
            for (double d : {box.min[0], box.min[1], box.max[0], box.max[1]}) {
                params.emplace_back(d);
            }
            stack.push_back(std::string("(") + EnvelopeFunction() + "(" + top + ", ?, ?, ?, ?))");
            break;
        }
        }
    }
    sql += stack.back();
    return true;
}

} // namespace fdo
