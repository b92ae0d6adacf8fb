/*
 * Sends the family's group request as DELETE; the inherited overload for QList<int> sets the path
 * and writes the ids.
 */
#include "service_plugin/Operations/Http/AccountGroup/OpDeleteAccountGroups.h"

namespace kvo {

const QString OpDeleteAccountGroups::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteAccountGroups::OpDeleteAccountGroups()
    : OpManageAccountGroups(QStringLiteral("deleteaccountgroups"), CurrentVersion, DELETE)
{
}

OpDeleteAccountGroups::~OpDeleteAccountGroups() = default;

} // namespace kvo
