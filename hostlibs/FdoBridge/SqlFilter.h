#pragma once
// Translation of an expression into the text of an SQL expression with bound parameters.
// Constants never enter the text: each becomes a "?" with its value in the parameter list.
// Identifiers are checked against the table definition and quoted. Lists of any length bind as
// one JSON text, so that no list meets SQLite's limit on the number of parameters.

#include "FdoBridge/Expression.h"
#include "FdoBridge/TableDef.h"

#include <string>
#include <vector>

namespace fdo {

class SqlFilter
{
public:
    // Appends the translation to sql (UTF-8) and the bound values to params. False, with a log
    // line, when the expression is not well formed, names a column the table lacks, or uses an
    // operation SQL cannot run; sql and params then hold partial text and must not be used.
    static bool Translate(const Expression& expression, const TableDef& table, std::string& sql,
                          std::vector<Value>& params);
    // "name" in double quotes, inner quotes doubled.
    static std::string QuoteIdentifier(const std::wstring& name);
    // A text (UTF-8 or any bytes) as an SQL expression of that text: in single quotes, inner
    // quotes doubled; a NUL, which would end the statement's text, joins as char(0). For statements
    // that take no parameters (a trigger's body); everywhere else a value is bound.
    static std::string QuoteLiteral(const std::string& text);
    // The name of the SQL function (registered on each connection) that tests whether the box of a
    // WKB geometry overlaps a box: fdo_envelope_intersects(wkb, minx, miny, maxx, maxy).
    static const char* EnvelopeFunction() { return "fdo_envelope_intersects"; }
    // fdo_spatial(geometry, op, query WKB): the relations of SpatialPredicate.
    static const char* SpatialFunction() { return "fdo_spatial"; }
};

} // namespace fdo
