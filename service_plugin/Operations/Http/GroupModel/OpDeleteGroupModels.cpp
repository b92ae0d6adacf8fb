/*
 * Deletes models from a group by their ids. Initialize checks the list and leaves the rest of the
 * request to the family's overload for ids.
 */
#include "service_plugin/Operations/Http/GroupModel/OpDeleteGroupModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpDeleteGroupModels::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteGroupModels::OpDeleteGroupModels()
    : OpManageGroupModels(QStringLiteral("deletegroupmodels"), CurrentVersion, DELETE, kstr_MIME_JSON)
{
}

OpDeleteGroupModels::~OpDeleteGroupModels() = default;

void OpDeleteGroupModels::Initialize(const AccessInfo& access, int groupId, const QList<int>& modelIds)
{
    // Checked here, ahead of the family's Initialize, so that the exception carries this class's
    // log source and message.
    if (modelIds.isEmpty()) {
        throw ServiceException(logsrc::OpDeleteGroupModels, __LINE__, SEC_MISSING_INPUT,
                               tr("No group models are specified.").toStdWString());
    }
    OpManageGroupModels::Initialize(access, groupId, modelIds, false);
}

} // namespace kvo
