/*
 * Checks that the account can be fetched. Setup and Cleanup both switch to the Admin user, and Run
 * hands the access to UnitTestManager before running its single case.
 */
#include "service_plugin/UnitTesting/Account/UtAccount.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtAccount::UtAccount()
{
    SetSetId(QStringLiteral("TKQ-6320"));
    SetName(QStringLiteral("Account"));
}

UtAccount::~UtAccount() = default;

bool UtAccount::Setup()
{
    return Guarded(logsrc::UtAccount, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

bool UtAccount::Cleanup()
{
    return Guarded(logsrc::UtAccount, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

void UtAccount::Run(UtRunSet& runSet)
{
    UnitTestManager::SetAccessInfo(GetAccessInfo());
    runSet.AddCase(QStringLiteral("P01"));
    RunListed(runSet);
}

bool UtAccount::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    if (CaseNumber(caseId) == 1) {
        // An account without an id counts as not found, so the case fails.
        return !UnitTestManager::GetAccount(GetAccessInfo()).GetAccountId().isEmpty();
    }
    // An unknown case id fails instead of passing unnoticed.
    return false;
}

} // namespace kvo
