#pragma once
// Lists the members of a group: POST without body, or with the array of the UserIds asked for.
// The members land in the result; every Reset empties it.

#include "service_plugin/Operations/Http/GroupUser/OpManageGroupUsers.h"

#include "service_plugin/Common/AccountGroupInfo.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListGroupUsers : public OpManageGroupUsers
{
    Q_OBJECT
public:
    OpListGroupUsers();
    ~OpListGroupUsers() override;

    void Reset() override;
    using OpManageGroupUsers::Initialize;
    // The path for the group; with users, the array of their UserIds, each of which must belong
    // to the group (else 0x1003 "The account group ID is invalid.", the path set by then).
    void Initialize(const AccessInfo& access, const AccountGroupInfo& group,
                    const QList<GroupUserInfo>& users);
    const QList<GroupUserInfo>& GetGroupUsers() const { return m_users; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<GroupUserInfo> m_users;
};

} // namespace kvo
