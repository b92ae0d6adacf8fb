// The host's entry into the scenario plug-in.
#include "scenario_plugin/Core/ScenarioPlugin.h"
#include "scenario_plugin/ScenarioPluginExport.h"

extern "C" YMR_SCENARIO_EXPORT int YMR_PluginEntryPoint(unsigned int message)
{
    return static_cast<int>(kvo::ScenarioPlugin::Entry(message));
}
