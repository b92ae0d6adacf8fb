#pragma once
// Reads the locks of a model, or one lock when an id is given. Nothing in the plug-in calls it.

#include "service_plugin/Operations/Http/ModelLock/OpManageModelLock.h"

#include <QDateTime>

namespace kvo {

class YMR_SERVICE_EXPORT OpListModelLock : public OpManageModelLock
{
    Q_OBJECT
public:
    OpListModelLock();
    ~OpListModelLock() override;

    using OpManageModelLock::Initialize;
    virtual void Initialize(const AccessInfo& access, bool wait, int modelId, const QString& lockId);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
