#pragma once
// The scenario plug-in's log sources: where its log lines come from, one constant per source,
// named after the source it holds (kvo::LogSource).

#include "YMR_Core/LogSource.h"

namespace kvo::scenariolog {

KVO_LOG_SOURCE(Scenario, "Core\\Scenario");
KVO_LOG_SOURCE(ScenarioManager, "Core\\ScenarioManager");
KVO_LOG_SOURCE(JsScenario, "Core\\JsScenario");
KVO_LOG_SOURCE(ScenarioService, "Core\\ScenarioService");
KVO_LOG_SOURCE(ScenarioExplorer, "UI\\ScenarioExplorer");
KVO_LOG_SOURCE(ScenarioManagerDialog, "UI\\ScenarioMangerDialog");
KVO_LOG_SOURCE(ScenarioResourceConverter, "Core\\ScenarioResourceConverter");
KVO_LOG_SOURCE(PvrTexUtil, "Core\\PvrTexUtil");

} // namespace kvo::scenariolog
