/*
 * Extends the account request with a typed result: once the base class has processed the reply,
 * its JSON is converted into the account list.
 */
#include "service_plugin/Operations/Http/Account/OpListAccounts.h"

#include "service_plugin/Common/JsonUtil.h"

namespace kvo {

OpListAccounts::OpListAccounts() = default;

OpListAccounts::~OpListAccounts() = default;

void OpListAccounts::Reset()
{
    OpManageAccounts::Reset();
    m_accounts.clear();
}

void OpListAccounts::Initialize(const AccessInfo& access, bool wait, const QList<AccountInfo>& accounts,
                                bool adminOnly)
{
    OpManageAccounts::Initialize(access, wait, accounts, adminOnly);
}

void OpListAccounts::ParseReplyData(QNetworkReply* reply)
{
    // Emptied first, so if the base parsing throws, no accounts of an earlier reply remain.
    m_accounts.clear();
    OpManageAccounts::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_accounts);
}

} // namespace kvo
