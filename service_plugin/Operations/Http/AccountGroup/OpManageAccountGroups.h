#pragma once
// The account-group family: the groups of the signed-in user's account, "/api/account/@me/group".
// Unsigned JSON. The argument overloads wait for the reply and throw ServiceException 0x101 on an
// empty list of groups before the operation changes.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageAccountGroups : public HttpOperation
{
    Q_OBJECT
public:
    OpManageAccountGroups(const QString& name, const QString& version, HttpMethod method);
    ~OpManageAccountGroups() override;

    using HttpOperation::Initialize;
    void Initialize(const AccessInfo& access, bool wait) override;
    // Adding and updating: the groups as written by AccountGroupInfo::ToJson.
    void Initialize(const AccessInfo& access, const QList<AccountGroupInfo>& groups);
    // Deleting: the group ids as a JSON array; an empty list sends no body.
    void Initialize(const AccessInfo& access, const QList<int>& groupIds);
};

} // namespace kvo
