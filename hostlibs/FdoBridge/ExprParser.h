#pragma once
// Reads the text form of filters and value expressions into an expression. The grammar, with
// keywords in any letter case:
//
//   expression := or
//   or         := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | predicate
//   predicate  := sum [ ( = | <> | != | > | >= | < | <= ) sum
//                     | IS [NOT] NULL
//                     | [NOT] IN ( [ expression { , expression } ] )
//                     | ( INTERSECTS | WITHIN | CONTAINS | INSIDE | ENVELOPEINTERSECTS )
//                       GeomFromText ( 'well-known text' ) ]
//   sum        := product { ( + | - ) product }
//   product    := unary { ( * | / ) unary }
//   unary      := - number | - unary | + unary | primary
//   primary    := number | 'text' | NULL | X'hex' | identifier | "quoted identifier"
//                 | ( expression ) | IF ( expression , expression , expression )
//
// Texts double their quote ('it''s'), quoted identifiers theirs ("a""b"). A number without a
// point or exponent that fits 64 bits is an integer, any other a double. Nesting is limited so
// that hostile text cannot exhaust the stack.

#include "FdoBridge/Expression.h"
#include "FdoBridge/TableDef.h"

#include <string>

namespace fdo {

class ExprParser
{
public:
    // The table (may be null, not owned) checks identifiers.
    ExprParser(const std::wstring& text, const TableDef* table);

    // Appends the parsed program to out; false on the first error (out then holds an unusable partial
    // program).
    bool Parse(Expression& out);
    // Why Parse failed: the position (1-based character) and the reason.
    const std::wstring& Error() const { return m_error; }

    // True when the name is a keyword of the grammar (ignoring case); such identifiers must be
    // quoted.
    static bool IsKeyword(const std::wstring& name);

private:
    enum class Tok
    {
        End,
        Number,
        Text,
        Blob,
        Name,       // bare word (identifier or keyword)
        QuotedName, // "identifier"
        Symbol      // operators and punctuation
    };

    bool next();
    bool isWord(const wchar_t* keyword) const;
    bool isSymbol(const wchar_t* symbol) const;
    bool expectSymbol(const wchar_t* symbol);
    bool fail(const std::wstring& reason);
    bool enter();

    bool parseOr();
    bool parseAnd();
    bool parseNot();
    bool parsePredicate();
    // One left-associative level of two operators over operands of the next level.
    bool parseArithmetic(const wchar_t* first, int firstCode, const wchar_t* second, int secondCode,
                         bool (ExprParser::*operand)());
    bool parseSum();
    bool parseProduct();
    bool parseUnary();
    bool parsePrimary();
    bool parseNumber(bool negative);
    bool parseIn();
    bool parseSpatial(int op);
    bool emitOp(ExprOp op);

    const std::wstring m_text;
    const TableDef* m_table;
    Expression* m_out = nullptr;
    size_t m_pos = 0;      // next character to read
    size_t m_tokStart = 0; // where the current token starts
    Tok m_tok = Tok::End;
    std::wstring m_tokText;
    int m_depth = 0;
    std::wstring m_error;
};

} // namespace fdo
