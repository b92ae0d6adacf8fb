/*
 * Asks for a user's group memberships and parses the JSON reply into a list. The base checks the
 * user and builds the path; the model filter is added afterwards.
 */
#include "service_plugin/Operations/Http/UserGroupUser/OpListUserGroupUsers.h"

#include "service_plugin/Common/JsonUtil.h"

namespace kvo {

OpListUserGroupUsers::OpListUserGroupUsers() = default;

OpListUserGroupUsers::~OpListUserGroupUsers() = default;

void OpListUserGroupUsers::Reset()
{
    OpManageUserGroupUsers::Reset();
    m_users.clear();
}

void OpListUserGroupUsers::Initialize(const AccessInfo& access, const AccountUserInfo& user,
                                      const QString& modelName)
{
    // Only the id of the user record is used. An id below 1 throws here, before the filter is
    // added.
    OpManageUserGroupUsers::Initialize(access, user.GetUserId());
    if (!modelName.isEmpty()) {
        AddPostData(JsonUtil::MakeJsonObject(QStringLiteral("ModelName"), modelName, true));
    }
}

void OpListUserGroupUsers::ParseReplyData(QNetworkReply* reply)
{
    OpManageUserGroupUsers::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_users);
}

} // namespace kvo
