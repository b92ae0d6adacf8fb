/*
 * Sets up an unsigned GET for a fixed path and builds its URL from the service host alone.
 * Initialize must run first, because GetRequestUrl reads the host and path stored there.
 */
#include "tools/service_check/HeartbeatOperation.h"

namespace ymrtools {

HeartbeatOperation::HeartbeatOperation()
    : kvo::HttpOperation(QStringLiteral("heartbeat"), QStringLiteral("2.0.0"), GET,
                         QStringLiteral("text/plain"), false)
{
}

void HeartbeatOperation::Initialize(const QString& serviceHost, bool wait)
{
    kvo::AccessInfo access;
    access.SetServiceHost(serviceHost);
    kvo::HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/dev/heartbeat.py"));
}

QUrl HeartbeatOperation::GetRequestUrl(bool) const
{
    QUrl url = kvo::AccessInfo::ServiceUrl(GetAccessInfo().GetServiceHost());
    // An invalid URL goes back without a path.
    if (url.isValid()) {
        url.setPath(GetPath());
    }
    return url;
}

} // namespace ymrtools
