#pragma once
// Releases a lock: DELETE of the lock path and "/<lock id>", with the empty document as body. Note the
// argument order: lock id before model id.

#include "service_plugin/Operations/Http/ModelLock/OpManageModelLock.h"

#include <QDateTime>

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteModelLock : public OpManageModelLock
{
    Q_OBJECT
public:
    OpDeleteModelLock();
    ~OpDeleteModelLock() override;

    using OpManageModelLock::Initialize;
    virtual void Initialize(const AccessInfo& access, bool wait, const QString& lockId, int modelId);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
