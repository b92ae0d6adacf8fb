#pragma once
// Deletes resource records of a model: DELETE with the records.

#include "service_plugin/Operations/Http/ModelResource/OpManageModelResources.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteModelResources : public OpManageModelResources
{
    Q_OBJECT
public:
    OpDeleteModelResources();
    ~OpDeleteModelResources() override;

    using OpManageModelResources::Initialize;
    void Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
