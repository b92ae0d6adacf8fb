/*
 * Builds a mapping script line by line and turns FDO expressions into JavaScript text. AddMapping
 * parses an expression against the source class, has ToJs translate it and appends one assignment,
 * or a comment when either step fails. ToJs runs the expression's postfix operations over a stack
 * of text pieces, and Quote makes the string literals for names and values. The script only grows,
 * in the order of the AddMapping calls.
 */
#include "core_api/Import/Vector/FdoToJsTranslator.h"

#include "FdoBridge/Expression.h"
#include "FdoBridge/TableDef.h"

#include <cstdio>
#include <vector>

namespace kvo::api {

namespace {
std::wstring literal(const fdo::Value& v)
{
    switch (v.kind()) {
    case fdo::Value::Kind::Int:
    case fdo::Value::Kind::Real:
        return v.AsText();
    case fdo::Value::Kind::Text:
        return FdoToJsTranslator::Quote(v.AsText());
    default:
        return L"null";
    }
}

// Comments must not end early: "*/" in a text is broken up.
std::wstring commentSafe(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        out += c;
        if (c == L'*') {
            out += L' ';
        }
        // A line break would end the // comment and let the rest of the text run as script, so the
        // character just appended becomes a space.
        if (c == L'\n' || c == L'\r') {
            out.back() = L' ';
        }
    }
    return out;
}
} // namespace

FdoToJsTranslator::FdoToJsTranslator(const fdo::TableDef* sourceClass, const std::wstring& targetClass)
    : m_source(sourceClass)
{
    m_script = L"// Property mappings into " + commentSafe(targetClass) + L".\n";
}

void FdoToJsTranslator::AddMapping(const std::wstring& column, const std::wstring& expression, kvo::Unit uom)
{
    fdo::Expression e;
    std::wstring js;
    if (!e.FromString(expression, m_source) || !ToJs(e, js)) {
        m_script +=
            L"// " + commentSafe(column) + L": no script form of '" + commentSafe(expression) + L"'\n";
        return;
    }
    m_script += L"target[" + Quote(column) + L"] = " + js + L";";
    // The unit is only noted in a comment; the value is not converted.
    if (const wchar_t* abbr = kvo::UnitConverter::UnitToEnglishAbbr(uom)) {
        m_script += L" // unit: " + std::wstring(abbr);
    }
    m_script += L"\n";
}

std::wstring FdoToJsTranslator::Quote(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
            wchar_t buf[8];
            std::swprintf(buf, 8, L"\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

// Operands are pushed, and each operator replaces its operands with one bracketed piece, so script
// precedence does not matter. For a > 5 the stack goes from source["a"] to source["a"], 5 and
// then, with code 2, to (source["a"] > 5).
bool FdoToJsTranslator::ToJs(const fdo::Expression& expression, std::wstring& text)
{
    text.clear();
    // pop does not test for an empty stack, so a malformed expression must be turned away first.
    if (!expression.IsWellFormed()) {
        return false;
    }
    static const wchar_t* const cmp[] = {L" == ", L" != ", L" > ", L" >= ", L" < ", L" <= "};
    static const wchar_t* const arith[] = {L" + ", L" - ", L" * ", L" / "};
    std::vector<std::wstring> stack;
    auto pop = [&stack] {
        std::wstring top = std::move(stack.back());
        stack.pop_back();
        return top;
    };
    for (const fdo::ExprOp& op : expression.Ops()) {
        using K = fdo::ExprOp::Kind;
        switch (op.kind) {
        case K::Identifier:
            stack.push_back(L"source[" + Quote(op.name) + L"]");
            break;
        case K::Constant:
            stack.push_back(literal(op.value));
            break;
        case K::IsNull:
            // The loose == null also holds for undefined, so a column that source does not have
            // counts as null.
            stack.push_back(L"(" + pop() + L" == null)");
            break;
        case K::Compare: {
            if (op.code < 0 || op.code > 5) {
                return false;
            }
            // The right operand lies on top and is popped first; swapped, a > b would turn into b
            // > a.
            const std::wstring b = pop(), a = pop();
            stack.push_back(L"(" + a + cmp[op.code] + b + L")");
            break;
        }
        case K::Boolean: {
            const std::wstring b = pop(), a = pop();
            stack.push_back(L"(" + a + (op.code == 0 ? L" && " : L" || ") + b + L")");
            break;
        }
        case K::Not:
            stack.push_back(L"(!" + pop() + L")");
            break;
        case K::Arithmetic: {
            if (op.code < 0 || op.code > 3) {
                return false;
            }
            const std::wstring b = pop(), a = pop();
            stack.push_back(L"(" + a + arith[op.code] + b + L")");
            break;
        }
        case K::Negate:
            stack.push_back(L"(-" + pop() + L")");
            break;
        case K::In: {
            std::vector<std::wstring> members(static_cast<size_t>(op.count));
            // The members were pushed in order, so the last is on top and the array fills from its
            // end; the tested value lies below them. The stack source["x"], 1, 2 gives ([1,
            // 2].indexOf(source["x"]) >= 0).
            for (int i = op.count - 1; i >= 0; --i) {
                members[static_cast<size_t>(i)] = pop();
            }
            std::wstring list;
            for (const auto& m : members) {
                list += (list.empty() ? L"" : L", ") + m;
            }
            stack.push_back(L"([" + list + L"].indexOf(" + pop() + L") >= 0)");
            break;
        }
        case K::InList: {
            std::wstring list;
            // A null list counts as empty; indexOf then gives -1 and the test is false.
            for (const auto& v : op.list ? *op.list : std::vector<fdo::Value>()) {
                list += (list.empty() ? L"" : L", ") + literal(v);
            }
            stack.push_back(L"([" + list + L"].indexOf(" + pop() + L") >= 0)");
            break;
        }
        case K::If: {
            const std::wstring no = pop(), yes = pop(), cond = pop();
            stack.push_back(L"(" + cond + L" ? " + yes + L" : " + no + L")");
            break;
        }
        default:
            return false; // spatial tests and id lists have no script form
        }
    }
    if (stack.size() != 1) {
        return false;
    }
    text = stack.back();
    return true;
}

} // namespace kvo::api
