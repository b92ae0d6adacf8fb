#pragma once
// The account family: the accounts that the signed-in user reaches, POST "/api/account" with the
// accounts object {["AdminFlag": 1], ["AccountIdList": ["<id>", ...]]}, sent in every case (an
// empty object when neither is set). Unsigned JSON.

#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageAccounts : public HttpOperation
{
    Q_OBJECT
public:
    // Built as "listaccounts", POST.
    OpManageAccounts();
    ~OpManageAccounts() override;

    using HttpOperation::Initialize;
    // Path "/api/account".
    void Initialize(const AccessInfo& access, bool wait) override;
    // The path, then the accounts object: AdminFlag when adminOnly, AccountIdList of the accounts'
    // non-empty AccountIds in order when there are any.
    virtual void Initialize(const AccessInfo& access, bool wait, const QList<AccountInfo>& accounts,
                            bool adminOnly);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
