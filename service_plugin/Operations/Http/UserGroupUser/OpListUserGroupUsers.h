#pragma once
// Lists the group memberships of a user, only those of groups holding a model of the given name
// when one is given ({"ModelName": name}). The memberships land in the result; every Reset
// empties it.

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Operations/Http/UserGroupUser/OpManageUserGroupUsers.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListUserGroupUsers : public OpManageUserGroupUsers
{
    Q_OBJECT
public:
    OpListUserGroupUsers();
    ~OpListUserGroupUsers() override;

    void Reset() override;
    using OpManageUserGroupUsers::Initialize;
    void Initialize(const AccessInfo& access, const AccountUserInfo& user, const QString& modelName);
    const QList<GroupUserInfo>& GetGroupUsers() const { return m_users; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    QList<GroupUserInfo> m_users;
};

} // namespace kvo
