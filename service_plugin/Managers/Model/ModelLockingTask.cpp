/*
 * Renews a lock from a background thread, one request per DoWork call. The lock manager has to set
 * the interval and call Initialize before the thread starts, because DoWork reads both without a
 * mutex. A failed request leaves DoWork as an exception.
 */
#include "service_plugin/Managers/Model/ModelLockingTask.h"

#include "service_plugin/Operations/Http/ModelLock/OpUpdateModelLock.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QDateTime>

namespace kvo {

ModelLockingTask::ModelLockingTask() = default;

// The base's destructor waits for a running thread, whose work still reads the members.
ModelLockingTask::~ModelLockingTask()
{
    if (isRunning()) {
        // This wait has no time limit, unlike the lock manager's 5 seconds, so destroying the last
        // reference can block until a running request ends.
        SetStopRequested(true);
        wait();
    }
}

void ModelLockingTask::Initialize(const AccessInfo& access, const QString& lockId, int modelId)
{
    ConcurrentTask::Initialize();
    m_access = access;
    m_lockId = lockId;
    m_modelId = modelId;
}

void ModelLockingTask::DoWork()
{
    if (HasException()) {
        return;
    }
    OpUpdateModelLock op;
    // Computed anew for each renewal: with the manager's interval of 60 the lock is extended to
    // 120 seconds from now, which leaves 60 seconds of reserve after the next renewal is due.
    const QDateTime expiry = QDateTime::currentDateTime().addSecs(GetInterval() + 60).toUTC();
    op.Initialize(m_access, true, m_modelId, m_lockId, expiry);
    if (!op.Execute()) {
        // The message reaches the model flows; the log keeps the real cause for the support.
        KVO_LOG_WARN(logsrc::ModelLockingTask,
                     QStringLiteral("Lock renewal failed (HTTP %1, network error %2): %3")
                         .arg(op.GetHttpStatus())
                         .arg(static_cast<int>(op.GetError()))
                         .arg(op.GetErrorMessage())
                         .toStdWString());
        throw ServiceException(
            logsrc::ModelLockingTask, __LINE__, op.GetErrorCode(),
            QCoreApplication::translate("kvo::ModelLockingTask", "The model locking operation failed.\n\n%1")
                .arg(op.GetErrorMessage(), 0, QLatin1Char(' '))
                .toStdWString());
    }
}

} // namespace kvo
