#pragma once
// The group scenario test set ("Group Scenario", TKQ-5959): scenario packages of the suite's group
// are listed, uploaded and read, and bad names and unknown scenarios are refused. The package is the
// test configuration's (UnitTestConfig::ScenarioPackage); its base name is the scenario's name.
// The bad names (N01, N10, N11) go to the upload's own route, so that only the service's refusal
// of the name passes (HTTP 400, 414 or 422, or its error reply that the input is invalid); any
// other answer (404 for a name that no route takes, a service failure) or none leaves the case
// inconclusive, and a name the service accepts fails the case and is deleted.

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
    // The package uploaded as a private scenario of that name; true when the service refuses the
    // name. One it takes is deleted again, and the line says whether that worked.
    bool uploadRefused(const QString& name);

    QString m_package;
    QString m_scenario;
    bool m_uploaded = false;
};

} // namespace kvo
