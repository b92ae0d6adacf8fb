#include "core_api/Import/Vector/DefaultPropertyMapping.h"

#include "FdoBridge/Row.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/SchemaInfo.h"
#include "core_api/LogSources.h"

namespace kvo::api {

std::shared_ptr<IPropertyMapping> DefaultPropertyMapping::Make()
{
    return std::make_shared<DefaultPropertyMapping>();
}

bool DefaultPropertyMapping::beginRules(const std::vector<Rule>& rules, const kvo::SchemaInfo* schema,
                                        const std::wstring& targetClass, kvo::Unit modelUnit,
                                        const fdo::TableDef* sourceClass, const fdo::Row* target)
{
    m_rules.clear();
    if (!sourceClass || !target || !target->Def()) {
        KVO_LOG_ERROR(logsrc::DefaultPropertyMapping, L"No source class or target row to map.");
        return false;
    }
    const double modelMetres = kvo::UnitConverter::UnitToMeters(modelUnit, 1.0);
    for (const Rule& rule : rules) {
        Prepared p;
        p.column = target->Def()->IndexOf(rule.column);
        if (p.column < 0) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping,
                          L"The target class has no column '" + rule.column + L"'.");
            return false;
        }
        p.eval = std::make_shared<fdo::ExprEval>(rule.expression, *sourceClass);
        if (!p.eval->IsValid() || !rule.expression.IsWellFormed()) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping,
                          L"The mapping of '" + rule.column + L"' does not fit the source class.");
            return false;
        }
        const bool lengthColumn = schema && schema->isUnitOfLength(targetClass, rule.column);
        if (lengthColumn && kvo::IsUnitOfLength(rule.unit) && modelMetres > 0.0) {
            p.factor = kvo::UnitConverter::UnitToMeters(rule.unit, 1.0) / modelMetres;
        }
        m_rules.push_back(std::move(p));
    }
    return true;
}

bool DefaultPropertyMapping::mapRow(const fdo::Row* source, fdo::Row* target)
{
    if (!source || !target) {
        return false;
    }
    if (m_script) {
        return m_script->map(*source, *target);
    }
    // Each value is computed in the target's column (its room is reused from row to row); a
    // column that the target lacks takes the value nowhere.
    for (const Prepared& p : m_rules) {
        fdo::Value* slot = target->Slot(p.column);
        fdo::Value& value = slot ? *slot : m_unused;
        if (!p.eval->Eval(*source, value)) {
            return false;
        }
        if (p.factor != 1.0 && value.IsNumber()) {
            value.SetReal(value.AsReal() * p.factor);
        }
        if (value.IsEmpty()) {
            value.SetNull();
        }
    }
    return true;
}

bool DefaultPropertyMapping::sourceColumns(std::vector<int>& columns) const
{
    if (m_script) {
        return false;
    }
    for (const Prepared& p : m_rules) {
        p.eval->AddColumns(columns);
    }
    return true;
}

void DefaultPropertyMapping::endMapping(const fdo::TableDef*, fdo::Row*)
{
    m_rules.clear();
    m_script.reset();
}

} // namespace kvo::api
