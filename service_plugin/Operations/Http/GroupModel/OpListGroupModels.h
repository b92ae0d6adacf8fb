#pragma once
// Lists the models of a group: POST with the request object (filter, ids, disk check). The reply's
// models land in the result in the service's order; every Reset empties it.

#include "service_plugin/Operations/Http/GroupModel/OpManageGroupModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListGroupModels : public OpManageGroupModels
{
    Q_OBJECT
public:
    OpListGroupModels();
    ~OpListGroupModels() override;

    void Reset() override;
    using OpManageGroupModels::Initialize;
    // The group-model path, then the request object with the filter only ("{}" without one).
    void Initialize(const AccessInfo& access, bool wait, int groupId, const QString& resourceFilter);
    const QList<ModelInfo>& GetModels() const { return m_models; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<ModelInfo> m_models;
};

} // namespace kvo
