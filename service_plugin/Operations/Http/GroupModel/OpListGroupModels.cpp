/*
 * Asks the service for the models of one group and keeps the answer as a list. Initialize lets the
 * base check the group id and set the path, then writes a body that holds at most the filter. Both
 * Initialize and Execute run Reset, so the list holds the models of the latest reply.
 */
#include "service_plugin/Operations/Http/GroupModel/OpListGroupModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpListGroupModels::CurrentVersion = QStringLiteral("2.0.0");

OpListGroupModels::OpListGroupModels()
    : OpManageGroupModels(QStringLiteral("listgroupmodels"), CurrentVersion, POST, kstr_MIME_JSON)
{
}

OpListGroupModels::~OpListGroupModels() = default;

void OpListGroupModels::Reset()
{
    OpManageGroupModels::Reset();
    m_models.clear();
}

void OpListGroupModels::Initialize(const AccessInfo& access, bool wait, int groupId,
                                   const QString& resourceFilter)
{
    OpManageGroupModels::Initialize(access, wait, groupId);
    SetRequestData(false, QList<int>(), QList<ModelInfo>(), resourceFilter);
}

void OpListGroupModels::ParseReplyData(QNetworkReply* reply)
{
    // The base throws on a failed reply, so the list then stays empty as Reset left it.
    OpManageGroupModels::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_models, false);
}

} // namespace kvo
