// DefaultPropertyMapping::beginMapping: the mappings of an FDO import configuration. The FDO
// configuration kind and the expression parser arrive with the vector import; until then the
// mapper refuses configurations.

#include "core_api/Import/DefaultPropertyMapping.h"

#include "YMR_Core/Log.h"

#if __has_include("core_api/Import/FdoDataImportConfig.h")
#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/FdoDataImportConfig.h"
#define YMR_HAVE_FDO_CONFIG 1
#endif

namespace kvo::api {

namespace {
const char* const kSource = "Import\\DefaultPropertyMapping";
} // namespace

bool DefaultPropertyMapping::beginMapping(const FdoDataImportConfig* config, const kvo::SchemaInfo* schema,
                                          const fdo::TableDef* sourceClass, fdo::Row* target)
{
    if (!config) {
        KVO_LOG_ERROR(kSource, L"No configuration to map.");
        return false;
    }
#ifdef YMR_HAVE_FDO_CONFIG
    if (!config->propertyMappingJavaScript.empty()) {
        // Scripts may come from documents of other models; this mapper never runs them.
        KVO_LOG_ERROR(kSource, L"Mapping scripts are not run; use property mappings.");
        return false;
    }
    std::vector<Rule> rules;
    for (const auto& [column, src] : config->propertyMappings) {
        Rule rule;
        rule.column = column;
        if (!fdo::Expression::FromString(src.expression, rule.expression, sourceClass)) {
            KVO_LOG_ERROR(kSource, L"The mapping of '" + column + L"' does not parse.");
            return false;
        }
        rule.unit = static_cast<kvo::Unit>(src.uom);
        rules.push_back(std::move(rule));
    }
    const kvo::Unit modelUnit = config->model ? config->model->getUnitSystem() : kvo::Unit::Meter;
    return beginRules(rules, schema, config->targetClassName, modelUnit, sourceClass, target);
#else
    (void)schema, (void)sourceClass, (void)target;
    KVO_LOG_ERROR(kSource, L"FDO import configurations are not part of this build.");
    return false;
#endif
}

} // namespace kvo::api
