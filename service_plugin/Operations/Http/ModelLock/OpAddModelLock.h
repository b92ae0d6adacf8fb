#pragma once
// Takes a lock on a model: POST to the lock path with "ModelId", "ExpirationDate" (UTC,
// "yyyy-MM-ddTHH:mm:ss") and "LockType" ("W" or "R"); the reply names the lock.

#include "service_plugin/Operations/Http/ModelLock/OpManageModelLock.h"

#include <QDateTime>

namespace kvo {

class YMR_SERVICE_EXPORT OpAddModelLock : public OpManageModelLock
{
    Q_OBJECT
public:
    OpAddModelLock();
    ~OpAddModelLock() override;

    using OpManageModelLock::Initialize;
    virtual void Initialize(const AccessInfo& access, bool wait, int modelId, const QDateTime& expiration,
                            const QString& lockType);
    // After a successful Execute: the reply's "LockId" as text; empty when it has none.
    QString GetLockId();

private:
    static const QString CurrentVersion;
};

} // namespace kvo
