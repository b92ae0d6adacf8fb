#pragma once
// The property mapper our host registers: every mapping is an FDO expression over the source
// row, evaluated with the FDO evaluator, whose value goes into one column of the target row.
// A mapping with a length unit whose target column holds lengths is converted into the
// model's length unit. A value goes into a number or yes/no column only in that column's kind:
// a text that reads as one ("12.5") is converted, and a value that has no such form ("abc",
// 12.5 for whole numbers, a blob) refuses its row, saying why (an ERROR line).
// A configuration with a mapping script has the script run instead, in a sandboxed engine with
// a time limit per row (ScriptRowMapper); a script that runs out of time stops and fails the
// import.
//
// One mapper serves one import run; the source class given to beginMapping must outlive it.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Vector/IPropertyMapping.h"
#include "core_api/Import/Vector/ScriptRowMapper.h"

#include "FdoBridge/DataType.h"
#include "FdoBridge/ExprEval.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/Value.h"
#include "YMR_Core/Units.h"

#include <memory>
#include <string>
#include <vector>

namespace kvo::api {

class YMR_COREAPI_EXPORT DefaultPropertyMapping : public IPropertyMapping
{
public:
    struct Rule
    {
        std::wstring column;                 // target column
        fdo::Expression expression;          // over the source class
        kvo::Unit unit = kvo::Unit::Unknown; // unit of the value; Unknown: no conversion
    };

    // Reads the mappings of the configuration (see beginRules).
    bool beginMapping(const FdoDataImportConfig* config, const kvo::SchemaInfo* schema,
                      const fdo::TableDef* sourceClass, fdo::Row* target) override;
    bool mapRow(const fdo::Row* source, fdo::Row* target) override;
    bool mustStop() override { return hasFailed(); }
    void endMapping(const fdo::TableDef* sourceClass, fdo::Row* target) override;
    bool hasFailed() const override { return m_script && m_script->timedOut(); }
    // Adds the source columns that mapRow reads to columns; false when it may read any (a
    // mapping script runs). Valid between beginMapping and endMapping.
    bool sourceColumns(std::vector<int>& columns) const;

    // Prepares the rules for a source class and the target row of targetClass; false (logged)
    // when a rule names a column the target lacks or its expression does not resolve against
    // the source class. modelUnit is the model's length unit.
    bool beginRules(const std::vector<Rule>& rules, const kvo::SchemaInfo* schema,
                    const std::wstring& targetClass, kvo::Unit modelUnit, const fdo::TableDef* sourceClass,
                    const fdo::Row* target);

    // The factory to register with PropertyMappingRegistry.
    static std::shared_ptr<IPropertyMapping> Make();

private:
    struct Prepared
    {
        int column = -1;
        std::wstring name;                        // of the target column, for messages
        fdo::DataType type = fdo::DataType::Text; // of the target column
        std::shared_ptr<fdo::ExprEval> eval;
        double factor = 1.0; // source unit to model unit; 1 when not converted
    };
    std::vector<Prepared> m_rules;
    std::shared_ptr<ScriptRowMapper> m_script; // set when the configuration carries a script
    fdo::Value m_unused;                       // the value of a rule whose column is missing
};

} // namespace kvo::api
