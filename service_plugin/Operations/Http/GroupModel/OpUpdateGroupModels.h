#pragma once
// Updates models of a group: PUT {"ModelInfos": [...]}.

#include "service_plugin/Operations/Http/GroupModel/OpManageGroupModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpUpdateGroupModels : public OpManageGroupModels
{
    Q_OBJECT
public:
    OpUpdateGroupModels();
    ~OpUpdateGroupModels() override;

    using OpManageGroupModels::Initialize;
    // Without the disk-space check; an empty list throws 0x101.
    void Initialize(const AccessInfo& access, bool wait, int groupId, const QList<ModelInfo>& models);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
