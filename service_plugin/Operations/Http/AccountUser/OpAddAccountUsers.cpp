/*
 * Adds account users with PUT, leaving the check, path and body to the family's
 * InitializeNotEmpty.
 */
#include "service_plugin/Operations/Http/AccountUser/OpAddAccountUsers.h"

namespace kvo {

const QString OpAddAccountUsers::CurrentVersion = QStringLiteral("2.0.0");

OpAddAccountUsers::OpAddAccountUsers()
    : OpManageAccountUsers(QStringLiteral("addaccountusers"), CurrentVersion, PUT)
{
}

OpAddAccountUsers::~OpAddAccountUsers() = default;

void OpAddAccountUsers::Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users)
{
    // False sends the account-user objects, not just their ids.
    InitializeNotEmpty(access, users, false);
}

} // namespace kvo
