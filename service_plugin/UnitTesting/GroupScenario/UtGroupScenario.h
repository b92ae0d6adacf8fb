#pragma once
// The group scenario test set ("Group Scenario", TKQ-5959): scenario packages of the suite's group
// are listed, uploaded and read, and bad names and unknown scenarios are refused. The package is the
// test configuration's (UnitTestConfig::ScenarioPackage); its base name is the scenario's name.

#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtGroupScenario : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtGroupScenario();
    ~UtGroupScenario() override;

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
