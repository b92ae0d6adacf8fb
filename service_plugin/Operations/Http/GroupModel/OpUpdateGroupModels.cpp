/*
 * Sends changed models of a group as a PUT; the group id check, the path and the body all come
 * from the base.
 */
#include "service_plugin/Operations/Http/GroupModel/OpUpdateGroupModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

namespace kvo {

const QString OpUpdateGroupModels::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateGroupModels::OpUpdateGroupModels()
    : OpManageGroupModels(QStringLiteral("updategroupmodels"), CurrentVersion, PUT, kstr_MIME_JSON)
{
}

OpUpdateGroupModels::~OpUpdateGroupModels() = default;

void OpUpdateGroupModels::Initialize(const AccessInfo& access, bool wait, int groupId,
                                     const QList<ModelInfo>& models)
{
    // With false the member "DiskSpaceCheckRequired" is left out of the body rather than sent as
    // 0.
    OpManageGroupModels::Initialize(access, wait, groupId, models, false);
}

} // namespace kvo
