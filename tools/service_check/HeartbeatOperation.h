#pragma once
// The service heartbeat ("/dev/heartbeat.py") as an operation of the request frame. The
// heartbeat needs nobody signed in, so its URL is the plain service URL of the host.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace ymrtools {

class HeartbeatOperation : public kvo::HttpOperation
{
public:
    HeartbeatOperation();

    void Initialize(const QString& serviceHost, bool wait);
    QUrl GetRequestUrl(bool withQuery) const override;
};

} // namespace ymrtools
