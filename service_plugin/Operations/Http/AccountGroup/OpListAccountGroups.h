#pragma once
// Lists the groups of the signed-in user's account: POST without body; the reply's groups land in
// the result, which every Reset empties.

#include "service_plugin/Operations/Http/AccountGroup/OpManageAccountGroups.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListAccountGroups : public OpManageAccountGroups
{
    Q_OBJECT
public:
    OpListAccountGroups();
    ~OpListAccountGroups() override;

    void Reset() override;
    const QList<AccountGroupInfo>& GetAccountGroups() const { return m_groups; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<AccountGroupInfo> m_groups;
};

} // namespace kvo
