/*
 * Asks the service for accounts with one request object per call. The single-account lookup is the
 * same listing narrowed to one id, so both share one path for requests and errors.
 */
#include "service_plugin/Managers/AccountManager.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Account/OpListAccounts.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

AccountManager::AccountManager() = default;

AccountManager::~AccountManager() = default;

void AccountManager::ListAccounts(const AccessInfo& access, const QList<AccountInfo>& accounts,
                                  QList<AccountInfo>& result, bool adminOnly)
{
    try {
        OpListAccounts op;
        op.Initialize(access, true, accounts, adminOnly);
        op.ExecuteOrThrow(logsrc::AccountManager, SEC_LIST_ACCOUNTS);
        // Assigned only after the request succeeded, so a failure leaves the caller's list as it
        // was.
        result = op.GetAccounts();
    } catch (...) {
        ServiceException::Rethrow(logsrc::AccountManager, __LINE__);
    }
}

AccountInfo AccountManager::GetAccount(const AccessInfo& access)
{
    try {
        // This record serves twice: as the filter for the listing and, when the listing comes back
        // empty, as the record that the name check below looks at.
        AccountInfo account;
        account.SetAccountId(access.GetAccountId());
        QList<AccountInfo> result;
        ListAccounts(access, QList<AccountInfo>() << account, result, false);
        if (!result.isEmpty()) {
            account = result.first();
        }
        // One check covers both cases: no account returned, and an account returned without a
        // name.
        if (account.GetAccountName().isEmpty()) {
            throw ServiceException(
                logsrc::AccountManager, __LINE__, SEC_ACCOUNT_MISSING,
                tr("The account, \"%1\", does not exist.").arg(access.GetAccountId()).toStdWString());
        }
        return account;
    } catch (...) {
        ServiceException::Rethrow(logsrc::AccountManager, __LINE__);
    }
}

} // namespace kvo
