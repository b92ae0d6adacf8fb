#include "nimbra_local/NimbraServer.h"

#include "nimbra_local/Http/ConnectionDeadlines.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/RequestPipeline.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Routes/RouteFamily.h"
#include "nimbra_local/ServerOptions.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace nimbra {

// The sockets of the connections seen so far, with the requests each is handling. The library
// keeps an idle keep-alive connection's worker waiting for the keep-alive timeout even after
// stop(), and joins the workers before listening returns; Stop ends the idle ones at once.
struct ConnectionTable
{
    std::mutex mutex;
    std::map<int, int> busyRequests;
};

namespace {

// The HTTP library reads request bodies only for the methods that usually have one. A GET with
// a body is passed through it as PATCH (which it reads) and marked, so the routes see the method
// the client sent. Any marker a client sends itself is removed first.
const char* const kMethodMarker = "X-Nimbra-Sent-Method";

std::multimap<std::string, std::string> parseQuery(const std::string& target)
{
    std::multimap<std::string, std::string> items;
    const size_t q = target.find('?');
    if (q == std::string::npos) {
        return items;
    }
    const std::string query = target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string item = query.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            items.emplace(PercentDecode(item.substr(0, eq), true),
                          eq == std::string::npos ? std::string() : PercentDecode(item.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return items;
}

ServiceRequest toServiceRequest(const httplib::Request& req)
{
    ServiceRequest request;
    request.method = req.has_header(kMethodMarker) ? req.get_header_value(kMethodMarker) : req.method;
    request.path = req.path;
    request.target = req.target;
    request.query = parseQuery(req.target);
    for (const auto& [name, value] : req.headers) {
        // The library lists the socket's addresses among the headers; they were never sent.
        if (name != kMethodMarker && name != "LOCAL_ADDR" && name != "LOCAL_PORT" && name != "REMOTE_ADDR" &&
            name != "REMOTE_PORT") {
            request.headers.emplace_back(name, value);
        }
    }
    request.body = req.body;
    request.remoteAddress = req.remote_addr;
    return request;
}

// Counts a request of a connection as in progress for its lifetime.
class BusyConnection
{
public:
    BusyConnection(ConnectionTable& table, const httplib::Request& req)
        : m_table(table), m_socket(req.ssl ? SSL_get_fd(req.ssl) : -1)
    {
        if (m_socket >= 0) {
            std::lock_guard<std::mutex> hold(m_table.mutex);
            ++m_table.busyRequests[m_socket];
        }
    }
    ~BusyConnection()
    {
        if (m_socket >= 0) {
            std::lock_guard<std::mutex> hold(m_table.mutex);
            --m_table.busyRequests[m_socket];
        }
    }
    BusyConnection(const BusyConnection&) = delete;
    BusyConnection& operator=(const BusyConnection&) = delete;

private:
    ConnectionTable& m_table;
    int m_socket;
};

// How long a connection may take outside a request's handler before it is cut.
struct DeadlineRules
{
    ConnectionDeadlines deadlines;
    // TLS handshake, and the headers of a request once the connection is ready.
    std::chrono::seconds handshake{10};
    std::chrono::seconds headers{10};
    // After an answer: the keep-alive wait for the next request and the time to send the answer.
    std::chrono::seconds keepAlive{30};
    // A request's body has the headers' time from when the service starts reading it, and a
    // second more for every this many bytes received: slower on average, it is cut.
    int64_t minimumRate = int64_t(64) << 10;
};

// The body of a request as the library reads it: only when the pipeline asks, after the caller
// is known, and piece by piece, within the body's deadline.
class LibraryBody : public BodySource
{
public:
    LibraryBody(const httplib::Request& req, const httplib::ContentReader* reader, DeadlineRules& rules)
        : m_req(req), m_reader(reader), m_rules(rules), m_socket(req.ssl ? SSL_get_fd(req.ssl) : -1)
    {
    }
    int64_t Announced() const override
    {
        if (!m_reader) {
            return 0;
        }
        if (m_req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
            return -1;
        }
        const std::string length = m_req.get_header_value("Content-Length");
        if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) {
            return 0;
        }
        return length.size() > 18 ? INT64_MAX : std::stoll(length);
    }
    bool Read(const std::function<bool(const char*, size_t)>& sink) override
    {
        if (!m_reader || m_used) {
            return false;
        }
        m_used = true;
        // A sender slower than the minimum rate holds its worker no longer than the deadline: the
        // socket is cut and the read fails. The deadline moves on in steps of a second or more.
        using Clock = ConnectionDeadlines::Clock;
        const Clock::time_point start = Clock::now();
        Clock::time_point armed = start + m_rules.headers;
        m_rules.deadlines.Arm(m_socket, m_rules.headers);
        int64_t received = 0;
        const bool ok = (*m_reader)([&](const char* data, size_t size) {
            received += static_cast<int64_t>(size);
            const Clock::time_point due =
                start + m_rules.headers + std::chrono::microseconds(received * 1000000 / m_rules.minimumRate);
            if (due - armed >= std::chrono::seconds(1)) {
                m_rules.deadlines.Arm(m_socket, due - Clock::now());
                armed = due;
            }
            return sink(data, size);
        });
        m_rules.deadlines.Clear(m_socket);
        return ok;
    }
    // Whether bytes of the body may still wait on the connection.
    bool Unread() const { return !m_used && Announced() != 0; }

private:
    const httplib::Request& m_req;
    const httplib::ContentReader* m_reader;
    DeadlineRules& m_rules;
    int m_socket;
    bool m_used = false;
};

// OpenSSL's report of a connection's handshake: the deadline starts with it and is renewed for
// the first request's headers once it is done.
void onTlsProgress(const SSL* ssl, int where, int)
{
    auto* rules = static_cast<DeadlineRules*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (!rules) {
        return;
    }
    if (where & SSL_CB_HANDSHAKE_START) {
        rules->deadlines.Arm(SSL_get_fd(ssl), rules->handshake);
    } else if (where & SSL_CB_HANDSHAKE_DONE) {
        rules->deadlines.Arm(SSL_get_fd(ssl), rules->headers);
    }
}

// Sends the file as the reply's body, as it is read; a temporary file is removed once sent. The
// file's size, -1 when it cannot be read.
int64_t replyFromFile(const ServiceReply& reply, httplib::Response& res,
                      const httplib::ContentProviderResourceReleaser& ending)
{
    auto file = std::make_shared<std::ifstream>(reply.bodyFile, std::ios::binary);
    file->seekg(0, std::ios::end);
    const std::streamoff size = *file ? static_cast<std::streamoff>(file->tellg()) : -1;
    if (size < 0) {
        return -1;
    }
    const std::string path = reply.bodyFile;
    const bool temporary = reply.bodyFileTemporary;
    res.set_content_provider(
        static_cast<size_t>(size), reply.contentType.empty() ? "application/octet-stream" : reply.contentType,
        [file](size_t offset, size_t length, httplib::DataSink& sink) {
            char buffer[65536];
            file->clear();
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            const std::streamsize got = file->gcount();
            return got > 0 && sink.write(buffer, static_cast<size_t>(got));
        },
        [path, temporary, ending](bool success) {
            if (temporary) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
            }
            if (ending) {
                ending(success);
            }
        });
    return size;
}

// Sends the text as the reply's body; through a provider when the connection must end after it
// (ending), which the library runs once the answer is written.
void replyFromText(const std::string& text, const std::string& contentType, httplib::Response& res,
                   const httplib::ContentProviderResourceReleaser& ending)
{
    const std::string type = contentType.empty() ? "application/octet-stream" : contentType;
    if (!ending) {
        res.set_content(text, type);
        return;
    }
    auto body = std::make_shared<std::string>(text);
    if (body->empty()) {
        // The library announces no length of an empty provider's body.
        res.set_header("Content-Length", "0");
    }
    res.set_content_provider(
        body->size(), type,
        [body](size_t offset, size_t length, httplib::DataSink& sink) {
            return offset < body->size() &&
                   sink.write(body->data() + offset, std::min(length, body->size() - offset));
        },
        ending);
}

// Sends the stream as the reply's body, a piece at a time: with its length when known, else
// chunked. Each piece sent renews the connection's deadline, so a long answer that keeps moving
// is never cut for its length. A piece out of place (a range request), or a stream that fails or
// ends early, cuts the connection: the client sees a broken answer, never a short one.
void replyFromStream(const ServiceReply& reply, httplib::Response& res, DeadlineRules& rules, int socket,
                     const httplib::ContentProviderResourceReleaser& ending)
{
    struct Sending
    {
        std::shared_ptr<ReplyStream> stream;
        DeadlineRules& rules;
        int socket;
        std::vector<char> buffer = std::vector<char>(65536);
        size_t position = 0;

        bool Next(size_t offset, size_t most, httplib::DataSink& sink, bool chunked)
        {
            const ptrdiff_t got =
                offset == position ? stream->Read(buffer.data(), std::min(most, buffer.size())) : -1;
            if (got == 0 && chunked) {
                // The end of a chunked body: no piece may be empty, which would end it as well.
                sink.done();
                return true;
            }
            if (got <= 0) {
                return false;
            }
            position += static_cast<size_t>(got);
            rules.deadlines.Arm(socket, rules.keepAlive + rules.headers);
            return sink.write(buffer.data(), static_cast<size_t>(got));
        }
    };
    auto sending = std::make_shared<Sending>(Sending{reply.bodyStream, rules, socket});
    const int64_t length = sending->stream->Length();
    const std::string type = reply.contentType.empty() ? "application/octet-stream" : reply.contentType;
    if (length >= 0) {
        res.set_content_provider(
            static_cast<size_t>(length), type,
            [sending](size_t offset, size_t most, httplib::DataSink& sink) {
                return sending->Next(offset, most, sink, false);
            },
            ending);
    } else {
        res.set_chunked_content_provider(
            type,
            [sending](size_t offset, httplib::DataSink& sink) {
                return sending->Next(offset, SIZE_MAX, sink, true);
            },
            ending);
    }
}

} // namespace

struct NimbraServer::Impl
{
    Impl(const ServerOptions& options, ServiceContext& context)
        : server(options.certFile.c_str(), options.keyFile.c_str()), pipeline(context, router),
          port(options.port)
    {
        if (!server.is_valid()) {
            throw std::runtime_error("cannot use the certificate " + options.certFile + " with the key " +
                                     options.keyFile);
        }
        families = MakeRouteFamilies(context);
        for (const auto& family : families) {
            family->Register(router);
        }
    }

    httplib::SSLServer server;
    Router router;
    RequestPipeline pipeline;
    std::vector<std::unique_ptr<RouteFamily>> families;
    int port = 0;
    ConnectionTable connections;
    DeadlineRules rules;
};

NimbraServer::NimbraServer(const ServerOptions& options, ServiceContext& context)
    : m_impl(std::make_unique<Impl>(options, context))
{
    httplib::SSLServer& server = m_impl->server;
    DeadlineRules& rules = m_impl->rules;
    rules.handshake = rules.headers = std::chrono::seconds(options.headerDeadline);
    // Every connection holds a worker while it is open (keep-alive waits included). Many workers,
    // and deadlines for everything a client does outside a handler, keep slow or silent clients
    // from taking them all.
    server.new_task_queue = [] { return new httplib::ThreadPool(256); };
    SSL_CTX_set_app_data(server.ssl_context(), &rules);
    SSL_CTX_set_info_callback(server.ssl_context(), &onTlsProgress);
    // Headers and body go out in separate writes; without this the second waits for the
    // client's delayed acknowledgement (some 40 ms per reply).
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(rules.keepAlive.count());
    server.set_read_timeout(30);
    server.set_write_timeout(30);
    server.set_payload_max_length(static_cast<size_t>(kFileBodyLimit));

    server.set_pre_routing_handler([&rules](const httplib::Request& req, httplib::Response&) {
        // The headers are in: what the request takes from here on is its handler's business.
        if (req.ssl) {
            rules.deadlines.Clear(SSL_get_fd(req.ssl));
        }
        // The library hands the request as const, but it is its own mutable object; the method
        // must change before the library decides whether to read the body.
        auto& request = const_cast<httplib::Request&>(req);
        request.headers.erase(kMethodMarker);
        // Some clients (the desktop network layer among them) write a request's headers and body
        // separately without TCP_NODELAY: the body then waits for the acknowledgement of the
        // headers, which the kernel delays by some 40 ms. Acknowledge at once.
        if (req.ssl) {
            const int one = 1;
            ::setsockopt(SSL_get_fd(req.ssl), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        // Replies go out as they are: compressing them on the loopback only costs time, and the
        // library would do it for every client that accepts it.
        request.headers.erase("Accept-Encoding");
        const bool hasBody =
            req.get_header_value("Content-Length", 0) != "" && req.get_header_value("Content-Length") != "0";
        if ((req.method == "GET" || req.method == "OPTIONS") &&
            (hasBody || req.has_header("Transfer-Encoding"))) {
            request.headers.emplace(kMethodMarker, req.method);
            request.method = "PATCH";
        }
        // Stored objects are bytes whatever type the client declares; the library would parse a
        // form-typed body as a form and refuse one over 8 KB, so the store's uploads pass as bytes.
        if (req.path.rfind("/store/", 0) == 0 &&
            req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
            request.headers.erase("Content-Type");
            request.headers.emplace("Content-Type", "application/octet-stream");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    RequestPipeline& pipeline = m_impl->pipeline;
    ConnectionTable& connections = m_impl->connections;
    const auto handle = [&pipeline, &connections, &rules](const httplib::Request& req, httplib::Response& res,
                                                          const httplib::ContentReader* reader) {
        const BusyConnection busy(connections, req);
        ServiceRequest request = toServiceRequest(req);
        ServiceReply reply;
        LibraryBody body(req, reader, rules);
        pipeline.Handle(request, reply, &body);
        const int socket = req.ssl ? SSL_get_fd(req.ssl) : -1;
        if (reply.drop) {
            // No answer at all: the client sees the connection close.
            if (socket >= 0) {
                ::shutdown(socket, SHUT_RDWR);
            }
            res.status = 500;
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            res.set_header(name.c_str(), value);
        }
        // The rest of an unread body must never be read as the next request, and an answer marked
        // as the last must not leave its worker waiting for another: the connection ends once the
        // answer is written. The library decides whether to keep a connection before routing and
        // would wait for the next request; so the answer goes out through a provider whose
        // releaser, run once it is written, shuts the socket down, and the TLS session is told the
        // client has finished sending.
        const bool last = reply.close || body.Unread();
        httplib::ContentProviderResourceReleaser ending;
        if (last) {
            res.set_header("Connection", "close");
            if (req.ssl) {
                SSL* ssl = const_cast<SSL*>(req.ssl);
                SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_RECEIVED_SHUTDOWN);
                ending = [socket](bool) { ::shutdown(socket, SHUT_RDWR); };
            }
        }
        int64_t size = static_cast<int64_t>(reply.body.size());
        if (reply.bodyStream) {
            // Each piece renews the deadline as it goes out.
            replyFromStream(reply, res, rules, socket, ending);
            size = 0;
        } else if (!reply.bodyFile.empty()) {
            size = replyFromFile(reply, res, ending);
            if (size < 0) {
                res.status = 500;
                replyFromText(std::string(), std::string(), res, ending);
            }
        } else if (!reply.body.empty() || !reply.contentType.empty() || ending) {
            replyFromText(reply.body, reply.contentType, res, ending);
        }
        // The answer goes out and the next request comes within the keep-alive time, its headers
        // within their deadline; a large answer gets a second per megabyte on top.
        rules.deadlines.Arm(socket, (last ? std::chrono::seconds(0) : rules.keepAlive) + rules.headers +
                                        std::chrono::seconds(std::max<int64_t>(size, 0) >> 20));
    };
    const httplib::Server::Handler plain = [handle](const httplib::Request& req, httplib::Response& res) {
        handle(req, res, nullptr);
    };
    const httplib::Server::HandlerWithContentReader withBody =
        [handle](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            handle(req, res, &reader);
        };
    const std::string any = ".*";
    server.Get(any, plain);
    server.Options(any, plain);
    server.Post(any, withBody);
    server.Put(any, withBody);
    server.Patch(any, withBody);
    server.Delete(any, withBody);
}

NimbraServer::~NimbraServer() = default;

int NimbraServer::Bind()
{
    httplib::SSLServer& server = m_impl->server;
    const int port = m_impl->port == 0 ? server.bind_to_any_port("127.0.0.1")
                                       : (server.bind_to_port("127.0.0.1", m_impl->port) ? m_impl->port : -1);
    if (port <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1" +
                                 (m_impl->port ? ":" + std::to_string(m_impl->port) : std::string()));
    }
    return port;
}

void NimbraServer::Run()
{
    m_impl->server.listen_after_bind();
}

void NimbraServer::Stop()
{
    m_impl->server.stop();
    // Idle connections end now; a connection answering a request finishes it first. A number
    // may by now belong to another file: shutdown then fails with ENOTSOCK and changes nothing.
    std::lock_guard<std::mutex> hold(m_impl->connections.mutex);
    for (const auto& [socket, busy] : m_impl->connections.busyRequests) {
        if (busy == 0) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
}

} // namespace nimbra
