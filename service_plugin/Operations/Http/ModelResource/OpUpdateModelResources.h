#pragma once
// Changes resource records of a model: POST with the records.

#include "service_plugin/Operations/Http/ModelResource/OpManageModelResources.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpUpdateModelResources : public OpManageModelResources
{
    Q_OBJECT
public:
    OpUpdateModelResources();
    ~OpUpdateModelResources() override;

    using OpManageModelResources::Initialize;
    void Initialize(const AccessInfo& access, const QList<ModelResourceInfo>& resources);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
