#include "service_plugin/Common/UnitTestManager.h"

#include <QMutex>
#include <QMutexLocker>

namespace kvo {

namespace {

QMutex& mutex()
{
    static QMutex m;
    return m;
}

AccessInfo& access()
{
    static AccessInfo a;
    return a;
}

} // namespace

void UnitTestManager::SetAccessInfo(const AccessInfo& value)
{
    QMutexLocker lock(&mutex());
    access() = value;
}

AccessInfo UnitTestManager::GetAccessInfo()
{
    QMutexLocker lock(&mutex());
    return access();
}

} // namespace kvo
