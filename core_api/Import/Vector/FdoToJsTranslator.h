#pragma once
// Turns property mappings (FDO expressions over a source class) into one mapping script:
// one statement per mapping, target["column"] = <expression over source>. The script runs in
// the script mapper (ScriptPropertyMapping) with the objects "source" and "target".
//
// A mapping whose expression does not parse against the source class, or uses an operation
// that has no script form (spatial tests, id lists), becomes a comment that says so, and the
// target column is left alone.

#include "core_api/CoreApiExport.h"

#include "YMR_Core/Units.h"

#include <string>

namespace fdo {
class Expression;
class TableDef;
} // namespace fdo

namespace kvo::api {

class YMR_COREAPI_EXPORT FdoToJsTranslator
{
public:
    // sourceClass is not owned and must outlive the translator (it may be null).
    FdoToJsTranslator(const fdo::TableDef* sourceClass, const std::wstring& targetClass);

    void AddMapping(const std::wstring& column, const std::wstring& expression, kvo::Unit uom);
    const std::wstring& GetResult() const { return m_script; }

    // The script form of an expression; false (text empty) when it has none.
    static bool ToJs(const fdo::Expression& expression, std::wstring& text);
    // A script string literal of a text (quotes and control characters escaped).
    static std::wstring Quote(const std::wstring& text);

private:
    const fdo::TableDef* m_source;
    std::wstring m_script;
};

} // namespace kvo::api
