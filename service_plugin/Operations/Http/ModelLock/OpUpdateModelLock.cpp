/*
 * Extends a lock's lifetime by sending a new expiration date to the path of that lock.
 */
#include "service_plugin/Operations/Http/ModelLock/OpUpdateModelLock.h"

#include "service_plugin/Common/ServiceUtil.h"

namespace kvo {

const QString OpUpdateModelLock::CurrentVersion = QStringLiteral("2.0.0");

OpUpdateModelLock::OpUpdateModelLock()
    : OpManageModelLock(QStringLiteral("updatemodellock"), CurrentVersion, PUT,
                        QStringLiteral("application/json"))
{
}

OpUpdateModelLock::~OpUpdateModelLock() = default;

void OpUpdateModelLock::Initialize(const AccessInfo& access, bool wait, int modelId, const QString& lockId,
                                   const QDateTime& expiration)
{
    // Resets both path and document, so the id and the date have to follow it; on a reused
    // operation the id is therefore not appended twice.
    OpManageModelLock::Initialize(access, wait, modelId);
    SetPath(GetPath() + QLatin1Char('/') + lockId);
    Body()[L"ExpirationDate"] =
        ServiceUtil::QDateTimeToIso8061(expiration, QStringLiteral("T")).toStdWString();
}

} // namespace kvo
