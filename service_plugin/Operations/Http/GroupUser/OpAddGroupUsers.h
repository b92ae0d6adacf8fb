#pragma once
// Adds users to the group of the first user: PUT with the full group-user objects.

#include "service_plugin/Operations/Http/GroupUser/OpManageGroupUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpAddGroupUsers : public OpManageGroupUsers
{
    Q_OBJECT
public:
    OpAddGroupUsers();
    ~OpAddGroupUsers() override;

    using OpManageGroupUsers::Initialize;
    void Initialize(const AccessInfo& access, const QList<GroupUserInfo>& users);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
