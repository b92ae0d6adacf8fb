#pragma once
// Adds users to the account: PUT with the account-user objects.

#include "service_plugin/Operations/Http/AccountUser/OpManageAccountUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpAddAccountUsers : public OpManageAccountUsers
{
    Q_OBJECT
public:
    OpAddAccountUsers();
    ~OpAddAccountUsers() override;

    using OpManageAccountUsers::Initialize;
    // Waits; an empty list throws 0x101 "No account users are specified." before anything changes.
    void Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
