#pragma once
// The scenario accessibility test set ("Scenarios accessibility", TKQ-5961): an uploaded private
// scenario is made readable to anyone signed in, and an unknown scenario is refused.

#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtScenarioAccessibility : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtScenarioAccessibility();
    ~UtScenarioAccessibility() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    QString m_package;
    QString m_scenario;
    bool m_uploaded = false;
};

} // namespace kvo
