#pragma once
// Deletes models of a group: DELETE {"ModelIds": [...]}.

#include "service_plugin/Operations/Http/GroupModel/OpManageGroupModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteGroupModels : public OpManageGroupModels
{
    Q_OBJECT
public:
    OpDeleteGroupModels();
    ~OpDeleteGroupModels() override;

    using OpManageGroupModels::Initialize;
    // Waits; an empty list throws 0x101 "No group models are specified." before anything changes.
    void Initialize(const AccessInfo& access, int groupId, const QList<int>& modelIds);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
