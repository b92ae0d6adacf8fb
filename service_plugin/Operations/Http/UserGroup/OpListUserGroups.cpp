/*
 * Asks for a user's groups and parses the reply into a list. The base builds the path; this class
 * adds the optional role filter and the parsing.
 */
#include "service_plugin/Operations/Http/UserGroup/OpListUserGroups.h"

#include "service_plugin/Common/JsonUtil.h"

namespace kvo {

OpListUserGroups::OpListUserGroups() = default;

OpListUserGroups::~OpListUserGroups() = default;

void OpListUserGroups::Reset()
{
    OpManageUserGroups::Reset();
    m_groups.clear();
}

void OpListUserGroups::Initialize(const AccessInfo& access, int userId, const QString& role)
{
    OpManageUserGroups::Initialize(access, userId);
    // An empty role adds no post data here, so no filter is sent.
    if (!role.isEmpty()) {
        AddPostData(JsonUtil::MakeJsonObject(QStringLiteral("GroupUserRole"), role, true));
    }
}

void OpListUserGroups::ParseReplyData(QNetworkReply* reply)
{
    OpManageUserGroups::ParseReplyData(reply);
    AccountGroupInfo::FromJson(GetReplyDataAsString(true), m_groups);
}

} // namespace kvo
