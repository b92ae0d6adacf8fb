#pragma once
// Builds the address of a model's preview image on the service's form endpoint; never executed.
// The caller takes GetRequestUrl(true) once, while the query is still empty, and appends
// GetPreviewUrl(model) for every model: the query items "ClientInfo" (the client information
// without tokens, kept from the first call) and "AccountModel" (the model object), each
// percent-encoded JSON.

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpGetModelPreview : public HttpOperation
{
    Q_OBJECT
public:
    OpGetModelPreview();
    ~OpGetModelPreview() override;

    using HttpOperation::Initialize;
    // Waits; the path stays the form endpoint's.
    void Initialize(const AccessInfo& access);
    QString GetPreviewUrl(const ModelInfo& model);

private:
    static const QString CurrentVersion;
    bool m_hasClientInfo = false;
};

} // namespace kvo
