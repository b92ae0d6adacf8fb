/*
 * Takes a request from arrival to its logged answer. Handle splits off the admin paths, lets a
 * fault answer first, and otherwise passes the request to route, which finds the route, identifies
 * the caller, reads the body and runs the handler. Each step that refuses fills in the reply and
 * stops the ones after it. Whether request.caller is set by then decides how much of an unused
 * body is read. Workers share the counter of anonymous readers, and a body spooled to disk lives
 * until Handle returns.
 */
#include "nimbra_local/Http/RequestPipeline.h"

#include "nimbra_local/Http/CallerIdentity.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/FaultSwitches.h"
#include "nimbra_local/Http/LogMask.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

namespace nimbra {

namespace {

bool isLoopback(const std::string& address)
{
    // The last form is an IPv4 address mapped into IPv6, as a dual-stack socket reports it.
    return address == "127.0.0.1" || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string queryText(const ServiceRequest& request)
{
    const size_t q = request.target.find('?');
    return q == std::string::npos ? std::string() : request.target.substr(q + 1);
}

// Reads and throws away a body nobody will use, at most allowance bytes, so the connection can
// carry the next request; a body too long for that, or a broken one, closes the connection after
// the answer. Its start (at most what an anonymous route takes) stays in the request for the
// request log.
void discardUpTo(BodySource* body, int64_t allowance, ServiceRequest& request, ServiceReply& reply)
{
    if (!body || body->Announced() == 0) {
        return;
    }
    int64_t seen = 0;
    // The length is tested before Read is called, so a body of unknown length (-1) or beyond the
    // allowance is not touched and the connection closes.
    const bool whole =
        body->Announced() > 0 && body->Announced() <= allowance &&
        body->Read([&seen, &request, allowance](const char* data, size_t size) {
            const int64_t kept = static_cast<int64_t>(request.body.size());
            if (kept < kAnonymousBodyLimit) {
                // Keeps only what still fits: with 60 KB kept, a 10 KB piece adds 4 KB. The rest
                // is still read, to empty the connection.
                request.body.append(data, static_cast<size_t>(std::min<int64_t>(kAnonymousBodyLimit - kept,
                                                                                static_cast<int64_t>(size))));
            }
            seen += static_cast<int64_t>(size);
            // Stops a source that delivers more than it announced.
            return seen <= allowance;
        });
    if (!whole) {
        reply.close = true;
    }
}

int64_t limitOf(const Route& route)
{
    // The file test comes first, so a file route open to anyone still gets the 1 GiB limit, not 64
    // KB.
    if (route.body == BodyKind::File) {
        return kFileBodyLimit;
    }
    return route.access == Access::Anyone ? kAnonymousBodyLimit : kMemoryBodyLimit;
}

// Removes the body file of a request when the request ends.
class SpooledBody
{
public:
    // Keeps a reference, not a copy of the path: the guard is made before readBody chooses a file
    // name, and its destructor must see that later value. The request has to outlive it.
    explicit SpooledBody(const ServiceRequest& request) : m_request(request) {}
    ~SpooledBody()
    {
        if (!m_request.bodyFile.empty()) {
            std::error_code ec;
            // The overload with an error code does not throw on a failed removal, which matters in
            // a destructor.
            std::filesystem::remove(m_request.bodyFile, ec);
        }
    }
    SpooledBody(const SpooledBody&) = delete;
    SpooledBody& operator=(const SpooledBody&) = delete;

private:
    const ServiceRequest& m_request;
};

} // namespace

BodySource::~BodySource() = default;

// One of the few workers that may wait for the body of a request whose caller is not known, or
// none when they are all taken.
class RequestPipeline::AnonymousReader
{
public:
    explicit AnonymousReader(std::atomic<int>& readers) : m_readers(readers)
    {
        // fetch_add returns the count before this reader: the 64th sees 63 and gets a place, the
        // 65th sees 64 and does not.
        m_taken = m_readers.fetch_add(1) < kAnonymousBodyReaders;
    }
    // Runs for a reader that got no place too, because the constructor counted it all the same. A
    // copy would subtract twice, hence no copying.
    ~AnonymousReader() { m_readers.fetch_sub(1); }
    AnonymousReader(const AnonymousReader&) = delete;
    AnonymousReader& operator=(const AnonymousReader&) = delete;

    bool Taken() const { return m_taken; }

private:
    std::atomic<int>& m_readers;
    bool m_taken = false;
};

void RequestPipeline::discard(BodySource* body, const Route* route, ServiceRequest& request,
                              ServiceReply& reply)
{
    if (!body || body->Announced() == 0) {
        return;
    }
    // The caller is set only after a successful identification, so a request for an unknown path
    // or a refused admin call takes the anonymous way below, even if it carries valid credentials.
    if (request.caller) {
        discardUpTo(body, DiscardAllowance(route), request, reply);
        return;
    }
    // Nobody known sent it: a small body is read (with the few readers anonymous callers may
    // hold), anything else is left unread and the connection closes after the answer.
    const AnonymousReader reader(m_anonymousReaders);
    if (reader.Taken()) {
        discardUpTo(body, kAnonymousBodyLimit, request, reply);
    } else {
        reply.close = true;
    }
}

int64_t DiscardAllowance(const Route* route)
{
    // Without a route the memory limit applies.
    return route && route->body == BodyKind::File ? kFileBodyLimit : kMemoryBodyLimit;
}

const Route* RequestPipeline::RouteOf(const std::string& method, const std::string& path) const
{
    return m_router.Find(method, path).route;
}

RequestPipeline::RequestPipeline(ServiceContext& context, const Router& router)
    : m_context(context), m_router(router)
{
}

void RequestPipeline::Handle(ServiceRequest& request, ServiceReply& reply, BodySource* body)
{
    // Made first so that it is destroyed last: the spooled file is removed on each way out, after
    // the handler and the log are done with the request.
    const SpooledBody spooled(request);
    // The closing slash is part of the test, so "/admin" alone is treated as an ordinary path.
    if (request.path.rfind("/admin/", 0) == 0) {
        if (admitAdmin(request, reply)) {
            route(request, reply, body);
        } else {
            discard(body, nullptr, request, reply);
        }
        return;
    }
    if (applyFault(request, reply)) {
        // A test's fault answers as the route would have: its body is thrown away as the
        // route's would be, whoever sent it.
        if (!reply.drop) {
            discardUpTo(body, DiscardAllowance(RouteOf(request.method, request.path)), request, reply);
        }
    } else {
        route(request, reply, body);
    }
    // Runs once the reply is final, and after any discarding, which may have put the start of an
    // unused body into the request.
    log(request, reply);
}

bool RequestPipeline::readBody(const Route& route, ServiceRequest& request, ServiceReply& reply,
                               BodySource* body)
{
    // Without a source the body is already in request.body, and the limits below are not applied.
    if (!body) {
        return true;
    }
    const int64_t limit = limitOf(route);
    const auto tooLong = [&reply, limit] {
        ErrorReply::Json(reply, 413, kErrorInvalidArgument,
                         "The request body is longer than this route takes (" + std::to_string(limit) +
                             " bytes).");
        reply.close = true;
        return false;
    };
    // Refused on the announced length, before a byte is stored. A length of -1 passes this test
    // and the next, so for chunked bodies the count kept while reading enforces the limit.
    if (body->Announced() > limit) {
        discard(body, &route, request, reply);
        return tooLong();
    }
    if (body->Announced() == 0) {
        return true;
    }
    // The body of a route open to anyone is read by one of the few readers anonymous callers
    // may hold; with none free the caller is asked to come back.
    std::optional<AnonymousReader> reader;
    // The optional holds the place until this method returns, so it covers the reading of the body
    // but not the handler's run. Admin requests are exempt: admitAdmin has already checked them.
    if (!request.caller && route.access != Access::Admin) {
        reader.emplace(m_anonymousReaders);
        if (!reader->Taken()) {
            ErrorReply::Json(reply, 503, kErrorInternal, "The service is busy; try again in a moment.");
            reply.headers.emplace_back("Retry-After", "1");
            reply.close = true;
            return false;
        }
    }
    int64_t seen = 0;
    bool ok = false;
    if (route.body == BodyKind::File) {
        std::filesystem::create_directories(m_context.spoolFolder);
        // The name is set before the file is opened, so a partly written file is removed as well.
        // The random part keeps requests handled at once from writing to the same file.
        request.bodyFile = m_context.spoolFolder + "/" + RandomHex(12) + ".body";
        std::ofstream out(request.bodyFile, std::ios::binary | std::ios::trunc);
        ok = out && body->Read([&](const char* data, size_t size) {
            seen += static_cast<int64_t>(size);
            // The size is checked before writing, so a piece that crosses the limit never reaches
            // the disk, and returning false ends the read.
            return seen <= limit && out.write(data, static_cast<std::streamsize>(size));
        });
        // Flushed before ok is consulted: stream writes are buffered, and a full disk may show
        // only here. The handler must find all the bytes in the file.
        ok = out.flush() && ok;
        request.bodyFileSize = seen;
    } else {
        ok = body->Read([&](const char* data, size_t size) {
            seen += static_cast<int64_t>(size);
            if (seen > limit) {
                return false;
            }
            request.body.append(data, size);
            return true;
        });
    }
    // Tested before ok, because passing the limit also makes Read return false; the other way
    // round, a body that is too long would be answered with 400 instead of 413.
    if (seen > limit) {
        return tooLong();
    }
    if (!ok) {
        ErrorReply::Json(reply, 400, kErrorInvalidArgument, "The request body did not arrive whole.");
        // Part of the body may still be on its way, and the next request could not be told from
        // it.
        reply.close = true;
        return false;
    }
    return true;
}

bool RequestPipeline::admitAdmin(const ServiceRequest& request, ServiceReply& reply) const
{
    // Both conditions must hold: the right token from another machine is refused, and so is a
    // local caller without it.
    if (!isLoopback(request.remoteAddress) ||
        !ConstantTimeEquals(request.Header("X-Nimbra-Admin-Token"), m_context.adminToken)) {
        ErrorReply::Json(reply, 403, kErrorNoPermission,
                         "Admin routes need the admin token and a loopback caller.");
        return false;
    }
    return true;
}

bool RequestPipeline::applyFault(ServiceRequest& request, ServiceReply& reply)
{
    // Take returns a copy and has released its lock, so the delay below holds up this worker but
    // no other request's fault lookup.
    const std::optional<Fault> fault = m_context.faults.Take(request.method, request.path);
    if (!fault) {
        return false;
    }
    if (fault->delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    }
    // The order sets the precedence when a fault asks for several things: drop, then expired
    // session, then its own status. A delay combines with each of them.
    if (fault->drop) {
        reply.drop = true;
        reply.status = 0;
        return true;
    }
    if (fault->expireSession) {
        const CallerIdentity::Result who = m_context.identity.Identify(request);
        // The session can be expired only when the caller is recognised, but the challenge is sent
        // either way. Setting the caller lets the log entry name them.
        if (who.outcome == CallerIdentity::Outcome::Known) {
            m_context.store.ExpireSession(who.caller.token);
            request.caller = who.caller;
        }
        ErrorReply::Challenge(reply);
        return true;
    }
    if (fault->status > 0) {
        reply.status = fault->status;
        reply.contentType = fault->contentType;
        reply.body = fault->body;
        return true;
    }
    // A fault with nothing but a delay ends here, and the request goes on to its route.
    return false;
}

void RequestPipeline::route(ServiceRequest& request, ServiceReply& reply, BodySource* body)
{
    const Router::Match match = m_router.Find(request.method, request.path);
    if (!match.route) {
        discard(body, nullptr, request, reply);
        // Methods listed for the path mean that it exists under another method, so the answer is
        // 405 and the Allow header lists them, as in "GET, POST".
        if (match.allowed.empty()) {
            ErrorReply::Html(reply, 404, "404 Not Found",
                             "The path " + request.path + " is not served here.");
        } else {
            std::string allow;
            for (const std::string& m : match.allowed) {
                allow += (allow.empty() ? "" : ", ") + m;
            }
            ErrorReply::Html(reply, 405, "405 Method Not Allowed",
                             "The path " + request.path + " takes " + allow + ", not " + request.method +
                                 ".");
            reply.headers.emplace_back("Allow", allow);
        }
        return;
    }
    const Route& route = *match.route;
    request.captures = match.captures;

    // Routes with another access kind skip identification, and their handlers run without
    // request.caller being set.
    if (route.access == Access::Caller || route.access == Access::Signed) {
        const CallerIdentity::Result who = m_context.identity.Identify(request);
        // Each outcome but Known returns from the method, so the caller is certain to be set after
        // the switch; the check of via below dereferences it on that ground.
        switch (who.outcome) {
        case CallerIdentity::Outcome::Known:
            request.caller = who.caller;
            break;
        case CallerIdentity::Outcome::Anonymous:
        case CallerIdentity::Outcome::UnknownSession:
            // The caller is still unset in these refusals, so discard reads at most the anonymous
            // limit.
            discard(body, &route, request, reply);
            ErrorReply::Challenge(reply);
            return;
        case CallerIdentity::Outcome::Refused:
            discard(body, &route, request, reply);
            ErrorReply::Json(reply, 403, kErrorNoPermission, who.message);
            return;
        case CallerIdentity::Outcome::Malformed:
            discard(body, &route, request, reply);
            ErrorReply::Json(reply, 400, kErrorInvalidArgument, who.message);
            return;
        }
        if (route.access == Access::Signed && request.caller->via != "Signed") {
            // Here the caller is known, so the larger allowance of the route applies and the
            // connection can often be kept.
            discard(body, &route, request, reply);
            ErrorReply::Json(reply, 403, kErrorNoPermission,
                             "This call must carry a signed Authorization header.");
            return;
        }
    }
    if (!readBody(route, request, reply, body)) {
        return;
    }
    if (route.body == BodyKind::Json) {
        // The last argument turns exceptions off: a syntax error yields a discarded value instead.
        // An empty body is a syntax error too, so a JSON route answers it with 400.
        auto parsed = std::make_shared<nlohmann::json>(nlohmann::json::parse(request.body, nullptr, false));
        if (parsed->is_discarded()) {
            ErrorReply::Json(reply, 400, kErrorJson, "The request body is not valid JSON.");
            return;
        }
        request.json = std::move(parsed);
    }
    try {
        route.handler(request, reply);
    } catch (const std::exception& e) {
        // The exception's text goes to the error stream only; the caller gets a general message.
        std::cerr << "nimbra-local: " << request.method << ' ' << request.path << " failed: " << e.what()
                  << '\n';
        ErrorReply::Json(reply, 500, kErrorInternal, "The service failed to answer the request.");
    }
}

void RequestPipeline::log(const ServiceRequest& request, const ServiceReply& reply)
{
    RequestLogEntry entry;
    entry.time = NowSeconds();
    entry.method = request.method;
    entry.path = request.path;
    // Query, headers and body pass through LogMask before they enter the entry, so the store is
    // handed the masked forms.
    entry.query = LogMask::Text(queryText(request));
    for (const auto& [name, value] : request.headers) {
        entry.headers.emplace_back(name, LogMask::HeaderValue(name, value));
    }
    entry.body = LogMask::Body(request.body, request.MediaType());
    entry.status = reply.drop ? 0 : reply.status;
    if (request.caller) {
        entry.callerId = request.caller->userId;
        entry.via = request.caller->via;
    }
    // The answer is settled by now, so a failing log is reported and swallowed rather than allowed
    // to spoil the request.
    try {
        m_context.store.AppendRequestLog(entry);
    } catch (const std::exception& e) {
        std::cerr << "nimbra-local: the request log failed: " << e.what() << '\n';
    }
}

} // namespace nimbra
