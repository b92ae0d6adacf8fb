#pragma once
// Lists the scenarios of the access's group: POST the scenario path, followed by "/" and a name
// when one is given. The scenarios land in the result, which every Reset empties.

#include "service_plugin/Common/GroupScenarioInfo.h"
#include "service_plugin/Operations/Http/Scenario/ScenarioOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListGroupScenario : public ScenarioOperation
{
    Q_OBJECT
public:
    explicit OpListGroupScenario(const QString& scenarioName = QString());
    ~OpListGroupScenario() override;

    void Reset() override;
    void Initialize(const AccessInfo& access, bool wait) override;
    const QList<GroupScenarioInfo>& GetGroupScenarios() const { return m_scenarios; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<GroupScenarioInfo> m_scenarios;
    QString m_name;
};

} // namespace kvo
