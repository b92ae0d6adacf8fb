#pragma once
// Folders of one publishing run each, under the host's temporary folder: "scenario-<pid>-XXXXXX",
// made fresh so that nothing else lying there is touched. A run removes its folder when it is
// done; a process that ended without doing so (killed mid-run) leaves it behind, and the next
// run of any process sweeps the folders whose process no longer runs. Thread-safe.

#include "scenario_plugin/ScenarioPluginExport.h"

#include <string>

namespace kvo {

class YMR_SCENARIO_EXPORT ScenarioWorkFolder
{
public:
    // Sweeps what dead processes left, then makes a new folder; its path ends with "/". Empty
    // (logged with source) when it cannot be made.
    static std::wstring create();
    // Removes the folders of processes that no longer run; returns how many it removed.
    // root: the folder to sweep (the host's temporary folder when empty).
    static int sweep(const std::wstring& root = std::wstring());

private:
    ScenarioWorkFolder() = delete;
};

} // namespace kvo
