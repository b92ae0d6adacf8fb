/*
 * Creates models in a group and keeps the models that the reply returns until the next Reset.
 * Path, body and empty-list check come from OpManageGroupModels.
 */
#include "service_plugin/Operations/Http/GroupModel/OpAddGroupModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpAddGroupModels::CurrentVersion = QStringLiteral("2.0.0");

OpAddGroupModels::OpAddGroupModels()
    : OpManageGroupModels(QStringLiteral("addgroupmodels"), CurrentVersion, POST, kstr_MIME_JSON)
{
}

OpAddGroupModels::~OpAddGroupModels() = default;

void OpAddGroupModels::Reset()
{
    OpManageGroupModels::Reset();
    m_models.clear();
}

void OpAddGroupModels::Initialize(const AccessInfo& access, int groupId, const QList<ModelInfo>& models)
{
    // The first true is the wait flag, the last one requests the disk-space check.
    OpManageGroupModels::Initialize(access, true, groupId, models, true);
}

void OpAddGroupModels::ParseReplyData(QNetworkReply* reply)
{
    OpManageGroupModels::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_models, false);
}

} // namespace kvo
