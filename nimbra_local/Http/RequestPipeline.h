#pragma once
// The road of every request through the service, in order:
//   1. admin routes ("/admin/...") answer only loopback callers with the admin token (else 403)
//      and are neither faulted nor logged;
//   2. a matching fault switch applies (delay, drop, expired session, or its own answer);
//   3. the route is looked up: an unknown path is 404 (HTML form), a known path with another
//      method 405;
//   4. routes that need a caller identify it: 401 challenge when anonymous or the session is
//      unknown or expired, 403 for a refused signature, 400 for a malformed client-info header;
//   5. routes that take JSON parse the body: malformed text is 400 and the handler never runs;
//   6. the handler runs; an exception it throws becomes a 500 JSON error.
// Every request but the admin ones ends in one request-log entry with its status (0 when
// dropped). Thread-safe: the server's workers call it at once.

#include "nimbra_local/Http/ServiceReply.h"
#include "nimbra_local/Http/ServiceRequest.h"

namespace nimbra {

class Router;
struct ServiceContext;

class RequestPipeline
{
public:
    RequestPipeline(ServiceContext& context, const Router& router);

    void Handle(ServiceRequest& request, ServiceReply& reply);

private:
    bool admitAdmin(const ServiceRequest& request, ServiceReply& reply) const;
    // True when the fault answered the request.
    bool applyFault(ServiceRequest& request, ServiceReply& reply);
    void route(ServiceRequest& request, ServiceReply& reply);
    void log(const ServiceRequest& request, const ServiceReply& reply);

    ServiceContext& m_context;
    const Router& m_router;
};

} // namespace nimbra
