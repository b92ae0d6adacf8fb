/*
 * Deletes account users with DELETE, leaving the check, path and body to InitializeNotEmpty.
 */
#include "service_plugin/Operations/Http/AccountUser/OpDeleteAccountUsers.h"

namespace kvo {

const QString OpDeleteAccountUsers::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteAccountUsers::OpDeleteAccountUsers()
    : OpManageAccountUsers(QStringLiteral("deleteaccountusers"), CurrentVersion, DELETE)
{
}

OpDeleteAccountUsers::~OpDeleteAccountUsers() = default;

void OpDeleteAccountUsers::Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users)
{
    // True reduces each user to its UserId; the entries' other fields are not sent.
    InitializeNotEmpty(access, users, true);
}

} // namespace kvo
