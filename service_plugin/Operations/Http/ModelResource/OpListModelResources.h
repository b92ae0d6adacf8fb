#pragma once
// Lists the resource records of a model: POST without body; they land in the result, which
// every Reset empties.

#include "service_plugin/Operations/Http/ModelResource/OpManageModelResources.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListModelResources : public OpManageModelResources
{
    Q_OBJECT
public:
    OpListModelResources();
    ~OpListModelResources() override;

    void Reset() override;
    using OpManageModelResources::Initialize;
    // The records of the model; the id is not checked.
    void Initialize(const AccessInfo& access, bool wait, int modelId);
    const QList<ModelResourceInfo>& GetModelResources() const { return m_resources; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<ModelResourceInfo> m_resources;
};

} // namespace kvo
