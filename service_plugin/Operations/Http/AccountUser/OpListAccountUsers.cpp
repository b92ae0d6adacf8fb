/*
 * Fetches account users with POST and keeps them until the next Reset. The Initialize overload
 * decides whose records are requested: the signed-in user's own or those of the account.
 */
#include "service_plugin/Operations/Http/AccountUser/OpListAccountUsers.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpListAccountUsers::CurrentVersion = QStringLiteral("2.0.0");

OpListAccountUsers::OpListAccountUsers()
    : OpManageAccountUsers(QStringLiteral("listaccountusers"), CurrentVersion, POST)
{
}

OpListAccountUsers::~OpListAccountUsers() = default;

void OpListAccountUsers::Reset()
{
    OpManageAccountUsers::Reset();
    m_users.clear();
}

void OpListAccountUsers::Initialize(const AccessInfo& access, bool wait)
{
    // Skips the family's Initialize, whose path would be replaced by the next statement anyway.
    HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/api/account/%1/user/%2").arg(kstr_SCOPE_ME, kstr_SCOPE_ME));
}

void OpListAccountUsers::ParseReplyData(QNetworkReply* reply)
{
    OpManageAccountUsers::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_users);
}

} // namespace kvo
