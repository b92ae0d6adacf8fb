/*
 * Creates a lock by filling the inherited JSON document, which is turned into bytes only when the
 * request goes out, and reads the new lock's id from the stored reply.
 */
#include "service_plugin/Operations/Http/ModelLock/OpAddModelLock.h"

#include "service_plugin/Common/ServiceUtil.h"

namespace kvo {

const QString OpAddModelLock::CurrentVersion = QStringLiteral("2.0.0");

OpAddModelLock::OpAddModelLock()
    : OpManageModelLock(QStringLiteral("addmodellock"), CurrentVersion, POST,
                        QStringLiteral("application/json"))
{
}

OpAddModelLock::~OpAddModelLock() = default;

void OpAddModelLock::Initialize(const AccessInfo& access, bool wait, int modelId, const QDateTime& expiration,
                                const QString& lockType)
{
    // Must run first: it replaces the document with an empty one, so keys set earlier would be
    // lost.
    OpManageModelLock::Initialize(access, wait, modelId);
    Body()[L"ModelId"] = modelId;
    Body()[L"ExpirationDate"] =
        ServiceUtil::QDateTimeToIso8061(expiration, QStringLiteral("T")).toStdWString();
    Body()[L"LockType"] = lockType.toStdWString();
}

QString OpAddModelLock::GetLockId()
{
    // Parsed again on each call; a reply that is not JSON throws ServiceException here.
    const QVariant id = GetJsonDataMap().value(QStringLiteral("LockId"));
    return id.isValid() ? id.toString() : QString();
}

} // namespace kvo
