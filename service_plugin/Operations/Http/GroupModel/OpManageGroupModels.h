#pragma once
// The group-model family: the models of one group of the signed-in user's account,
// "/api/account/@me/group/<group id>/model". Unsigned. The request object is written by
// SetRequestData: {["DiskSpaceCheckRequired": 1], ["ModelIds": [...]], ["ModelInfos": [...]],
// ["ResourceFilter": "..."]}, only the members that are set, "{}" with none.

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageGroupModels : public HttpOperation
{
    Q_OBJECT
public:
    OpManageGroupModels(const QString& name, const QString& version, HttpMethod method,
                        const QString& contentType);
    ~OpManageGroupModels() override;

    using HttpOperation::Initialize;
    // A group id below 1 throws 0x1003 "The account group ID is invalid." before anything changes;
    // otherwise the group-model path.
    void Initialize(const AccessInfo& access, bool wait, int groupId);
    // Waits; the request object with the ids.
    void Initialize(const AccessInfo& access, int groupId, const QList<int>& modelIds, bool diskSpaceCheck);
    // An empty list throws 0x101 "No group models are specified."; else the request object with
    // the models.
    void Initialize(const AccessInfo& access, bool wait, int groupId, const QList<ModelInfo>& models,
                    bool diskSpaceCheck);
    void SetRequestData(bool diskSpaceCheck, const QList<int>& modelIds, const QList<ModelInfo>& models,
                        const QString& resourceFilter);
};

} // namespace kvo
