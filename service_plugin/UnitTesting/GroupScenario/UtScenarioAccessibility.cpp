/*
 * Flips the access of one uploaded scenario. Setup uploads the configured package and leaves its
 * name in m_scenario, from which RunCase builds the path it asks the service to open up.
 * m_uploaded carries the result of the upload to Cleanup, so a Setup that stopped earlier leaves
 * nothing to delete.
 */
#include "service_plugin/UnitTesting/GroupScenario/UtScenarioAccessibility.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/UnitTesting/GroupScenario/ScenarioPackage.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtScenarioAccessibility::UtScenarioAccessibility()
{
    SetSetId(QStringLiteral("TKQ-5961"));
    SetName(QStringLiteral("Scenarios accessibility"));
}

UtScenarioAccessibility::~UtScenarioAccessibility() = default;

bool UtScenarioAccessibility::Setup()
{
    return Guarded(logsrc::UtScenarioAccessibility, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        const ScenarioPackage package(logsrc::UtScenarioAccessibility, __LINE__);
        m_package = package.File();
        m_scenario = package.Name();
        // A scenario of that name from elsewhere stops Setup before the upload. m_uploaded then
        // stays false, and Cleanup does not delete a scenario that this run did not make.
        if (package.IsOnService()) {
            throw ServiceException(
                logsrc::UtScenarioAccessibility, __LINE__, SEC_CLEAN_TEST_DATA,
                QStringLiteral("The group holds a scenario \"%1\" already.").arg(m_scenario).toStdWString());
        }
        m_uploaded = UnitTestManager::AddGroupScenario(m_package, m_scenario, false, QString());
    });
}

bool UtScenarioAccessibility::Cleanup()
{
    return Guarded(logsrc::UtScenarioAccessibility, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        if (m_uploaded) {
            UnitTestManager::DeleteGroupScenario(m_scenario);
        }
    });
}

void UtScenarioAccessibility::Run(UtRunSet& runSet)
{
    for (const char* id : {"P05", "P06", "N05"}) {
        runSet.AddCase(QLatin1String(id));
    }
    for (const char* id :
         {"P01", "P02", "P03", "P04", "P07", "P08", "P09", "P10", "P11", "N01", "N02", "N03", "N04", "N06"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtScenarioAccessibility::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (CaseNumber(caseId)) {
    // P05 and P06 send the same request, with the scenario's name and a trailing slash as the
    // path.
    case 5:
    case 6:
        return UnitTestManager::SetScenarioAccessibility(m_scenario + QLatin1Char('/'));
    // N05 inverts the result: it passes when the call for the unknown name returns false.
    case -5:
        return !UnitTestManager::SetScenarioAccessibility(kstr_UT_SCENARIO_NONEXISTING + QLatin1Char('/'));
    default:
        return false;
    }
}

} // namespace kvo
