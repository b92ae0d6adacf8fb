/*
 * Resolves the configured scenario package once, on construction, so that an existing object
 * stands for a file that was there, and compares its name with the group's scenarios on request.
 */
#include "service_plugin/UnitTesting/GroupScenario/ScenarioPackage.h"

#include "service_plugin/Common/GroupScenarioInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupScenarioManager.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"

#include <QFileInfo>

namespace kvo {

ScenarioPackage::ScenarioPackage(const LogSource& source, int line)
    : m_file(UnitTestConfig::ScenarioPackage())
{
    const QFileInfo info(m_file);
    // A folder at that path is rejected as well, since isFile() holds for files only.
    if (m_file.isEmpty() || !info.isFile()) {
        throw ServiceException(source, line, SEC_INVALID_ARGUMENT,
                               QStringLiteral("The scenario package of the tests is missing (ServiceTests/"
                                              "ScenarioPackage: \"%1\").")
                                   .arg(m_file)
                                   .toStdWString());
    }
    // Only the last suffix is dropped: "a.b.qmsz" gives "a.b".
    m_name = info.completeBaseName();
}

bool ScenarioPackage::IsOnService() const
{
    QList<GroupScenarioInfo> scenarios;
    GroupScenarioManager::ListGroupScenarios(scenarios, m_name, QString());
    for (const GroupScenarioInfo& scenario : scenarios) {
        // The name is compared again, exactly, so a scenario that the listing returns for a merely
        // similar name does not count.
        if (scenario.GetName() == m_name) {
            return true;
        }
    }
    return false;
}

} // namespace kvo
