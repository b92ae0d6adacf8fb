/*
 * Releases one lock by extending the model's lock path with the lock id.
 */
#include "service_plugin/Operations/Http/ModelLock/OpDeleteModelLock.h"

namespace kvo {

const QString OpDeleteModelLock::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteModelLock::OpDeleteModelLock()
    : OpManageModelLock(QStringLiteral("deletemodellock"), CurrentVersion, DELETE,
                        QStringLiteral("application/json"))
{
}

OpDeleteModelLock::~OpDeleteModelLock() = default;

void OpDeleteModelLock::Initialize(const AccessInfo& access, bool wait, const QString& lockId, int modelId)
{
    OpManageModelLock::Initialize(access, wait, modelId);
    // Needs the path just set by the base call: account 7, model 12 and lock "ab" give
    // "/api/account/7/model/12/lock/ab".
    SetPath(GetPath() + QLatin1Char('/') + lockId);
}

} // namespace kvo
