// DefaultPropertyMapping::beginMapping: the mappings (or the mapping script) of an FDO import
// configuration.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/LogSources.h"

#include "YMR_Core/Log.h"

namespace kvo::api {

bool DefaultPropertyMapping::beginMapping(const FdoDataImportConfig* config, const kvo::SchemaInfo* schema,
                                          const fdo::TableDef* sourceClass, fdo::Row* target)
{
    m_script.reset();
    if (!config) {
        KVO_LOG_ERROR(logsrc::DefaultPropertyMapping, L"No configuration to map.");
        return false;
    }
    if (!config->propertyMappingJavaScript.empty()) {
        // Scripts of imported documents without their seal were dropped on reading; what is left
        // runs in an engine that can reach nothing outside the two rows.
        if (!sourceClass || !target || !target->Def()) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping, L"No source class or target row to map.");
            return false;
        }
        auto script = std::make_shared<ScriptRowMapper>();
        if (!script->begin(config->propertyMappingJavaScript)) {
            return false;
        }
        m_rules.clear();
        m_script = script;
        return true;
    }
    std::vector<Rule> rules;
    for (const auto& [column, src] : config->propertyMappings) {
        Rule rule;
        rule.column = column;
        std::wstring message;
        kvo::StoreIntoStdWString into(message);
        if (!rule.expression.FromString(src.expression, sourceClass, &into)) {
            KVO_LOG_ERROR(logsrc::DefaultPropertyMapping,
                          L"The mapping of '" + column + L"' does not parse: " + message);
            return false;
        }
        rule.unit = src.uom;
        rules.push_back(std::move(rule));
    }
    const kvo::Unit modelUnit = config->model ? config->model->getUnitSystem() : kvo::Unit::Meter;
    return beginRules(rules, schema, config->targetClassName, modelUnit, sourceClass, target);
}

} // namespace kvo::api
