#pragma once
// The model-resource family: the resource records of one model (a folder of terrain textures
// and its date), "/api/account/@me/model/<model id>/modelresource". Unsigned JSON.

#include "service_plugin/Common/ModelResourceInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageModelResources : public HttpOperation
{
    Q_OBJECT
public:
    OpManageModelResources(const QString& name, const QString& version, HttpMethod method);
    ~OpManageModelResources() override;

    using HttpOperation::Initialize;
    // Waits. With resources: the path of the first resource's model and the records as an array
    // (one call serves one model); without: neither path nor body.
    void Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources);

protected:
    // The path of the model's records.
    void SetResourcePath(int modelId);
    // The overload above after a check: an empty list throws 0x101 "No model resources are
    // specified." before anything changes.
    void InitializeNotEmpty(const AccessInfo& access, const QList<ModelResourceInfo>& resources);
};

} // namespace kvo
