#pragma once
// Deletes users of the account: DELETE with the array of their UserIds.

#include "service_plugin/Operations/Http/AccountUser/OpManageAccountUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteAccountUsers : public OpManageAccountUsers
{
    Q_OBJECT
public:
    OpDeleteAccountUsers();
    ~OpDeleteAccountUsers() override;

    using OpManageAccountUsers::Initialize;
    // Waits; an empty list throws 0x101 "No account users are specified." before anything changes.
    void Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
