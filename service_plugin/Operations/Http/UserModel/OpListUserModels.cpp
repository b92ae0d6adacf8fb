/*
 * Parses one reply into two lists, groups and models. The inherited Initialize prepares the
 * request, and Reset empties both lists together so they cannot come from different replies.
 */
#include "service_plugin/Operations/Http/UserModel/OpListUserModels.h"

#include "service_plugin/Common/JsonUtil.h"

namespace kvo {

OpListUserModels::OpListUserModels() = default;

OpListUserModels::~OpListUserModels() = default;

void OpListUserModels::Reset()
{
    OpManageUserModels::Reset();
    m_groups.clear();
    m_models.clear();
}

void OpListUserModels::ParseReplyData(QNetworkReply* reply)
{
    OpManageUserModels::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_groups, m_models);
}

} // namespace kvo
