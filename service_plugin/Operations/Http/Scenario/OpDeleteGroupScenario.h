#pragma once
// Deletes a scenario of the access's group: DELETE the scenario path, "/" and the name (a
// trailing "/" when the name is empty).

#include "service_plugin/Operations/Http/Scenario/ScenarioOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteGroupScenario : public ScenarioOperation
{
    Q_OBJECT
public:
    explicit OpDeleteGroupScenario(const QString& scenarioName);
    ~OpDeleteGroupScenario() override;

    void Initialize(const AccessInfo& access, bool wait) override;

private:
    static const QString CurrentVersion;
    QString m_name;
};

} // namespace kvo
