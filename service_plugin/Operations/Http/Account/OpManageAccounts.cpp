/*
 * Prepares the POST request that asks the service for accounts. The short Initialize sets access
 * and path; the longer one builds on it and adds a JSON body that narrows the request.
 */
#include "service_plugin/Operations/Http/Account/OpManageAccounts.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpManageAccounts::CurrentVersion = QStringLiteral("2.0.0");

OpManageAccounts::OpManageAccounts()
    : HttpOperation(QStringLiteral("listaccounts"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpManageAccounts::~OpManageAccounts() = default;

void OpManageAccounts::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/api/account"));
}

void OpManageAccounts::Initialize(const AccessInfo& access, bool wait, const QList<AccountInfo>& accounts,
                                  bool adminOnly)
{
    Initialize(access, wait);
    QStringList ids;
    for (const AccountInfo& account : accounts) {
        // Accounts without an id are dropped; if none is left, the body is the same as for an
        // empty list.
        if (!account.GetAccountId().isEmpty()) {
            ids.append(account.GetAccountId());
        }
    }
    // The comma is needed only when both members are present. With neither the body is {}, with
    // the flag alone {"AdminFlag": 1}, and with ids alone it holds just AccountIdList.
    QString body = QStringLiteral("{");
    if (adminOnly) {
        body += QStringLiteral("\"AdminFlag\": 1");
        if (!ids.isEmpty()) {
            body += QLatin1Char(',');
        }
    }
    if (!ids.isEmpty()) {
        QString list;
        JsonUtil::ToJson(ids, list);
        body += QStringLiteral("\"AccountIdList\": ") + list;
    }
    body += QLatin1Char('}');
    AddPostData(body);
}

} // namespace kvo
