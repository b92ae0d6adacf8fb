#pragma once
// Lists the groups of a user, only those where its role covers the given role when one is given
// ({"GroupUserRole": role}). The groups land in the result; every Reset empties it.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Operations/Http/UserGroup/OpManageUserGroups.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListUserGroups : public OpManageUserGroups
{
    Q_OBJECT
public:
    OpListUserGroups();
    ~OpListUserGroups() override;

    void Reset() override;
    using OpManageUserGroups::Initialize;
    void Initialize(const AccessInfo& access, int userId, const QString& role);
    const QList<AccountGroupInfo>& GetGroups() const { return m_groups; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    QList<AccountGroupInfo> m_groups;
};

} // namespace kvo
