#pragma once
// The account-user family: the users of the signed-in user's account, "/api/account/@me/user".
// Unsigned JSON.

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageAccountUsers : public HttpOperation
{
    Q_OBJECT
public:
    OpManageAccountUsers(const QString& name, const QString& version, HttpMethod method);
    ~OpManageAccountUsers() override;

    using HttpOperation::Initialize;
    void Initialize(const AccessInfo& access, bool wait) override;
    // Waits, on the family path whatever the class. No users: no body; else the array of their
    // UserIds (idsOnly) or of the account-user objects.
    void Initialize(const AccessInfo& access, const QList<AccountUserInfo>& users, bool idsOnly);

protected:
    // The overload above after a check: an empty list throws 0x101 "No account users are
    // specified." before the operation changes.
    void InitializeNotEmpty(const AccessInfo& access, const QList<AccountUserInfo>& users, bool idsOnly);
};

} // namespace kvo
