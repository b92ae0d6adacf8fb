/*
 * Translates filter text into postfix operations by recursive descent, looking one token ahead.
 * Parse loads the first token and then calls one method per level of precedence, from OR through
 * AND, NOT, predicates, sums and products down to signs and single operands. A parse method
 * expects its first token to be current already and, on success, leaves the first token it did not
 * use. Operands are emitted before the operator that joins them, which gives the order the
 * expression needs without a tree in between. A failure records a message and travels up as false,
 * leaving in the output whatever was emitted before it.
 */
#include "FdoBridge/ExprParser.h"

#include "FdoBridge/ExprBuilder.h"

#include <cerrno>
#include <cstdlib>
#include <cwctype>

namespace fdo {

namespace {

// Deep enough for any filter a person or a program writes; shallow enough for any stack.
constexpr int kMaxDepth = 200;

// Below 128 only letters and the underscore start a name. Above it any character the current
// locale calls alphanumeric does, so names in other scripts need no quotes.
bool isNameStart(wchar_t c)
{
    return c == L'_' || (c < 128 ? std::iswalpha(c) != 0 : std::iswalnum(c) != 0);
}

// An ASCII digit is allowed after the first character only, which keeps numbers and names apart by
// how they begin.
bool isNamePart(wchar_t c)
{
    return isNameStart(c) || (c < 128 && std::iswdigit(c));
}

bool isDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Both strings must end together, so "IN" does not match the beginning of "INSIDE".
bool equalsNoCase(const std::wstring& a, const wchar_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) {
            return false;
        }
    }
    return i == a.size() && !b[i];
}

// The position of a word is its ExprBuilder::SpatialOps code, which parsePredicate passes on, so
// the order here must follow that enum.
const wchar_t* const kSpatialWords[] = {L"INTERSECTS", L"WITHIN", L"CONTAINS", L"INSIDE",
                                        L"ENVELOPEINTERSECTS"};
const wchar_t* const kKeywords[] = {L"AND", L"OR", L"NOT", L"IS", L"NULL", L"IN", L"IF", L"GEOMFROMTEXT"};

// Returns -1 for anything that is not a hex digit; accepts both cases.
int hexDigit(wchar_t c)
{
    if (isDigit(c)) {
        return c - L'0';
    }
    c = static_cast<wchar_t>(std::towupper(c));
    return c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
}

} // namespace

ExprParser::ExprParser(const std::wstring& text, const TableDef* table) : m_text(text), m_table(table) {}

// Ignores case. A column with one of these names can be used only in double quotes.
bool ExprParser::IsKeyword(const std::wstring& name)
{
    for (const wchar_t* k : kKeywords) {
        if (equalsNoCase(name, k)) {
            return true;
        }
    }
    for (const wchar_t* k : kSpatialWords) {
        if (equalsNoCase(name, k)) {
            return true;
        }
    }
    return false;
}

// Keeps the first message, which lies closest to the cause, when callers further up fail as well.
// The position is the 1-based start of the current token: "a = = 3" reports position 5. Returning
// false lets callers write "return fail(...)".
bool ExprParser::fail(const std::wstring& reason)
{
    if (m_error.empty()) {
        m_error = L"Position " + std::to_wstring(m_tokStart + 1) + L": " + reason;
    }
    return false;
}

// Each successful call is paired with a decrement when the nested part has been read. Failing
// paths skip the decrement, which does not matter because the whole parse ends there.
bool ExprParser::enter()
{
    return ++m_depth <= kMaxDepth || fail(L"the expression is nested too deeply");
}

bool ExprParser::emitOp(ExprOp op)
{
    if (!m_out->Append(std::move(op))) {
        return fail(L"an operator lacks operands");
    }
    return true;
}

// Reads the next token into m_tok and m_tokText.
bool ExprParser::next()
{
    while (m_pos < m_text.size() && std::iswspace(m_text[m_pos])) {
        ++m_pos;
    }
    m_tokStart = m_pos;
    m_tokText.clear();
    // The end of the text is a token of its own and not a failure; asking again yields it again.
    if (m_pos >= m_text.size()) {
        m_tok = Tok::End;
        return true;
    }
    const wchar_t c = m_text[m_pos];
    const wchar_t c1 = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : L'\0';
    // Must come before the test for names, or the x of x'0A' would be read as an identifier. The
    // content is taken as it stands; parsePrimary checks the digits.
    if ((c == L'X' || c == L'x') && c1 == L'\'') {
        m_pos += 2;
        while (m_pos < m_text.size() && m_text[m_pos] != L'\'') {
            m_tokText += m_text[m_pos++];
        }
        if (m_pos >= m_text.size()) {
            return fail(L"unterminated blob");
        }
        ++m_pos;
        m_tok = Tok::Blob;
        return true;
    }
    if (c == L'\'' || c == L'"') {
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size()) {
                return fail(c == L'\'' ? L"unterminated text" : L"unterminated quoted identifier");
            }
            if (m_text[m_pos] == c) {
                // A doubled quote stands for one quote inside the text: 'it''s' yields it's. The
                // same holds for double quotes in identifiers.
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == c) {
                    m_tokText += c;
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            m_tokText += m_text[m_pos++];
        }
        m_tok = c == L'\'' ? Tok::Text : Tok::QuotedName;
        return true;
    }
    // The sign is not part of the token; parseUnary deals with it. Both ".5" and "5." are
    // accepted.
    if (isDigit(c) || (c == L'.' && isDigit(c1))) {
        while (m_pos < m_text.size() && isDigit(m_text[m_pos])) {
            m_tokText += m_text[m_pos++];
        }
        if (m_pos < m_text.size() && m_text[m_pos] == L'.') {
            m_tokText += m_text[m_pos++];
            while (m_pos < m_text.size() && isDigit(m_text[m_pos])) {
                m_tokText += m_text[m_pos++];
            }
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == L'e' || m_text[m_pos] == L'E')) {
            size_t p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == L'+' || m_text[p] == L'-')) {
                ++p;
            }
            // An exponent without digits is an error here, unlike in the evaluator's lenient
            // reading of column texts.
            if (p >= m_text.size() || !isDigit(m_text[p])) {
                return fail(L"malformed number");
            }
            while (p < m_text.size() && isDigit(m_text[p])) {
                ++p;
            }
            m_tokText += m_text.substr(m_pos, p - m_pos);
            m_pos = p;
        }
        // Without this, "12abc" would split into the number 12 and the name abc, and the message
        // would be about the wrong thing.
        if (m_pos < m_text.size() && isNameStart(m_text[m_pos])) {
            return fail(L"malformed number");
        }
        m_tok = Tok::Number;
        return true;
    }
    if (isNameStart(c)) {
        while (m_pos < m_text.size() && isNamePart(m_text[m_pos])) {
            m_tokText += m_text[m_pos++];
        }
        m_tok = Tok::Name;
        return true;
    }
    // Tried before the single characters, or "<=" would be read as "<" followed by "=".
    static const wchar_t* const twoChar[] = {L"<>", L"!=", L">=", L"<="};
    for (const wchar_t* s : twoChar) {
        if (c == s[0] && c1 == s[1]) {
            m_tokText = s;
            m_pos += 2;
            m_tok = Tok::Symbol;
            return true;
        }
    }
    if (std::wstring(L"=<>+-*/(),").find(c) != std::wstring::npos) {
        m_tokText = std::wstring(1, c);
        ++m_pos;
        m_tok = Tok::Symbol;
        return true;
    }
    return fail(L"unexpected character");
}

// Matches unquoted names only, so a column written as "AND" in double quotes is not taken for the
// operator.
bool ExprParser::isWord(const wchar_t* keyword) const
{
    return m_tok == Tok::Name && equalsNoCase(m_tokText, keyword);
}

bool ExprParser::isSymbol(const wchar_t* symbol) const
{
    return m_tok == Tok::Symbol && m_tokText == symbol;
}

// Checks the current token and steps past it, so on success the token after the symbol is current.
bool ExprParser::expectSymbol(const wchar_t* symbol)
{
    if (!isSymbol(symbol)) {
        return fail(std::wstring(L"'") + symbol + L"' expected");
    }
    return next();
}

// Neither the read position nor the depth is reset here, so a parser object reads its text once.
bool ExprParser::Parse(Expression& out)
{
    m_out = &out;
    if (!next()) {
        return false;
    }
    if (m_tok == Tok::End) {
        return fail(L"the text is empty");
    }
    if (!parseOr()) {
        return false;
    }
    // Catches what no rule consumed, such as the b in "a = 1 b" or a surplus closing parenthesis.
    if (m_tok != Tok::End) {
        return fail(L"unexpected '" + m_tokText + L"'");
    }
    return out.IsWellFormed() || fail(L"incomplete expression");
}

// Also the entry for whatever stands in parentheses, in an IN list or in an IF, so counting the
// depth here bounds those recursions. "a OR b OR c" is emitted as a b OR c OR, grouping from the
// left.
bool ExprParser::parseOr()
{
    if (!enter() || !parseAnd()) {
        return false;
    }
    while (isWord(L"OR")) {
        if (!next() || !parseAnd()) {
            return false;
        }
        ExprOp op;
        op.kind = ExprOp::Kind::Boolean;
        op.code = ExprBuilder::Or;
        if (!emitOp(op)) {
            return false;
        }
    }
    --m_depth;
    return true;
}

// Sits below parseOr, so AND binds tighter: "a OR b AND c" is emitted as a b c AND OR.
bool ExprParser::parseAnd()
{
    if (!parseNot()) {
        return false;
    }
    while (isWord(L"AND")) {
        if (!next() || !parseNot()) {
            return false;
        }
        ExprOp op;
        op.kind = ExprOp::Kind::Boolean;
        op.code = ExprBuilder::And;
        if (!emitOp(op)) {
            return false;
        }
    }
    return true;
}

// NOT binds looser than a comparison: "NOT a = 1" becomes a, 1, Equal, Not. It calls itself for
// repeated NOTs and counts each one towards the depth limit.
bool ExprParser::parseNot()
{
    if (!isWord(L"NOT")) {
        return parsePredicate();
    }
    if (!enter() || !next() || !parseNot()) {
        return false;
    }
    --m_depth;
    ExprOp op;
    op.kind = ExprOp::Kind::Not;
    return emitOp(op);
}

// Takes a sum and at most one test on it. A chain such as "1 < 2 < 3" therefore stops at the
// second "<", which Parse then rejects.
bool ExprParser::parsePredicate()
{
    if (!parseSum()) {
        return false;
    }
    // The index is the ExprBuilder::CmpOps code, so the order must follow that enum. "!=" is a
    // second spelling of "<>".
    static const wchar_t* const cmp[] = {L"=", L"<>", L">", L">=", L"<", L"<="};
    for (int code = 0; code < 6; ++code) {
        if (isSymbol(cmp[code]) || (code == ExprBuilder::NotEqual && isSymbol(L"!="))) {
            if (!next() || !parseSum()) {
                return false;
            }
            ExprOp op;
            op.kind = ExprOp::Kind::Compare;
            op.code = code;
            return emitOp(op);
        }
    }
    if (isWord(L"IS")) {
        if (!next()) {
            return false;
        }
        const bool negated = isWord(L"NOT");
        if (negated && !next()) {
            return false;
        }
        if (!isWord(L"NULL")) {
            return fail(L"NULL expected");
        }
        ExprOp op;
        op.kind = ExprOp::Kind::IsNull;
        // IS NOT NULL has no operation of its own; it is the null test followed by Not.
        ExprOp notOp;
        notOp.kind = ExprOp::Kind::Not;
        return next() && emitOp(op) && (!negated || emitOp(notOp));
    }
    // A leading NOT was consumed by parseNot, so after an operand it can only begin NOT IN. The
    // result is a negated membership test and keeps its nulls: 2 NOT IN (1, NULL) is null and
    // selects no row.
    if (isWord(L"NOT")) {
        if (!next()) {
            return false;
        }
        if (!isWord(L"IN")) {
            return fail(L"IN expected");
        }
        ExprOp notOp;
        notOp.kind = ExprOp::Kind::Not;
        return parseIn() && emitOp(notOp);
    }
    if (isWord(L"IN")) {
        return parseIn();
    }
    for (int code = 0; code < 5; ++code) {
        if (isWord(kSpatialWords[code])) {
            return parseSpatial(code);
        }
    }
    return true;
}

// At IN: reads the member list and emits the membership test.
bool ExprParser::parseIn()
{
    if (!next() || !expectSymbol(L"(")) {
        return false;
    }
    if (isSymbol(L")")) {
        // The empty list, which no value is in (not even null).
        ExprOp op;
        op.kind = ExprOp::Kind::InList;
        op.list = std::make_shared<const std::vector<Value>>();
        return next() && emitOp(op);
    }
    int count = 0;
    for (;;) {
        // Members are whole expressions, not just constants: "a IN (1, 2 + 3)" emits a, 1, 2, 3,
        // Add and then In with a count of 2. A trailing comma fails, as a member must follow it.
        if (!parseOr()) {
            return false;
        }
        ++count;
        if (isSymbol(L")")) {
            break;
        }
        if (!expectSymbol(L",")) {
            return false;
        }
    }
    ExprOp op;
    op.kind = ExprOp::Kind::In;
    op.count = count;
    return next() && emitOp(op);
}

// Starts at the relation word, after the operand on its left has been emitted. The geometry must
// be a text literal, because it is converted now and stored in the operation instead of being
// computed per row.
bool ExprParser::parseSpatial(int code)
{
    if (!next()) {
        return false;
    }
    if (!isWord(L"GEOMFROMTEXT")) {
        return fail(L"GeomFromText expected");
    }
    if (!next() || !expectSymbol(L"(")) {
        return false;
    }
    if (m_tok != Tok::Text) {
        return fail(L"well-known text expected");
    }
    ExprOp op;
    op.kind = ExprOp::Kind::Spatial;
    op.code = code;
    op.geometry = kvo::GeometryBuffer::FromWkt(m_tokText);
    // Tested before moving on, so that the reported position is that of the text itself.
    if (!op.geometry) {
        return fail(L"the well-known text is not a geometry");
    }
    return next() && expectSymbol(L")") && emitOp(op);
}

// Serves sums and products alike; operand is the method for the next tighter level. The loop emits
// an operator as soon as its right side is read, so "10 - 4 - 3" becomes 10 4 - 3 - and gives 3.
bool ExprParser::parseArithmetic(const wchar_t* first, int firstCode, const wchar_t* second, int secondCode,
                                 bool (ExprParser::*operand)())
{
    if (!(this->*operand)()) {
        return false;
    }
    while (isSymbol(first) || isSymbol(second)) {
        // Has to be read before next() replaces the symbol.
        const int code = isSymbol(first) ? firstCode : secondCode;
        if (!next() || !(this->*operand)()) {
            return false;
        }
        ExprOp op;
        op.kind = ExprOp::Kind::Arithmetic;
        op.code = code;
        if (!emitOp(op)) {
            return false;
        }
    }
    return true;
}

bool ExprParser::parseSum()
{
    return parseArithmetic(L"+", ExprBuilder::Add, L"-", ExprBuilder::Subtract, &ExprParser::parseProduct);
}

bool ExprParser::parseProduct()
{
    return parseArithmetic(L"*", ExprBuilder::Multiply, L"/", ExprBuilder::Divide, &ExprParser::parseUnary);
}

bool ExprParser::parseUnary()
{
    if (isSymbol(L"-") || isSymbol(L"+")) {
        const bool minus = isSymbol(L"-");
        if (!enter() || !next()) {
            return false;
        }
        bool ok;
        if (minus && m_tok == Tok::Number) {
            ok = parseNumber(true); // "-5" is the constant -5, not a negation
        } else {
            // Handles stacked signs by recursion: "--5" emits the constant -5 and then a Negate. A
            // plus emits nothing, so it does not turn a text into a number.
            ok = parseUnary();
            if (ok && minus) {
                ExprOp op;
                op.kind = ExprOp::Kind::Negate;
                ok = emitOp(op);
            }
        }
        --m_depth;
        return ok;
    }
    return parsePrimary();
}

// The sign is joined to the digits before conversion, so that -9223372036854775808 is still an
// integer although its digits alone exceed 64 bits. Integers out of range, and numbers with a
// point or an exponent, become doubles: 1e3 is 1000.0.
bool ExprParser::parseNumber(bool negative)
{
    const std::string digits = (negative ? "-" : "") + std::string(m_tokText.begin(), m_tokText.end());
    ExprOp op;
    op.kind = ExprOp::Kind::Constant;
    const bool integral = m_tokText.find_first_of(L".eE") == std::wstring::npos;
    bool done = false;
    if (integral) {
        errno = 0;
        const long long v = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno == 0) {
            op.value = Value(static_cast<int64_t>(v));
            done = true;
        }
    }
    if (!done) {
        op.value = Value(std::strtod(digits.c_str(), nullptr));
    }
    return next() && emitOp(op);
}

bool ExprParser::parsePrimary()
{
    ExprOp op;
    switch (m_tok) {
    case Tok::Number:
        return parseNumber(false);
    case Tok::Text:
        op.kind = ExprOp::Kind::Constant;
        op.value = Value(m_tokText);
        return next() && emitOp(op);
    case Tok::Blob: {
        // An even length also guarantees that the second digit of each pair below exists. X''
        // passes and gives a blob of no bytes.
        if (m_tokText.size() % 2 != 0) {
            return fail(L"a blob needs two hex digits per byte");
        }
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < m_tokText.size(); i += 2) {
            const int hi = hexDigit(m_tokText[i]);
            const int lo = hexDigit(m_tokText[i + 1]);
            if (hi < 0 || lo < 0) {
                return fail(L"a blob holds only hex digits");
            }
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        op.kind = ExprOp::Kind::Constant;
        op.value = Value(std::move(bytes));
        return next() && emitOp(op);
    }
    case Tok::QuotedName:
    case Tok::Name: {
        const bool quoted = m_tok == Tok::QuotedName;
        // NULL and IF are keywords too but may begin an operand, so they are handled before the
        // general keyword check turns the others away.
        if (!quoted && isWord(L"NULL")) {
            op.kind = ExprOp::Kind::Constant;
            op.value = Value::Null();
            return next() && emitOp(op);
        }
        if (!quoted && isWord(L"IF")) {
            // Emits condition, first branch, second branch and then If, the order in which Eval
            // expects them on the stack. Each nested IF uses two levels of depth, one here and one
            // in parseOr.
            if (!enter() || !next() || !expectSymbol(L"(") || !parseOr() || !expectSymbol(L",") ||
                !parseOr() || !expectSymbol(L",") || !parseOr() || !expectSymbol(L")")) {
                return false;
            }
            --m_depth;
            op.kind = ExprOp::Kind::If;
            return emitOp(op);
        }
        if (!quoted && IsKeyword(m_tokText)) {
            return fail(L"unexpected keyword " + m_tokText);
        }
        if (m_tokText.empty()) {
            return fail(L"empty identifier");
        }
        // Copied because next() clears the token text, and the following token is needed to tell a
        // column from a function call.
        const std::wstring name = m_tokText;
        if (!next()) {
            return false;
        }
        if (!quoted && isSymbol(L"(")) {
            return fail(L"unknown function " + name);
        }
        // Without a table any name is accepted here and is resolved only when an evaluator is
        // built.
        if (m_table && m_table->IndexOf(name) < 0) {
            return fail(L"unknown property " + name);
        }
        op.kind = ExprOp::Kind::Identifier;
        op.name = name;
        return emitOp(op);
    }
    case Tok::Symbol:
        // Parentheses emit nothing; they act through the order of emission alone. "(a + b) * c"
        // becomes a b + c *.
        if (isSymbol(L"(")) {
            if (!next() || !parseOr()) {
                return false;
            }
            return expectSymbol(L")");
        }
        return fail(L"unexpected '" + m_tokText + L"'");
    case Tok::End:
        return fail(L"unexpected end of text");
    }
    return false;
}

} // namespace fdo
