/*
 * Queries locks with a GET whose path decides between the whole list and a single lock.
 */
#include "service_plugin/Operations/Http/ModelLock/OpListModelLock.h"

namespace kvo {

const QString OpListModelLock::CurrentVersion = QStringLiteral("2.0.0");

OpListModelLock::OpListModelLock()
    : OpManageModelLock(QStringLiteral("listmodellock"), CurrentVersion, GET,
                        QStringLiteral("application/json"))
{
}

OpListModelLock::~OpListModelLock() = default;

void OpListModelLock::Initialize(const AccessInfo& access, bool wait, int modelId, const QString& lockId)
{
    OpManageModelLock::Initialize(access, wait, modelId);
    // An empty id leaves the path ending in "/lock", without a trailing slash, which addresses all
    // locks of the model.
    if (!lockId.isEmpty()) {
        SetPath(GetPath() + QLatin1Char('/') + lockId);
    }
}

} // namespace kvo
