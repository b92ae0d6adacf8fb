/*
 * Sends groups to the family path with POST, as the listing does, but with the changed groups as
 * body.
 */
#include "service_plugin/Operations/Http/AccountGroup/OpUpdateAccountGroups.h"

namespace kvo {

const QString OpUpdateAccountGroups::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateAccountGroups::OpUpdateAccountGroups()
    : OpManageAccountGroups(QStringLiteral("updateaccountgroups"), CurrentVersion, POST)
{
}

OpUpdateAccountGroups::~OpUpdateAccountGroups() = default;

} // namespace kvo
