#pragma once
// Blocking wrappers of the signed scenario calls, for the built-in service test suite. Listing,
// upload, deletion and resource download go to the test run's access (UnitTestManager); the
// accessibility calls take theirs. An access without a group fails with 0x1003 before anything is
// sent; a refused request raises the call's code (0x1504 list, 0x1505 upload, 0x1506 delete,
// 0x1507 accessibility, 0x1508 resource) with the service's message. No state; caller's thread.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/GroupScenarioInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QObject>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT GroupScenarioManager : public QObject
{
    Q_OBJECT
public:
    GroupScenarioManager();
    ~GroupScenarioManager() override;

    // scenarios becomes the group's scenarios (of that name when one is given). A pathTail
    // replaces the whole path after "/api/account/".
    static void ListGroupScenarios(QList<GroupScenarioInfo>& scenarios, const QString& name,
                                   const QString& pathTail);
    static void AddGroupScenario(const QString& packageFile, bool isPublic, const QString& pathTail);
    // The path always ends with "/" and the name, also for an empty name.
    static void DeleteGroupScenario(const QString& name);
    static void SetScenarioAccessibility(const AccessInfo& access, const QString& target, bool isPublic);
    // "<name>/" gets the access level; a package made private keeps "<name>/html/" public (a
    // second request). A failure of the first request stops before the second.
    static void SetScenarioPackageAccessibility(const AccessInfo& access, const QString& name, bool isPublic);
    // resourcePath: what follows "/api/account/" (account id, "/group/", group id, "/scenario/",
    // the scenario's file). The bytes are written below localFolder at the scenario's relative
    // path; a path that would leave the folder is refused (0x1508) and nothing is written.
    static void GetScenarioResource(const QString& resourcePath, const QString& localFolder);
};

} // namespace kvo
