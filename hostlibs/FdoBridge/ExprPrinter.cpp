/*
 * Turns the postfix program of an expression back into text by walking it once with a stack of
 * text pieces. Operands push a piece; each operator pops its pieces, joins them and pushes the
 * result with the binding strength of its grammar level. Parentheses are decided only at the
 * moment a piece is used as an operand, by comparing its strength with what that position needs.
 * Print relies on the depth bookkeeping in Expression, so a program that is not well formed must
 * be turned away before the walk.
 */
#include "FdoBridge/ExprPrinter.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/ExprParser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fdo {

namespace {

// Binding strength of the grammar's levels (ExprParser.h).
enum Prec
{
    // Consecutive and loosest first: Print asks for "one level stronger" as prec + 1, so a gap or
    // another order would misplace parentheses.
    POr = 1,
    PAnd = 2,
    PNot = 3,
    PPredicate = 4,
    PSum = 5,
    PProduct = 6,
    PUnary = 7,
    PPrimary = 8
};

struct Piece
{
    std::wstring text;
    // The default suits identifiers, texts and IF(...), which never need parentheses.
    int prec = PPrimary;
    // For the negated forms "x IS NOT NULL" and "x NOT IN (...)": the tested operand and what
    // follows the keyword.
    enum Form
    {
        Plain,
        IsNull,
        In
    } form = Plain;
    std::wstring left, right;
    // Lets Negate tell the constant 5 from other pieces, which it may prefix with a bare minus.
    bool nonNegativeNumber = false;
};

// Parenthesises a piece that binds more loosely than its position allows: the sum a + b (5) as
// right operand of * (needs 7) becomes (a + b).
std::wstring wrap(const Piece& p, int minPrec)
{
    return p.prec >= minPrec ? p.text : L"(" + p.text + L")";
}

// Tries 15, 16, then 17 significant digits and keeps the first text that converts back to the same
// double: 0.1 is done at 15, while 0.1 + 0.2 needs 17 and gives 0.30000000000000004.
std::wstring realLiteral(double d)
{
    // The grammar has no literal for NaN.
    if (std::isnan(d)) {
        return L"NULL";
    }
    // The grammar has no word for infinity either, so a number far beyond the range of a double
    // stands in for it.
    if (std::isinf(d)) {
        return d > 0 ? L"1e999" : L"-1e999";
    }
    char buf[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) {
            break;
        }
    }
    std::string s = buf;
    // 5.0 comes out of %g as "5" and becomes "5.0"; 1e+20 already has an exponent and stays as it
    // is.
    if (s.find_first_of(".en") == std::string::npos) {
        s += ".0"; // reads back as a double, not an integer
    }
    return std::wstring(s.begin(), s.end());
}

// Only ASCII letters, digits and underscore count, with no digit in front: a1 stays bare, while
// 1a, an empty name and a keyword need quotes.
bool isPlainWord(const std::wstring& name)
{
    if (name.empty() || ExprParser::IsKeyword(name)) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
        if (!letter && !(i > 0 && c >= L'0' && c <= L'9')) {
            return false;
        }
    }
    return true;
}

// Members go in without parentheses of their own, since the grammar takes a full expression
// between the commas.
std::wstring listText(const std::vector<Piece>& members)
{
    std::wstring out = L"(";
    for (size_t i = 0; i < members.size(); ++i) {
        out += (i ? L", " : L"") + members[i].text;
    }
    return out + L")";
}

// Indexed by the code of a Spatial operation, so the order must follow ExprBuilder::SpatialOps.
const wchar_t* const kSpatialNames[] = {L"INTERSECTS", L"WITHIN", L"CONTAINS", L"INSIDE",
                                        L"ENVELOPEINTERSECTS"};

} // namespace

std::wstring ExprPrinter::Identifier(const std::wstring& name)
{
    if (isPlainWord(name)) {
        return name;
    }
    std::wstring out = L"\"";
    for (wchar_t c : name) {
        out += c;
        if (c == L'"') {
            out += c;
        }
    }
    return out + L"\"";
}

std::wstring ExprPrinter::Literal(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Int:
        return std::to_wstring(value.AsInt());
    case Value::Kind::Real:
        return realLiteral(value.AsReal());
    case Value::Kind::Text: {
        std::wstring out = L"'";
        for (wchar_t c : value.AsText()) {
            out += c;
            if (c == L'\'') {
                out += c;
            }
        }
        return out + L"'";
    }
    case Value::Kind::Blob: {
        static const wchar_t* const hex = L"0123456789ABCDEF";
        std::wstring out = L"X'";
        // High half of the byte first: 0x1F gives "1F".
        for (uint8_t b : value.Blob()) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        return out + L"'";
    }
    default:
        return L"NULL";
    }
}

std::wstring ExprPrinter::Print(const Expression& expression)
{
    // Being well formed guarantees that no pop below meets an empty stack and that one piece is
    // left at the end.
    if (expression.NumOps() == 0 || !expression.IsWellFormed()) {
        return {};
    }
    // Both tables are indexed by op.code, in the order given at ExprOp::Kind.
    static const wchar_t* const cmp[] = {L" = ", L" <> ", L" > ", L" >= ", L" < ", L" <= "};
    static const wchar_t* const arith[] = {L" + ", L" - ", L" * ", L" / "};
    std::vector<Piece> stack;
    auto pop = [&stack]() {
        Piece p = std::move(stack.back());
        stack.pop_back();
        return p;
    };
    for (const ExprOp& op : expression.Ops()) {
        Piece out;
        switch (op.kind) {
        case ExprOp::Kind::Identifier:
            out.text = Identifier(op.name);
            break;
        case ExprOp::Kind::Constant:
            out.text = Literal(op.value);
            if (op.value.IsNumber()) {
                // The sign bit catches -0.0, which is not less than 0 but still prints with a
                // minus. A number with a minus is a unary in the grammar, not a primary.
                out.nonNegativeNumber = !(op.value.AsReal() < 0) && !std::signbit(op.value.AsReal());
                out.prec = out.nonNegativeNumber ? PPrimary : PUnary;
            }
            break;
        case ExprOp::Kind::IsNull: {
            const Piece a = pop();
            // The operand is kept apart in left so that a NOT that follows can rebuild the text as
            // IS NOT NULL.
            out.left = wrap(a, PSum);
            out.text = out.left + L" IS NULL";
            out.prec = PPredicate;
            out.form = Piece::IsNull;
            break;
        }
        case ExprOp::Kind::Not: {
            // The result keeps the form Plain, so a second NOT goes in front: NOT x IS NOT NULL.
            const Piece a = pop();
            if (a.form == Piece::IsNull) {
                out.text = a.left + L" IS NOT NULL";
            } else if (a.form == Piece::In) {
                out.text = a.left + L" NOT IN " + a.right;
            } else {
                // Predicates and other NOTs stay bare; AND and OR are looser and give NOT (a AND
                // b).
                out.text = L"NOT " + wrap(a, PNot);
            }
            out.prec = a.form == Piece::Plain ? PNot : PPredicate;
            break;
        }
        case ExprOp::Kind::Negate: {
            const Piece a = pop();
            // "-5" would read back as the constant -5.
            out.text = L"-" + (a.nonNegativeNumber ? L"(" + a.text + L")" : wrap(a, PUnary));
            out.prec = PUnary;
            break;
        }
        case ExprOp::Kind::Compare:
        case ExprOp::Kind::Arithmetic:
        case ExprOp::Kind::Boolean: {
            // The right operand was pushed last, so it comes off first.
            const Piece b = pop();
            const Piece a = pop();
            if (op.kind == ExprOp::Kind::Compare) {
                out.prec = PPredicate;
                // Comparisons do not chain in the grammar, so a comparison used as an operand gets
                // parentheses on either side.
                out.text = wrap(a, PSum) + cmp[op.code] + wrap(b, PSum);
            } else if (op.kind == ExprOp::Kind::Arithmetic) {
                out.prec = op.code <= ExprBuilder::Subtract ? PSum : PProduct;
                // Operators of one level group to the left, so only the right operand must bind
                // more strongly: (a - b) - c prints as a - b - c, but a - (b - c) keeps its
                // parentheses.
                out.text = wrap(a, out.prec) + arith[op.code] + wrap(b, out.prec + 1);
            } else {
                out.prec = op.code == ExprBuilder::And ? PAnd : POr;
                // The same rule as for arithmetic: a OR b AND c needs no parentheses, a AND (b OR
                // c) does.
                out.text = wrap(a, out.prec) + (op.code == ExprBuilder::And ? L" AND " : L" OR ") +
                           wrap(b, out.prec + 1);
            }
            break;
        }
        case ExprOp::Kind::In: {
            // The top count pieces are the members, already in program order; the tested operand
            // lies just beneath them.
            std::vector<Piece> members(stack.end() - op.count, stack.end());
            stack.resize(stack.size() - static_cast<size_t>(op.count));
            const Piece a = pop();
            out.left = wrap(a, PSum);
            out.right = listText(members);
            break;
        }
        case ExprOp::Kind::InList:
        case ExprOp::Kind::InIds: {
            const Piece a = pop();
            out.left = wrap(a, PSum);
            std::wstring list = L"(";
            if (op.kind == ExprOp::Kind::InList) {
                // An empty list prints as (), which the grammar accepts.
                for (size_t i = 0; i < op.list->size(); ++i) {
                    list += (i ? L", " : L"") + Literal((*op.list)[i]);
                }
            } else {
                for (size_t i = 0; i < op.ids->size(); ++i) {
                    list += (i ? L", " : L"") + std::to_wstring((*op.ids)[i]);
                }
            }
            out.right = list + L")";
            break;
        }
        case ExprOp::Kind::Spatial: {
            const Piece a = pop();
            // The range check keeps the index inside kSpatialNames.
            const int code = op.code >= 0 && op.code < 5 ? op.code : ExprBuilder::Intersects;
            const std::wstring wkt = op.geometry ? op.geometry->ToWkt() : std::wstring(L"POINT EMPTY");
            out.text =
                wrap(a, PSum) + L" " + kSpatialNames[code] + L" GeomFromText(" + Literal(Value(wkt)) + L")";
            out.prec = PPredicate;
            break;
        }
        case ExprOp::Kind::If: {
            const Piece c = pop();
            const Piece b = pop();
            const Piece a = pop();
            // The commas separate the arguments, so none needs parentheses, however loosely it
            // binds.
            out.text = L"IF(" + a.text + L", " + b.text + L", " + c.text + L")";
            break;
        }
        }
        // All three membership kinds share this text; left and right stay in the piece for a NOT
        // that follows.
        if (op.kind == ExprOp::Kind::In || op.kind == ExprOp::Kind::InList ||
            op.kind == ExprOp::Kind::InIds) {
            out.text = out.left + L" IN " + out.right;
            out.prec = PPredicate;
            out.form = Piece::In;
        }
        stack.push_back(std::move(out));
    }
    return stack.back().text;
}

} // namespace fdo
