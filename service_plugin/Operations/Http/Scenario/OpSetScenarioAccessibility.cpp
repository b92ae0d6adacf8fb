/*
 * Changes who may read one scenario by putting a short text to a path that names it. Name and
 * choice are fixed at construction; Initialize builds the path and GetRequestData supplies the
 * body.
 */
#include "service_plugin/Operations/Http/Scenario/OpSetScenarioAccessibility.h"

#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpSetScenarioAccessibility::CurrentVersion = QStringLiteral("2.0.0");

OpSetScenarioAccessibility::OpSetScenarioAccessibility(const QString& scenarioName, bool isPublic)
    : ScenarioOperation(QStringLiteral("setscenarioaccessibility"), CurrentVersion, PUT, kstr_MIME_TEXT),
      m_name(scenarioName), m_public(isPublic)
{
}

OpSetScenarioAccessibility::~OpSetScenarioAccessibility() = default;

void OpSetScenarioAccessibility::Initialize(const AccessInfo& access, bool wait)
{
    ScenarioOperation::Initialize(access, wait);
    // The base has just set the path afresh, so repeated calls do not pile up suffixes: "Dam"
    // gives ".../scenario/accessibility/Dam".
    ConcatQueryString(QStringLiteral("accessibility/") + m_name);
}

QByteArray OpSetScenarioAccessibility::GetRequestData() const
{
    return m_public ? QByteArrayLiteral("public-read") : QByteArrayLiteral("bucket-owner-full-control");
}

} // namespace kvo
