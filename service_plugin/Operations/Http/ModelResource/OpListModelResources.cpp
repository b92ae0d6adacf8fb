/*
 * Requests one model's records by id alone and turns the reply text into a list that callers read
 * after the call.
 */
#include "service_plugin/Operations/Http/ModelResource/OpListModelResources.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpListModelResources::CurrentVersion = QStringLiteral("2.0.0");

OpListModelResources::OpListModelResources()
    : OpManageModelResources(QStringLiteral("listmodelresources"), CurrentVersion, POST)
{
}

OpListModelResources::~OpListModelResources() = default;

void OpListModelResources::Reset()
{
    OpManageModelResources::Reset();
    m_resources.clear();
}

void OpListModelResources::Initialize(const AccessInfo& access, bool wait, int modelId)
{
    // HttpOperation's overload is called directly because the inherited one for record lists would
    // set no path for an empty list.
    HttpOperation::Initialize(access, wait);
    SetResourcePath(modelId);
}

void OpListModelResources::ParseReplyData(QNetworkReply* reply)
{
    OpManageModelResources::ParseReplyData(reply);
    ModelResourceInfo::FromJson(GetReplyDataAsString(true), m_resources);
}

} // namespace kvo
