/*
 * Changes account users with POST, leaving the check, path and body to the family's
 * InitializeNotEmpty.
 */
#include "service_plugin/Operations/Http/AccountUser/OpUpdateAccountUsers.h"

namespace kvo {

const QString OpUpdateAccountUsers::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateAccountUsers::OpUpdateAccountUsers()
    : OpManageAccountUsers(QStringLiteral("updateaccountusers"), CurrentVersion, POST)
{
}

OpUpdateAccountUsers::~OpUpdateAccountUsers() = default;

void OpUpdateAccountUsers::Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users)
{
    // False sends the account-user objects, since ids alone would carry no changes.
    InitializeNotEmpty(access, users, false);
}

} // namespace kvo
