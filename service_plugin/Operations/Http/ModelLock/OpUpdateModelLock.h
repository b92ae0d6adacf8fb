#pragma once
// Renews a lock: PUT to the lock path and "/<lock id>" (a bare "/" for an empty id) with the new
// "ExpirationDate".

#include "service_plugin/Operations/Http/ModelLock/OpManageModelLock.h"

#include <QDateTime>

namespace kvo {

class YMR_SERVICE_EXPORT OpUpdateModelLock : public OpManageModelLock
{
    Q_OBJECT
public:
    OpUpdateModelLock();
    ~OpUpdateModelLock() override;

    using OpManageModelLock::Initialize;
    virtual void Initialize(const AccessInfo& access, bool wait, int modelId, const QString& lockId,
                            const QDateTime& expiration);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
