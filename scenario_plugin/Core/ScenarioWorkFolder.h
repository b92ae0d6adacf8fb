#pragma once
// Folders of one publishing run each, under the host's temporary folder: "scenario-<pid>-XXXXXX",
// made fresh so that nothing else lying there is touched. A run removes its folder when it is
// done; a process that ended without doing so (killed mid-run) leaves it behind, and the next
// run of any process sweeps the folders whose process no longer runs. Thread-safe.

#include "scenario_plugin/ScenarioPluginExport.h"

#include <QString>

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

// A folder that a run makes outside its work folder (a target the user chose), with the parents
// it lacks. A run that fails removes what it made, and only that: the outermost folder it made
// itself, never a parent that was there before or that another process made meanwhile. Each
// folder is made on its own, so that one that appears meanwhile is not taken for the run's.
//
// What goes into the target is assembled elsewhere and brought in by moveIn: the target is held
// open from its making, and nothing is written through a link that another process put there
// (or a link put in place of the target itself) meanwhile.
class YMR_SCENARIO_EXPORT ScenarioTargetFolder
{
public:
    ScenarioTargetFolder() = default;
    ~ScenarioTargetFolder();
    ScenarioTargetFolder(const ScenarioTargetFolder&) = delete;
    ScenarioTargetFolder& operator=(const ScenarioTargetFolder&) = delete;

    // Makes folder, which must not exist yet, and the parents it lacks. False (logged) when it
    // exists already or cannot be made; the parents made are removed then.
    bool make(const std::wstring& folder);
    // Removes the outermost folder made, with everything in it; nothing when none was made.
    void removeMade();
    // The outermost folder made; empty when none was.
    const std::wstring& made() const { return m_made; }

    // Moves the folder source (links in it refused) into the target as name, which must not
    // exist there yet: renamed when both lie on one file system, else copied and the source
    // removed. False (logged) otherwise; a copy left half-made stays for removeMade.
    bool moveIn(const std::wstring& source, const std::wstring& name);
    // moveIn by copy, the source kept.
    bool copyIn(const std::wstring& source, const std::wstring& name);

private:
    void closeTarget();

    std::wstring m_made;
    // The target, open while it is the run's.
    int m_target = -1;
    QString m_targetPath;
};

} // namespace kvo
