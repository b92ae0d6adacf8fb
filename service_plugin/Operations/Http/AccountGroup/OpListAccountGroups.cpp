/*
 * Fetches the account's groups with POST on the family path and keeps them until the next Reset.
 */
#include "service_plugin/Operations/Http/AccountGroup/OpListAccountGroups.h"

namespace kvo {

const QString OpListAccountGroups::CurrentVersion = QStringLiteral("2.0.0");

OpListAccountGroups::OpListAccountGroups()
    : OpManageAccountGroups(QStringLiteral("listaccountgroups"), CurrentVersion, POST)
{
}

OpListAccountGroups::~OpListAccountGroups() = default;

void OpListAccountGroups::Reset()
{
    OpManageAccountGroups::Reset();
    m_groups.clear();
}

void OpListAccountGroups::ParseReplyData(QNetworkReply* reply)
{
    OpManageAccountGroups::ParseReplyData(reply);
    // The text comes from the operation itself, not from the reply argument, so the base parse
    // goes first.
    AccountGroupInfo::FromJson(GetReplyDataAsString(true), m_groups);
}

} // namespace kvo
