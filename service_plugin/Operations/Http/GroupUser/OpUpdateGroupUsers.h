#pragma once
// Changes memberships in the group of the first user: POST with the full group-user objects.

#include "service_plugin/Operations/Http/GroupUser/OpManageGroupUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpUpdateGroupUsers : public OpManageGroupUsers
{
    Q_OBJECT
public:
    OpUpdateGroupUsers();
    ~OpUpdateGroupUsers() override;

    using OpManageGroupUsers::Initialize;
    void Initialize(const AccessInfo& access, const QList<GroupUserInfo>& users);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
