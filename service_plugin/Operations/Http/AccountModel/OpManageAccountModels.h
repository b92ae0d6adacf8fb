#pragma once
// The account-model family: the models of the signed-in user's account, POST
// "/api/account/@me/model". Unsigned JSON.

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageAccountModels : public HttpOperation
{
    Q_OBJECT
public:
    // Always POST.
    OpManageAccountModels(const QString& name, const QString& version);
    ~OpManageAccountModels() override;

    using HttpOperation::Initialize;
    void Initialize(const AccessInfo& access, bool wait) override;
    // Updating: waits; the models as the model array (ModelId, ModelName, ModelDescription,
    // ModelDiskUsage, GroupId). An empty list throws 0x101 before the operation changes.
    void Initialize(const AccessInfo& access, const QList<ModelInfo>& models);
};

} // namespace kvo
