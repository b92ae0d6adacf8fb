#pragma once
// The process-wide store of the scenarios of the active city model, by name (case-sensitive,
// code unit order). The plug-in binds it to the model of the document the host activates and
// unbinds it when the document closes or the plug-in unloads; the store file is "Scenarios.json"
// in the model's unversioned data folder.
//
// Records are shared: getScenario hands out the stored pointer, so a caller's changes are what
// the next saveScenarios writes. Nothing saves by itself except initialize (which saves the
// model it unbinds); callers save after a change.
//
// Names go through ScenarioName everywhere: an invalid name is refused (logged) by addScenario
// and renameScenario, and items of a store file with such a name are skipped.
//
// Errors are log lines (ERROR for refused calls, WARN for unreadable store files), source
// "Core\ScenarioManager". GUI thread only; no lock. The destructor never touches the model.

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/ScenarioPluginExport.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/Enumerate.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <string>

namespace kvo::api {
class CoreCityModel;
}

namespace kvo {

class YMR_SCENARIO_EXPORT ScenarioManager
{
public:
    static ScenarioManager* Instance();

    ScenarioManager(const ScenarioManager& other);
    ScenarioManager& operator=(const ScenarioManager& other);

    // Binds the store to model (null unbinds). The same model again does nothing; another one
    // first saves the bound model's scenarios, then loads the new model's file. A legacy
    // "Scenarios.xml" is converted into "Scenarios.json" (and deleted) only when there is no
    // JSON file; beside a JSON file it is moved aside as "Scenarios.xml.bak" and the JSON loads.
    // A "Scenarios.json" that cannot be read (cut short, no store) is moved aside as
    // "Scenarios.json.unreadable" (numbered when taken) before anything could save over it; when
    // it cannot be moved, saveScenarios refuses to write for this model.
    void initialize(api::CoreCityModel* model);
    api::CoreCityModel* boundModel() const { return m_model; }

    // Writes the store file of the bound model and makes the undo checkpoint "Scenarios
    // changed"; false (no checkpoint) without a model or when the file cannot be written. A
    // file that another writer saved since this store read it is copied to
    // "Scenarios.json.conflict" (numbered when taken) first, with a warning.
    bool saveScenarios();

    bool addScenario(const std::wstring& name, const std::shared_ptr<Scenario>& scenario);
    bool deleteScenario(const std::wstring& name);
    bool renameScenario(const std::wstring& oldName, const std::wstring& newName);
    std::shared_ptr<Scenario> getScenario(const std::wstring& name) const;
    // Every name in store order until sink returns false.
    void getScenarios(IEnumerate<const wchar_t*>& sink) const;
    bool isScenario(const std::wstring& name) const;

    // The store file's document of the scenarios, and the reading of one, as saveScenarios and
    // initialize use them. loadDom is false for a document that is no store (nothing read).
    Dom toDom() const;
    bool loadDom(const Dom& document);

private:
    ScenarioManager();
    ~ScenarioManager();
    void readItem(const Dom& item);
    void keepAside(const std::wstring& json);

    api::CoreCityModel* m_model = nullptr;
    std::map<std::wstring, std::shared_ptr<Scenario>> m_scenarios;
    // The bound model's store file could be neither read nor moved aside: saving would destroy it.
    bool m_readOnly = false;
    // The store file as this store last read or wrote it; null when there was none.
    QByteArray m_storeBytes;
};

} // namespace kvo
