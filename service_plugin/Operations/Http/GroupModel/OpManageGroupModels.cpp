/*
 * Builds the path and the JSON request object for calls on the models of one group. The overload
 * that takes just the group id checks it, resets the operation and sets the path; the other two go
 * through it and then write the body with SetRequestData. Both input checks come before the reset,
 * so a rejected call leaves the previous state as it was.
 */
#include "service_plugin/Operations/Http/GroupModel/OpManageGroupModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonText.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageGroupModels::OpManageGroupModels(const QString& name, const QString& version, HttpMethod method,
                                         const QString& contentType)
    : HttpOperation(name, version, method, contentType, false)
{
}

OpManageGroupModels::~OpManageGroupModels() = default;

void OpManageGroupModels::Initialize(const AccessInfo& access, bool wait, int groupId)
{
    if (groupId < 1) {
        throw ServiceException(logsrc::OpManageGroupModels, __LINE__, SEC_INVALID_GROUP_ID,
                               tr("The account group ID is invalid.").toStdWString());
    }
    HttpOperation::Initialize(access, wait);
    // Group 7 gives "/api/account/@me/group/7/model".
    SetPath(QStringLiteral("/api/account/%1/group/%2/model").arg(kstr_SCOPE_ME).arg(groupId));
}

void OpManageGroupModels::Initialize(const AccessInfo& access, int groupId, const QList<int>& modelIds,
                                     bool diskSpaceCheck)
{
    Initialize(access, true, groupId);
    SetRequestData(diskSpaceCheck, modelIds, QList<ModelInfo>(), QString());
}

void OpManageGroupModels::Initialize(const AccessInfo& access, bool wait, int groupId,
                                     const QList<ModelInfo>& models, bool diskSpaceCheck)
{
    // Tested here because SetRequestData would leave out an empty list without complaint and the
    // request would go out with no models.
    if (models.isEmpty()) {
        throw ServiceException(logsrc::OpManageGroupModels, __LINE__, SEC_MISSING_INPUT,
                               tr("No group models are specified.").toStdWString());
    }
    Initialize(access, wait, groupId);
    SetRequestData(diskSpaceCheck, QList<int>(), models, QString());
}

void OpManageGroupModels::SetRequestData(bool diskSpaceCheck, const QList<int>& modelIds,
                                         const QList<ModelInfo>& models, const QString& resourceFilter)
{
    // Members are collected first and joined afterwards, so one that is left out leaves no stray
    // comma. The disk check alone gives {"DiskSpaceCheckRequired": 1}; a second member follows
    // after a comma.
    QStringList members;
    if (diskSpaceCheck) {
        members << QStringLiteral("\"DiskSpaceCheckRequired\": 1");
    }
    if (!modelIds.isEmpty()) {
        QString ids;
        JsonUtil::ToJson(modelIds, ids);
        members << QStringLiteral("\"ModelIds\": ") + ids;
    }
    if (!models.isEmpty()) {
        QString list;
        JsonUtil::ToJson(models, list);
        members << QStringLiteral("\"ModelInfos\": ") + list;
    }
    if (!resourceFilter.isEmpty()) {
        // The filter is plain text and must be quoted as a JSON string, while the two lists above
        // arrive as finished JSON.
        members << QStringLiteral("\"ResourceFilter\": ") + JsonText::Quote(resourceFilter);
    }
    AddPostData(QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}'));
}

} // namespace kvo
