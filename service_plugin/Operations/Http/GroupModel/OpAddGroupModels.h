#pragma once
// Creates models in a group: POST {"DiskSpaceCheckRequired": 1, "ModelInfos": [...]}; the service
// refuses a full account. The models as the service created them land in the result.

#include "service_plugin/Operations/Http/GroupModel/OpManageGroupModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpAddGroupModels : public OpManageGroupModels
{
    Q_OBJECT
public:
    OpAddGroupModels();
    ~OpAddGroupModels() override;

    void Reset() override;
    using OpManageGroupModels::Initialize;
    // Waits, with the disk-space check; an empty list throws 0x101.
    void Initialize(const AccessInfo& access, int groupId, const QList<ModelInfo>& models);
    const QList<ModelInfo>& GetModels() const { return m_models; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<ModelInfo> m_models;
};

} // namespace kvo
