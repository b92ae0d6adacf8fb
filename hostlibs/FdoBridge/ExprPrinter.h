#pragma once
// Writes an expression in the text form that ExprParser reads, with parentheses only where the
// grammar needs them. Works without recursion, so deep programs (long chains of combined
// filters) print safely.

#include "FdoBridge/Expression.h"

#include <string>

namespace fdo {

class ExprPrinter
{
public:
    // The text of the expression; empty for the empty expression and for one that is not well
    // formed.
    static std::wstring Print(const Expression& expression);
    // One constant as a literal: 'text' (quotes doubled), numbers that read back to the same
    // value and kind, NULL, X'hex' for bytes.
    static std::wstring Literal(const Value& value);
    // An identifier, in double quotes unless it is a plain word that is no keyword.
    static std::wstring Identifier(const std::wstring& name);
};

} // namespace fdo
