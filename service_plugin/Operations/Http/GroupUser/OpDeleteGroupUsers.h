#pragma once
// Removes users from the group of the first user: DELETE with objects of "GroupId" and "UserId".

#include "service_plugin/Operations/Http/GroupUser/OpManageGroupUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteGroupUsers : public OpManageGroupUsers
{
    Q_OBJECT
public:
    OpDeleteGroupUsers();
    ~OpDeleteGroupUsers() override;

    using OpManageGroupUsers::Initialize;
    void Initialize(const AccessInfo& access, const QList<GroupUserInfo>& users);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
