#pragma once
// Creates models in their groups through the service's form endpoint "/base/core/service.py":
// POST application/x-www-form-urlencoded with the fields "ClientInfo" (the client information
// without the access tokens, as JSON) and "AccountModels" (the model array), in this order.

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpCreateAccountModels : public HttpOperation
{
    Q_OBJECT
public:
    OpCreateAccountModels();
    ~OpCreateAccountModels() override;

    using HttpOperation::Initialize;
    // Waits. An empty list throws 0x101 "No account models are specified." before anything changes.
    void Initialize(const AccessInfo& access, const QList<ModelInfo>& models);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
