/*
 * Runs the scenario requests of the service test suite, one operation object per request. What a
 * request is about (a name, a package file, a target or a local folder) goes into the operation's
 * constructor, while the access goes into Initialize, which has to come before the execution. All
 * requests pass through the local execute helper, which ties a failure to the request's own error
 * code. The package accessibility call sends no request itself but builds on the plain
 * accessibility call.
 */
#include "service_plugin/Managers/GroupScenarioManager.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpDeleteGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpGetScenarioResource.h"
#include "service_plugin/Operations/Http/Scenario/OpListGroupScenario.h"
#include "service_plugin/Operations/Http/Scenario/OpSetScenarioAccessibility.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

namespace {

// A failure raises code with the service's message, logged at the caller's line.
void execute(HttpOperation& op, ServiceErrorCode code, int line = __builtin_LINE())
{
    op.ExecuteOrThrow(logsrc::GroupScenarioManager, code, line);
}

} // namespace

GroupScenarioManager::GroupScenarioManager() = default;

GroupScenarioManager::~GroupScenarioManager() = default;

void GroupScenarioManager::ListGroupScenarios(QList<GroupScenarioInfo>& scenarios, const QString& name,
                                              const QString& pathTail)
{
    try {
        OpListGroupScenario op(name);
        op.Initialize(UnitTestManager::GetAccessInfo(), true);
        // An empty tail leaves the path the operation builds itself; only a given one overrides
        // it, and it must be set before execution.
        if (!pathTail.isEmpty()) {
            op.SetQueryString(pathTail);
        }
        execute(op, SEC_LIST_SCENARIOS);
        // Reached only when the request succeeded, so the caller's list keeps its old content on
        // failure.
        scenarios = op.GetGroupScenarios();
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupScenarioManager, __LINE__);
    }
}

void GroupScenarioManager::AddGroupScenario(const QString& packageFile, bool isPublic,
                                            const QString& pathTail)
{
    try {
        OpAddGroupScenario op(packageFile, isPublic);
        op.Initialize(UnitTestManager::GetAccessInfo(), true);
        if (!pathTail.isEmpty()) {
            op.SetQueryString(pathTail);
        }
        // Success is simply the absence of an exception; nothing of the service's answer is handed
        // back.
        execute(op, SEC_ADD_SCENARIO);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupScenarioManager, __LINE__);
    }
}

void GroupScenarioManager::DeleteGroupScenario(const QString& name)
{
    try {
        OpDeleteGroupScenario op(name);
        op.Initialize(UnitTestManager::GetAccessInfo(), true);
        execute(op, SEC_DELETE_SCENARIO);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupScenarioManager, __LINE__);
    }
}

void GroupScenarioManager::SetScenarioAccessibility(const AccessInfo& access, const QString& target,
                                                    bool isPublic)
{
    try {
        OpSetScenarioAccessibility op(target, isPublic);
        op.Initialize(access, true);
        execute(op, SEC_SCENARIO_ACCESSIBILITY);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupScenarioManager, __LINE__);
    }
}

void GroupScenarioManager::SetScenarioPackageAccessibility(const AccessInfo& access, const QString& name,
                                                           bool isPublic)
{
    // For the name "Demo" the first request targets "Demo/". With isPublic false a second one
    // opens "Demo/html/" again; with isPublic true one request is enough. No try block is needed,
    // since the called method already converts its failures.
    SetScenarioAccessibility(access, name + QLatin1Char('/'), isPublic);
    if (!isPublic) {
        // The package's web pages stay reachable when the package itself becomes private.
        SetScenarioAccessibility(access, name + QLatin1String("/html/"), true);
    }
}

void GroupScenarioManager::GetScenarioResource(const QString& resourcePath, const QString& localFolder)
{
    try {
        // The folder is fixed at construction and the resource path follows in Initialize. The
        // caller gets no data back, because the result of the call is the file below localFolder.
        OpGetScenarioResource op(localFolder);
        op.Initialize(UnitTestManager::GetAccessInfo(), true, resourcePath);
        execute(op, SEC_SCENARIO_RESOURCE);
    } catch (...) {
        ServiceException::Rethrow(logsrc::GroupScenarioManager, __LINE__);
    }
}

} // namespace kvo
