/*
 * Sends the family's group request as PUT; the path and the body of groups come from
 * OpManageAccountGroups.
 */
#include "service_plugin/Operations/Http/AccountGroup/OpAddAccountGroups.h"

namespace kvo {

const QString OpAddAccountGroups::CurrentVersion = QStringLiteral("2.0.0");

OpAddAccountGroups::OpAddAccountGroups()
    : OpManageAccountGroups(QStringLiteral("addaccountgroups"), CurrentVersion, PUT)
{
}

OpAddAccountGroups::~OpAddAccountGroups() = default;

} // namespace kvo
