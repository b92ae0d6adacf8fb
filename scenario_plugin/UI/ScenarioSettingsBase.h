#pragma once
// What every page of the scenario editor does: fill itself from a record, and check its input
// and (with apply) write it into the record. The editor checks all pages before it applies any,
// so a page must not change the record or the store unless apply is set.

#include <QObject>
#include <QString>

#include <memory>

namespace kvo {

class Scenario;

class ScenarioSettingsBase
{
public:
    virtual ~ScenarioSettingsBase() = default;

    // name: the record's name in the store; empty for a record that is not stored yet.
    virtual void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) = 0;
    // False on invalid input, with the reason written into error (pages append to or replace
    // what earlier pages wrote). A null record is refused by every page but the storyboard page.
    virtual bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) = 0;
};

} // namespace kvo

Q_DECLARE_INTERFACE(kvo::ScenarioSettingsBase, "ScenarioSettingsBase")
