#pragma once
// The group-user family: the members of one group, "/api/account/@me/group/<group id>/user".
// Unsigned JSON; every call waits.

#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageGroupUsers : public HttpOperation
{
    Q_OBJECT
public:
    OpManageGroupUsers(const QString& name, const QString& version, HttpMethod method);
    ~OpManageGroupUsers() override;

    using HttpOperation::Initialize;
    // A group id below 1 throws 0x1003 "The account group ID is invalid." before anything changes.
    void Initialize(const AccessInfo& access, int groupId);
    // The path, then the users (full objects, or only "GroupId" and "UserId" with idsOnly); an
    // empty list sends no body.
    void Initialize(const AccessInfo& access, int groupId, const QList<GroupUserInfo>& users, bool idsOnly);

protected:
    // One call serves the group of the first user: an empty list throws 0x101 "No group users are
    // specified." before anything changes.
    void InitializeForFirstGroup(const AccessInfo& access, const QList<GroupUserInfo>& users, bool idsOnly);
};

} // namespace kvo
