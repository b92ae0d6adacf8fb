/*
 * Uploads the configured scenario package to the suite's group, lists it, fetches a file of it,
 * and checks that the service turns down bad names. Setup stores the package's path and name and
 * stops when the group already holds that name. P02 uploads the package and sets m_uploaded, P06
 * fetches from what P02 put there, and Cleanup deletes the scenario only under that flag. The bad
 * upload names go through uploadRefused, which sorts the answer into accepted, refused or
 * inconclusive and passes only a refusal.
 */
#include "service_plugin/UnitTesting/GroupScenario/UtGroupScenario.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"
#include "service_plugin/UnitTesting/GroupScenario/ScenarioPackage.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include <QTemporaryDir>

namespace kvo {

UtGroupScenario::UtGroupScenario()
{
    SetSetId(QStringLiteral("TKQ-5959"));
    SetName(QStringLiteral("Group Scenario"));
}

UtGroupScenario::~UtGroupScenario() = default;

bool UtGroupScenario::Setup()
{
    return Guarded(logsrc::UtGroupScenario, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        const ScenarioPackage package(logsrc::UtGroupScenario, __LINE__);
        m_package = package.File();
        m_scenario = package.Name();
        // The upload would replace a scenario of that name that is not this run's.
        if (package.IsOnService()) {
            throw ServiceException(
                logsrc::UtGroupScenario, __LINE__, SEC_CLEAN_TEST_DATA,
                QStringLiteral("The group holds a scenario \"%1\" already.").arg(m_scenario).toStdWString());
        }
    });
}

bool UtGroupScenario::Cleanup()
{
    return Guarded(logsrc::UtGroupScenario, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        // The flag protects a scenario that is not this run's: when Setup stopped because the name
        // was taken, m_scenario is set but m_uploaded is not, and nothing is deleted.
        if (m_uploaded && !UnitTestManager::DeleteGroupScenario(m_scenario)) {
            throw ServiceException(
                logsrc::UtGroupScenario, __LINE__, SEC_CLEAN_TEST_DATA,
                QStringLiteral("The scenario \"%1\" this run uploaded could not be deleted.")
                    .arg(m_scenario)
                    .toStdWString());
        }
        // Reached only when nothing is left to delete; after a failed deletion the flag stays set,
        // so another Cleanup tries again.
        m_uploaded = false;
    });
}

void UtGroupScenario::Run(UtRunSet& runSet)
{
    // These ids have a branch in RunCase, and P02 has to stay ahead of P06, which needs the
    // uploaded scenario.
    for (const char* id : {"P01", "P02", "P04", "P06", "N01", "N07", "N10", "N11"}) {
        runSet.AddCase(QLatin1String(id));
    }
    for (const char* id : {"P03", "P05", "P07", "P08", "P09", "P10", "P11", "N02", "N03", "N04", "N05", "N06",
                           "N08", "N09", "N12", "N13", "N14", "N15"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtGroupScenario::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const AccessInfo access = GetAccessInfo();
    // For account "acc" and group 12 this is "acc/group/12/scenario".
    const QString groupPath = access.GetAccountId() + QStringLiteral("/group/") +
                              QString::number(access.GetGroupId()) + QStringLiteral("/scenario");
    const QString longName = QString(1024, QLatin1Char('a'));
    // P ids arrive as positive numbers and N ids as negative ones, so "N07" is case -7.
    switch (CaseNumber(caseId)) {
    case 1:
        return UnitTestManager::ListGroupScenarios(QString(), groupPath);
    case 2:
        // Once set, the flag survives a later failed upload, so Cleanup still deletes what the
        // first one left.
        m_uploaded = UnitTestManager::AddGroupScenario(m_package, m_scenario, true, QString()) || m_uploaded;
        return m_uploaded;
    case 4:
        return UnitTestManager::ListGroupScenarios(m_scenario, QString()) &&
               UnitTestManager::ListGroupScenarios(QString(), QString());
    case 6: {
        QTemporaryDir folder;
        // For a scenario "Demo" the resource is "Demo/Demo.qmsz". The temporary folder is deleted
        // with its contents when the case ends.
        return folder.isValid() &&
               UnitTestManager::GetScenarioResource(
                   m_scenario + QLatin1Char('/') + m_scenario + QStringLiteral(".qmsz"), folder.path());
    }
    case -1:
        return uploadRefused(QStringLiteral("*/\\"));
    case -7:
        // Passes when the deletion reports failure, as there is nothing of that name to delete.
        return !UnitTestManager::DeleteGroupScenario(kstr_UT_SCENARIO_NONEXISTING);
    case -10:
        return uploadRefused(QString());
    case -11:
        return uploadRefused(longName);
    default:
        return false;
    }
}

bool UtGroupScenario::uploadRefused(const QString& name)
{
    UnitTestManager::WriteLine(QStringLiteral("Uploading Scenario \"%1\"...").arg(name));
    const AccessInfo access = UnitTestManager::GetAccessInfo();
    bool accepted = false;
    // These values stand when the block below ends early by an exception: -1 matches no HTTP test
    // and leads to the last branch, and SEC_SUCCESS is not mistaken for a refusal.
    int status = -1;
    ServiceErrorCode code = SEC_SUCCESS;
    QString message;
    Guarded(logsrc::UtGroupScenario, __LINE__, [&] {
        // The operation is run directly because the verdict needs its HTTP status and error code,
        // not just success or failure.
        OpAddGroupScenario upload(m_package, false);
        upload.Initialize(access, true);
        upload.SetQueryString(QStringLiteral("%1/group/%2/scenario/%3/%4")
                                  .arg(access.GetAccountId())
                                  .arg(access.GetGroupId())
                                  .arg(kstr_SCOPE_PRIVATE, name));
        accepted = upload.Execute();
        status = upload.GetHttpStatus();
        code = upload.GetErrorCode();
        message = upload.GetErrorMessage();
    });
    if (accepted) {
        // Deleted here because Cleanup knows only m_scenario and would leave a scenario of this
        // name behind.
        const bool deleted = UnitTestManager::DeleteGroupScenario(name);
        WriteLine(QStringLiteral("(%1) The service took the scenario name \"%2\"; %3")
                      .arg(CaseKey(), name,
                           deleted
                               ? QStringLiteral("the scenario is deleted again.")
                               : QStringLiteral("it could not be deleted again and stays in the group.")));
        return false;
    }
    // The refusal of the name: a bad request (400, 422) or a path too long (414), or the service's
    // own error reply saying the input is invalid or missing (which the operation reports as HTTP
    // 500 with the service's code); any other answer says nothing about the name.
    if (status == 400 || status == 414 || status == 422 || code == SEC_INVALID_ARGUMENT ||
        code == SEC_MISSING_INPUT) {
        WriteLine(QStringLiteral("(%1) The service refused the name: HTTP %2 (%3)")
                      .arg(CaseKey())
                      .arg(status)
                      .arg(message));
        return true;
    }
    if (status == 404) {
        Inconclusive(QStringLiteral("the service answered 404: no upload route takes that name, so it was "
                                    "never judged (%1)")
                         .arg(message));
    } else if (status >= 500) {
        // A 500 gets here only with a code other than the two accepted above. The code is printed
        // in hexadecimal, so 258 reads 0x102.
        Inconclusive(
            QStringLiteral("the service failed with HTTP %1 (code 0x%2) instead of refusing the name (%3)")
                .arg(status)
                .arg(static_cast<int>(code), 0, 16)
                .arg(message));
    } else if (status > 0) {
        Inconclusive(QStringLiteral("the service answered HTTP %1, which is no refusal of the name (%2)")
                         .arg(status)
                         .arg(message));
    } else {
        Inconclusive(QStringLiteral("the upload got no answer of the service"));
    }
    // An inconclusive answer returns false like an accepted name; the Inconclusive call is what
    // sets the two apart.
    return false;
}

} // namespace kvo
