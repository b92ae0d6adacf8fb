#pragma once
// Keeps one model lock alive: every interval its work renews the lock on the service
// ("updatemodellock") with an expiry of interval + 60 seconds ahead. The first failed renewal
// ends the thread with a ServiceException (the service's error code, or 65535 when it gave none)
// that the model flows find before their next file; no renewal is tried after it, so the lock
// then expires on the service.
//
// Created and configured by the lock manager (SetInterval, Initialize), held in a shared pointer
// by the scoped lock and the transfers that check it.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/Task/ConcurrentTask.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ModelLockingTask : public ConcurrentTask
{
public:
    ModelLockingTask();
    ~ModelLockingTask() override;

    using ConcurrentTask::Initialize;
    virtual void Initialize(const AccessInfo& access, const QString& lockId, int modelId);

    const QString& GetLockId() const { return m_lockId; }
    int GetModelId() const { return m_modelId; }

protected:
    void DoWork() override;

private:
    AccessInfo m_access;
    QString m_lockId;
    int m_modelId = 0;
};

} // namespace kvo
