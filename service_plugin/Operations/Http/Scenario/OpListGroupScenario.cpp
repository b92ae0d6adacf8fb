/*
 * Fetches scenarios by posting to the group's scenario path and parsing the JSON reply into a
 * list. The name given at construction outlives Reset, so a reused operation asks for the same
 * thing again with an emptied list.
 */
#include "service_plugin/Operations/Http/Scenario/OpListGroupScenario.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpListGroupScenario::CurrentVersion = QStringLiteral("2.0.0");

OpListGroupScenario::OpListGroupScenario(const QString& scenarioName)
    : ScenarioOperation(QStringLiteral("listscenario"), CurrentVersion, POST, kstr_MIME_FORM),
      m_name(scenarioName)
{
}

OpListGroupScenario::~OpListGroupScenario() = default;

void OpListGroupScenario::Reset()
{
    ScenarioOperation::Reset();
    m_scenarios.clear();
}

void OpListGroupScenario::Initialize(const AccessInfo& access, bool wait)
{
    ScenarioOperation::Initialize(access, wait);
    // Appending must follow the base call, which replaces the path: "Dam" gives
    // ".../scenario/Dam".
    if (!m_name.isEmpty()) {
        ConcatQueryString(m_name);
    }
}

void OpListGroupScenario::ParseReplyData(QNetworkReply* reply)
{
    ScenarioOperation::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_scenarios);
}

} // namespace kvo
