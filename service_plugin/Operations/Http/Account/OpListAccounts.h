#pragma once
// Lists the accounts that the signed-in user reaches (OpManageAccounts); the reply's accounts land
// in the result, which every Reset empties.

#include "service_plugin/Operations/Http/Account/OpManageAccounts.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListAccounts : public OpManageAccounts
{
    Q_OBJECT
public:
    OpListAccounts();
    ~OpListAccounts() override;

    void Reset() override;
    using OpManageAccounts::Initialize;
    void Initialize(const AccessInfo& access, bool wait, const QList<AccountInfo>& accounts,
                    bool adminOnly) override;

    const QList<AccountInfo>& GetAccounts() const { return m_accounts; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    QList<AccountInfo> m_accounts;
};

} // namespace kvo
