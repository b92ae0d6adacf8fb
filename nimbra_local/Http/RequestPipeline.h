#pragma once
// The road of every request through the service, in order:
//   1. admin routes ("/admin/...") answer only loopback callers with the admin token (else 403)
//      and are neither faulted nor logged;
//   2. a matching fault switch applies (delay, drop, expired session, or its own answer);
//   3. the route is looked up: an unknown path is 404 (HTML form), a known path with another
//      method 405;
//   4. routes that need a caller identify it: 401 challenge when anonymous or the session is
//      unknown or expired, 403 for a refused signature, 400 for a malformed client-info header;
//   5. the body is read, only now and within the route's limit (413 beyond it): into memory, or
//      into a file for routes that take files; a request answered before this step has its body
//      read and thrown away when its caller is known, and otherwise at most 64 KB of it, so no
//      caller's body is kept before the caller is known. Bodies of callers not known (anonymous
//      routes, refusals) are read by at most kAnonymousBodyReaders workers at once: beyond them an
//      anonymous route answers 503 and a refusal leaves the body unread, closing the connection;
//   6. routes that take JSON parse the body: malformed text is 400 and the handler never runs;
//   7. the handler runs; an exception it throws becomes a 500 JSON error.
// Every request but the admin ones ends in one request-log entry with its status (0 when
// dropped). Thread-safe: the server's workers call it at once.

#include "nimbra_local/Http/ServiceReply.h"
#include "nimbra_local/Http/ServiceRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace nimbra {

class Router;
struct Route;
struct ServiceContext;

// A request's body as it arrives from the connection, read at most once.
class BodySource
{
public:
    virtual ~BodySource();
    // The length the request announces: 0 without a body, -1 when not known ahead (chunked).
    virtual int64_t Announced() const = 0;
    // Gives the body's pieces to sink in order; false when the connection failed or sink
    // returned false.
    virtual bool Read(const std::function<bool(const char*, size_t)>& sink) = 0;
};

// Body limits in bytes: routes open to anonymous callers, routes that take the body in memory,
// routes that take it into a file.
constexpr int64_t kAnonymousBodyLimit = int64_t(64) << 10;
constexpr int64_t kMemoryBodyLimit = int64_t(8) << 20;
constexpr int64_t kFileBodyLimit = int64_t(1) << 30;
// How many workers may wait for bodies of callers that are not known: a quarter of them, so that
// slow anonymous senders never take the workers the others need.
constexpr int kAnonymousBodyReaders = 64;

// How much of a known caller's body the service reads and throws away when it answers without
// using it (so the connection can carry the next request): what a route that takes files takes,
// a memory route's limit elsewhere. A longer body, or one of unknown length, closes the connection after the
// answer instead (ServiceReply::close).
int64_t DiscardAllowance(const Route* route);

class RequestPipeline
{
public:
    RequestPipeline(ServiceContext& context, const Router& router);

    // The route that will answer the request, or null.
    const Route* RouteOf(const std::string& method, const std::string& path) const;

    // body: where the body comes from; null when request.body holds it already.
    void Handle(ServiceRequest& request, ServiceReply& reply, BodySource* body = nullptr);

private:
    class AnonymousReader;

    bool admitAdmin(const ServiceRequest& request, ServiceReply& reply) const;
    // True when the fault answered the request.
    bool applyFault(ServiceRequest& request, ServiceReply& reply);
    void route(ServiceRequest& request, ServiceReply& reply, BodySource* body);
    // Reads the body for the route; false with the reply set when it is refused.
    bool readBody(const Route& route, ServiceRequest& request, ServiceReply& reply, BodySource* body);
    void log(const ServiceRequest& request, const ServiceReply& reply);
    // Throws away the body of a request answered without it (see step 5).
    void discard(BodySource* body, const Route* route, ServiceRequest& request, ServiceReply& reply);

    ServiceContext& m_context;
    const Router& m_router;
    std::atomic<int> m_anonymousReaders{0};
};

} // namespace nimbra
