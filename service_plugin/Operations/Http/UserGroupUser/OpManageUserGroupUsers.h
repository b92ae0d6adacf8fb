#pragma once
// The group memberships of one user in the signed-in user's account:
// POST "/api/account/@me/user/<user id>/groupuser". Unsigned JSON; waits.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageUserGroupUsers : public HttpOperation
{
    Q_OBJECT
public:
    // "listusergroupusers", POST.
    OpManageUserGroupUsers();
    ~OpManageUserGroupUsers() override;

    using HttpOperation::Initialize;
    // A user id below 1 throws 0x1103 "The user ID is invalid." before anything changes.
    void Initialize(const AccessInfo& access, int userId);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
