/*
 * Builds the requests of the model-resource operations: a derived class passes its name, version
 * and HTTP method, and gets the path and JSON body from here.
 */
#include "service_plugin/Operations/Http/ModelResource/OpManageModelResources.h"

#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageModelResources::OpManageModelResources(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, kstr_MIME_JSON, false)
{
}

OpManageModelResources::~OpManageModelResources() = default;

void OpManageModelResources::SetResourcePath(int modelId)
{
    // Model 42 gives "/api/account/@me/model/42/modelresource".
    SetPath(QStringLiteral("/api/account/%1/model/%2/modelresource").arg(kstr_SCOPE_ME).arg(modelId));
}

void OpManageModelResources::Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources)
{
    HttpOperation::Initialize(access, true);
    if (resources.isEmpty()) {
        return;
    }
    // Only the first record decides the address; records of another model would still go into the
    // body under this path.
    SetResourcePath(resources.first().GetModelId());
    QString body;
    ModelResourceInfo::ToJson(resources, body);
    AddPostData(body);
}

void OpManageModelResources::InitializeNotEmpty(const AccessInfo& access,
                                                const QList<ModelResourceInfo>& resources)
{
    if (resources.isEmpty()) {
        throw ServiceException(logsrc::OpManageModelResources, __LINE__, SEC_MISSING_INPUT,
                               tr("No model resources are specified.").toStdWString());
    }
    // The overload is not virtual, so this call stays in this class and does not come back to a
    // derived Initialize of the same signature.
    Initialize(access, resources);
}

} // namespace kvo
