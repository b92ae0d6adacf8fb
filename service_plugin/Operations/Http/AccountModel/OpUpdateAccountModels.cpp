/*
 * Gives the update its name and version; POST, path, empty-list check and body are inherited from
 * OpManageAccountModels.
 */
#include "service_plugin/Operations/Http/AccountModel/OpUpdateAccountModels.h"

namespace kvo {

const QString OpUpdateAccountModels::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateAccountModels::OpUpdateAccountModels()
    : OpManageAccountModels(QStringLiteral("updateaccountmodels"), CurrentVersion)
{
}

OpUpdateAccountModels::~OpUpdateAccountModels() = default;

} // namespace kvo
