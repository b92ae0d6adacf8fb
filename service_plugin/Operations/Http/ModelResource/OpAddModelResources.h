#pragma once
// Adds resource records of a model: PUT with the records (an existing name is replaced).

#include "service_plugin/Operations/Http/ModelResource/OpManageModelResources.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpAddModelResources : public OpManageModelResources
{
    Q_OBJECT
public:
    OpAddModelResources();
    ~OpAddModelResources() override;

    using OpManageModelResources::Initialize;
    void Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
