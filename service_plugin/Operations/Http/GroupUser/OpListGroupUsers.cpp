/*
 * Asks for the members of one group, either all or a chosen few, and keeps the answer as a list.
 * Initialize sets the path through the base and adds a body just when users are given. The reply
 * is converted after the base has accepted it.
 */
#include "service_plugin/Operations/Http/GroupUser/OpListGroupUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpListGroupUsers::CurrentVersion = QStringLiteral("2.0.0");

OpListGroupUsers::OpListGroupUsers()
    : OpManageGroupUsers(QStringLiteral("listgroupusers"), CurrentVersion, POST)
{
}

OpListGroupUsers::~OpListGroupUsers() = default;

void OpListGroupUsers::Reset()
{
    OpManageGroupUsers::Reset();
    m_users.clear();
}

void OpListGroupUsers::Initialize(const AccessInfo& access, const AccountGroupInfo& group,
                                  const QList<GroupUserInfo>& users)
{
    OpManageGroupUsers::Initialize(access, group.GetGroupId());
    // No users means the whole group is wanted, so the request goes without a body.
    if (users.isEmpty()) {
        return;
    }
    QList<int> ids;
    for (const GroupUserInfo& user : users) {
        // One foreign user rejects the whole call; the body is added after the loop, so no partial
        // id array is set.
        if (user.GetGroupId() != group.GetGroupId()) {
            throw ServiceException(logsrc::OpListGroupUsers, __LINE__, SEC_INVALID_GROUP_ID,
                                   tr("The account group ID is invalid.").toStdWString());
        }
        ids.append(user.GetUserId());
    }
    QString body;
    JsonUtil::ToJson(ids, body);
    AddPostData(body);
}

void OpListGroupUsers::ParseReplyData(QNetworkReply* reply)
{
    // Must come first: it reads the bytes that GetReplyJson works on and throws on a failed reply.
    OpManageGroupUsers::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_users);
}

} // namespace kvo
