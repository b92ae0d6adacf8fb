/*
 * Deletes a scenario by its name, which the constructor keeps until Initialize adds it to the
 * request.
 */
#include "service_plugin/Operations/Http/Scenario/OpDeleteGroupScenario.h"

#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpDeleteGroupScenario::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteGroupScenario::OpDeleteGroupScenario(const QString& scenarioName)
    : ScenarioOperation(QStringLiteral("deletescenario"), CurrentVersion, DELETE, kstr_MIME_FORM),
      m_name(scenarioName)
{
}

OpDeleteGroupScenario::~OpDeleteGroupScenario() = default;

void OpDeleteGroupScenario::Initialize(const AccessInfo& access, bool wait)
{
    // The base goes first: the name is appended to the path it sets up.
    ScenarioOperation::Initialize(access, wait);
    ConcatQueryString(m_name);
}

} // namespace kvo
