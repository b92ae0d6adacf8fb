#pragma once
// Lists the groups and models of a user: the reply object's "Groups" and "Models" land in the two
// results; every Reset empties both.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/UserModel/OpManageUserModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListUserModels : public OpManageUserModels
{
    Q_OBJECT
public:
    OpListUserModels();
    ~OpListUserModels() override;

    void Reset() override;
    const QList<AccountGroupInfo>& GetGroups() const { return m_groups; }
    const QList<ModelInfo>& GetModels() const { return m_models; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    QList<AccountGroupInfo> m_groups;
    QList<ModelInfo> m_models;
};

} // namespace kvo
